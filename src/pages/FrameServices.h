// The main frame's services that the pages and the views call upward. The
// shell installs its implementation at start-up; tests install fakes. Every
// operation has a harmless default, so a page works without a frame.
#pragma once

#include "marketdata/MarketTypes.h"
#include "platform/WinTypes.h"

#include <string>

class TNormalClnt;
struct LinkOrderRecord;
struct LinkPositionRecord;

class FrameServices {
public:
    virtual ~FrameServices() = default;

    // The main frame's window: WM_USER+1602 (re-subscribe) goes there, and
    // the shared drag overlay is its child. Null: none.
    virtual HWND FrameWindow() { return nullptr; }
    // The frame's client area that holds the page container.
    virtual HWND ClientWindow() { return FrameWindow(); }

    // Gives a notification to every ready pane, last to first.
    virtual void NotifyViews(int kind, STKPTR instrument, int a, intptr_t b) {}
    // Hands an instrument to the order entry.
    virtual void SelectOrderInstrument(STKPTR instrument, int source) {}
    // Hands a price (in the instrument's units) picked on a chart to the order entry.
    virtual void SelectOrderPrice(STKPTR instrument, double price, int flag) {}
    // Presses the order entry's one enabled order button, when exactly one is.
    virtual void ClickEnabledOrderButton() {}
    // Tool groups: 0 analysis menu and drawing-tool button, 2 period buttons,
    // 3 block menu.
    virtual void ShowToolGroup(int group, bool show) {}
    // The drawing-tool menu item and box follow a K-line pane becoming active.
    virtual void ShowDrawingTools(bool klineActive) {}
    // Releases the period tool buttons and unchecks the period menu items.
    virtual void ReleasePeriodTools() {}
    // "自动保存页面(&A)" is checked.
    virtual bool AutoSavePages() { return false; }
    // The page menus and page bar, with path as the current page.
    virtual void RebuildPageMenus(const char* path) {}
    // The block chooser over the user blocks ("选择板块"); -1 when none chosen.
    virtual int ChooseUserBlock(HWND owner) { return -1; }
    // The web-page address dialog; true with url set when confirmed.
    virtual bool AskWebUrl(std::string& url) { return false; }
    // The current skin's ".\skin\<layout>\<skin>\skin.ini"; its [Color] section
    // gives the pane border colours. Empty: none (the colours are 0).
    virtual std::string SkinIniPath() { return {}; }
    // The kind bits of a stored indicator (bits 0-1: 0 sub-chart, 1 overlay,
    // 2 main chart), compared without case; -1 when none has that name.
    virtual int IndicatorKind(const char* name) { return -1; }

    // The quote tables' calls.
    // The quote-server request link, or null while there is none.
    virtual TNormalClnt* RequestLink() { return nullptr; }
    // "走势图优先(&M)" is checked: Enter in a table opens the trend, else the K-line.
    virtual bool TrendChartFirst() { return false; }
    // The "ReportGridding" choice: quote tables draw cell borders.
    virtual bool ReportGridding() { return false; }
    // The "板块设置(&B)" command.
    virtual void BlockSettings() {}
    // Rebuilds the 自选板块 menu after user blocks were made, renamed or deleted.
    virtual void BuildCustomBlockMenu() {}
    // The display options dialog on the quote-table page; true on OK.
    virtual bool QuoteOptions(HWND owner, STKPTR instrument) { return false; }
    // Unchecks "联动(&S)".
    virtual void UncheckLinkMenu() {}
    // The news item of a title in the page's news pane, opened when the page has none.
    virtual void ShowNewsItem(const char* title) {}
    // The instrument picker over owner with the block preselected (-1 none)
    // and chosen selected; true with chosen set on OK. One picker at a time.
    virtual bool PickInstrument(HWND owner, STKPTR& chosen, int blockId) { return false; }
    // Shows the view tool button of kind (0x2001 "报价", 0x1001 "走势图", ...) pressed
    // and the other view buttons released.
    virtual void PressViewTool(int kind) {}

    // The K-line charts' calls.
    // The instrument picker in overlay mode over owner, starting at current;
    // an invalid STKPTR when nothing was chosen. relative: the picker's
    // relative-axis choice.
    virtual STKPTR PickInstrument(HWND owner, STKPTR current, bool* relative) { return STKPTR(); }
    // The picker in spread mode: the second instrument, the pair type (0 ratio,
    // 1 difference, 2 both) and the price item (0 open .. 3 close); false when
    // nothing was chosen.
    virtual bool PickPair(HWND owner, STKPTR current, STKPTR& second, int& pairType, int& priceItem) { return false; }
    // Presses the period tool button and checks the period menu item of a
    // K-line cycle code (after ReleasePeriodTools).
    virtual void PressPeriodTool(int cycle) {}
    // The main frame's line-tool button, as when it is clicked.
    virtual void ClickLineTool() {}
    // The display-settings dialog on its chart page for a view of that kind;
    // true on OK.
    virtual bool ShowDisplayOptions(HWND owner, STKPTR instrument, int viewKind) { return false; }
    // Checks the main frame's axis-mode menu item (0 value, 1 percent, 2 log).
    virtual void CheckAxisMode(int mode) {}
    // The trader's positions and working orders in an instrument traded as
    // code (or second): from the trading account when one is logged in, else
    // from the linked trading client. The arrays are zeroed by the caller.
    virtual void GetTradeMarks(const char* code, const char* second, LinkPositionRecord* positions, int positionRoom,
                               LinkOrderRecord* orders, int orderRoom, STKPTR instrument) {}
};

struct VIEW_ATTR_15;
// Posts a view record to the main frame (WM_USER+1002), which opens it in the
// linked or active pane and then frees it and releases its list. Takes
// ownership of record (new'd, its list held); freed here when no frame takes it.
void PostViewRecord(VIEW_ATTR_15* record);

// Never null: the installed services or the harmless defaults.
FrameServices* Frame();
// Installs services (null: the defaults); returns the previous ones.
FrameServices* SetFrameServices(FrameServices* services);
