// The program's own window messages: one name per number. wParam and lParam
// are described where a message is declared; add new numbers here.
#pragma once

#include "platform/Win.h"

// To the main frame: lParam a KTMSGPKG slot of the push ring.
constexpr UINT WM_USER_PUSH = WM_USER + 1002;
// To the online-service client's windows: the main frame closes.
constexpr UINT WM_USER_FRAME_CLOSING = WM_USER + 514;
// To the main frame: run the trading button's command.
constexpr UINT WM_USER_TRADE_BUTTON = WM_USER + 1105;
// To the main frame, once it shows: request the system and real-time messages.
constexpr UINT WM_USER_FRAME_SHOWN = WM_USER + 1502;
// To the main frame: wParam 0 opens the online service, 1 toggles the trading panel.
constexpr UINT WM_USER_FRAME_SERVICE = WM_USER + 1507;
// To the main frame: wParam a 16-byte indicator name; the K-line panes
// reload that indicator.
constexpr UINT WM_USER_INDEX_CHANGED = WM_USER + 1101;
// To the main frame: a link closed (wParam 0) or a real-time event.
constexpr UINT WM_USER_LINK_EVENT = WM_USER + 1503;
// To the requester: wParam the reply file's number, lParam the tag.
constexpr UINT WM_USER_REPLY_FILE = WM_USER + 1505;
constexpr UINT WM_USER_SHOW_LINK_ERROR = WM_USER + 1509;
// To the subscribed windows: wParam a data-agent code, lParam the series' index.
constexpr UINT WM_USER_DATA_AGENT = WM_USER + 1535;
// To the requester: the high word of wParam is the command answered.
constexpr UINT WM_USER_ANSWER_NOTICE = WM_USER + 1600;
constexpr UINT WM_USER_CODE_TABLE_NEXT = WM_USER + 1601;

// The login and its dialog.
// wParam a char array with the failure's text (the receiver frees it) or 0.
constexpr UINT WM_USER_LOGIN_FAILED = WM_USER + 1701;
// wParam the market count, lParam the market loaded.
constexpr UINT WM_USER_LOAD_PROGRESS = WM_USER + 1702;
constexpr UINT WM_USER_LOGIN_DONE = WM_USER + 1703;
// wParam 0 connecting, 1 cached address.
constexpr UINT WM_USER_CONNECTING = WM_USER + 1704;
constexpr UINT WM_USER_REDIRECTED = WM_USER + 1705;
// wParam 0 checking, 1 started, 2 failed.
constexpr UINT WM_USER_VERSION_CHECK = WM_USER + 1706;
// lParam the download step.
constexpr UINT WM_USER_DOWNLOAD_STEP = WM_USER + 1707;
// wParam ms or -1, lParam the server's index.
constexpr UINT WM_USER_SPEED_RESULT = WM_USER + 1708;
// The links a login or re-login thread built are ready for the GUI thread.
constexpr UINT WM_USER_LOGGED_IN = WM_USER + 1709;
constexpr UINT WM_USER_NEXT_SERVER = WM_USER + 1711;
// wParam the stage of the data centres' rebuild.
constexpr UINT WM_USER_DATACENTER_PROGRESS = WM_USER + 1712;

// Pane messages: posted to the page container with wParam 0 and the pane in
// lParam unless said otherwise.
constexpr UINT WM_PANE_ZOOM = WM_USER + 1510;
constexpr UINT WM_PANE_RESTORE = WM_USER + 1511;
constexpr UINT WM_PANE_SPLIT_BELOW = WM_USER + 1512;
constexpr UINT WM_PANE_SPLIT_RIGHT = WM_USER + 1513;
constexpr UINT WM_PANE_CLOSE = WM_USER + 1514;
constexpr UINT WM_PANE_SHOW_REPORT = WM_USER + 1515;
constexpr UINT WM_PANE_SHOW_TICK = WM_USER + 1516;
// wParam: a packed BarTime whose day the trend then recalls, or 0.
constexpr UINT WM_PANE_SHOW_TREND = WM_USER + 1517;
constexpr UINT WM_PANE_SHOW_KLINE = WM_USER + 1518;
constexpr UINT WM_PANE_SHOW_F10 = WM_USER + 1519;
constexpr UINT WM_PANE_SHOW_NEWS = WM_USER + 1520;
constexpr UINT WM_PANE_SHOW_WEB = WM_USER + 1521;
constexpr UINT WM_PANE_BACK = WM_USER + 1522;
// To the pane itself after its first layout: runs InitView once.
constexpr UINT WM_PANE_INIT = WM_USER + 1523;
constexpr UINT WM_PANE_ARROW_BACK = WM_USER + 1525;
constexpr UINT WM_PANE_ARROW_FORWARD = WM_USER + 1526;
// To the pane, wParam 0, lParam 0.
constexpr UINT WM_PANE_INFO_PANEL = WM_USER + 1529;
// To the pane: lParam the screen point under the strip's period button (x low, y high word).
constexpr UINT WM_PANE_PERIOD_MENU = WM_USER + 1530;
// To the main frame: re-subscribe the visible instruments (wParam 0 incremental, 1 full).
constexpr UINT WM_FRAME_RESUBSCRIBE = WM_USER + 1602;
constexpr UINT WM_PANE_SHOW_TSTYLE = WM_USER + 1825;

// Charts.
// From a chart's side panel to its chart: re-scroll the side-panel grids.
constexpr UINT WM_USER_SIDE_PANEL_SCROLL = WM_USER + 1103;
// To the main frame, forwarded to every K-line pane: indicator parameters
// changed. wParam the K-line view that changed them, lParam 0 (all periods) or a period code.
constexpr UINT WM_USER_INDEX_PARAMS_CHANGED = WM_USER + 1102;
// From the interval statistics to its K-line view: wParam and lParam the
// first and last BarTime of the zone to highlight (the times themselves).
constexpr UINT WM_USER_ZONE_STATISTICS = WM_USER + 1531;
// Sent to the main frame, lParam the view: show its instrument in the linked panes.
constexpr UINT WM_USER_SHOW_IN_LINKED = WM_USER + 1527;
// To the main frame: a news headline for the ticker; lParam a
// NewsHeadlineRecord the sender keeps.
constexpr UINT WM_USER_NEWS_HEADLINE = WM_USER + 1524;
// To the main frame: an overlay was dropped, the merged time axis would pass a day.
constexpr UINT WM_USER_OVERLAY_DROPPED = WM_USER + 1532;
// To the main frame: re-initialise the active chart.
constexpr UINT WM_USER_REINIT_CHART = WM_USER + 1605;

// Quote tables.
// To a quote table: sort by column wParam, values descending.
constexpr UINT WM_REPORT_SORT_DESCENDING = WM_USER + 1508;
// To a view: a dropped instrument's hand-over file wParam is ready; lParam
// the drop point on the screen (x low, y high word).
constexpr UINT WM_VIEW_INSTRUMENT_DROPPED = WM_USER + 1528;
// To the main frame: the user block wParam (low word) was deleted.
constexpr UINT WM_FRAME_BLOCK_DELETED = WM_USER + 1603;
// To the main frame: the display settings changed; every pane applies them.
constexpr UINT WM_FRAME_SETTINGS_CHANGED = WM_USER + 1606;
// Information views.
// To a news pane: wParam the news kind, lParam the news id: select that item.
constexpr UINT WM_USER_NEWS_SELECT = WM_USER + 1;
// To a page fetcher's window: wParam the fetch's serial; its file is ready.
constexpr UINT WM_USER_PAGE_FETCHED = WM_USER + 1841;
// The main frame's notices from views and tools.
// From the colour and font tool: lParam what changed (0/1 colours and fonts,
// 3 K-line zoom, 5 tick zoom, other: K-line settings).
constexpr UINT WM_USER_DISPLAY_CHANGED = WM_USER + 1104;
// To the main frame, wParam 0, lParam 0: show the alarm window.
constexpr UINT WM_USER_SHOW_ALARMS = WM_USER + 1506;
// Posted by focus-exit handlers of the trading panel: lParam the control.
constexpr UINT WM_USER_FOCUS_CHECK = WM_USER + 1543;
