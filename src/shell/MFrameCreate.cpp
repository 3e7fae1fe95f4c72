// The creation sequence of the main frame (its OnCreate handler), the first
// show that makes the page, and the frame's resize.
#include "shell/FrameBars.h"
#include "shell/MFrame.h"
#include "pages/MultiViewMain.h"
#include "pages/PageCatalogue.h"
#include "shell/FrameTrading.h"

#include "client/ResponseDispatch.h"
#include "client/ServerLinks.h"
#include "controls/SkinMenu.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/DisplaySettings.h"
#include "foundation/TimeZoneMgr.h"
#include "foundation/UserFolder.h"
#include "formula/KtIndexManager.h"
#include "foundation/ESock.h"
#include "marketdata/BlockTree.h"
#include "marketdata/Blocks.h"
#include "marketdata/MarketData.h"
#include "options/CalcCenter.h"
#include "platform/Crash.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Module.h"
#include "platform/Path.h"
#include "platform/Text.h"
#include "shell/UtilData.h"
#include "charts/kline/TechForm.h"
#include "charts/lines/LineToolBox.h"
#include "shell/QuoteBoard.h"
#include "optionviews/ReportTStl.h"
#include "views/InteSort.h"
#include "views/NewsViews.h"
#include "views/Report.h"
#include "charts/trend/RendForm.h"
#include "views/ViewServices.h"
#include "shell/SmartKBWizard.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Brings the main frame up in a fixed order. FormCreate loads what needs no server, sets up the
// trading panel and logs in; only then does it build the block menus, log in to the real-time link
// and apply the saved settings. A failed login posts a close and skips the rest. The first
// FormShow registers the view kinds and makes the page, and FormResize later fits the quote board
// to the new width. The menu items double as the state of the view switches, so they are set
// before the bars that read them.
char TempFilesFolder[240] = {};
// These three defaults are repeated in LoadRefreshTimes, which overwrites them during creation;
// change both places together.
int32_t SortTime = 30;
int32_t PageTime = 15;
int32_t RefreshTime = 30;

namespace {

constexpr int kBlocksPerColumn = 16;
// A saved window narrower than 250 or lower than 275 is not restored.
constexpr int kMinRestoredWidth = 250;
constexpr int kMinRestoredHeight = 275;
// Frame width the quote board leaves to the page beside it.
constexpr int kBoardSpareWidth = 150;

ConfigureMgr& Config() { return *ConfigureMgr::Instance(); }

// A non-zero value counts as on; def is used when the key is absent.
bool SettingOn(const char* key, int def) { return Config().GetInt(4, "Parameter", key, def) != 0; }

void NoteStep(const char* step)
{
    if (FrameCreationObserver)
        FrameCreationObserver(step);
}

}  // namespace

// Called with the name of a creation step as it begins. The closing "done" comes only when the
// login succeeded.
std::function<void(const char*)> FrameCreationObserver;

void TMFrame::FormCreate(TObject*)
{
    // The trading panel's own controls come with the panel (SetupTradePanel).
    NoteStep("calculator");
    CalcCenter::Instance()->GetCalculator(0);
    NoteStep("indicators");
    GetKtIndexManager().Load();
    NoteStep("pages");
    LoadPageIndex();
    const std::string consign = UserFolder + "Consign.ini";
    // MinSize is both the default and the lower limit, so a small or negative saved height cannot
    // squeeze the panel.
    Panel7->SetHeight(std::max(GetPrivateProfileInt("UI", "WndHeight", Splitter2->MinSize, consign.c_str()),
                               Splitter2->MinSize));
    NoteStep("tradepanel");
    SetupTradePanel(this, 0);

    const std::string temp = GetTempFolder();
    std::memset(TempFilesFolder, 0, sizeof TempFilesFolder);
    // Copied only when a terminating zero still fits: 239 characters are taken, while 240 or more
    // leave the folder empty instead of cut off.
    if (temp.size() < sizeof TempFilesFolder)
        std::memcpy(TempFilesFolder, temp.data(), temp.size());

    connectionTitle = Config().GetString(7, "AppTitle", "Title1", "kest");
    Panel5->SetWidth(ConnectionTitleWidth() + 51);

    pageCycling = false;
    // Provisional; ApplyViewSwitches sets it from TrendFirst after the login.
    MenuItem94->SetChecked(true);
    // The window is maximized when it first shows (unless step 37 restores it).
    SetWindowState(wsMaximized);
    // FormShow uses this flag once, and RestoreWindowPosition clears it when a saved position is
    // taken instead.
    showMaximized_ = true;
    LoadRefreshTimes();
    InstallSmartKBWizard(Handle());
    page_ = nullptr;

    switch (OnlineSrvMode) {
    case 3: N64->Visible = false; break;
    case 1: N64->SetCaption(u8"在线支持(&Q)"_gbk); break;
    case 2: N64->SetCaption(u8"岚川论坛(&Q)"_gbk); break;
    default: N64->SetCaption(u8"在线服务(&Q)"_gbk); break;
    }
    ApplyHelpMenuOptions();
    NoteStep("socketwindow");
    CreateSocketWindow();

    NoteStep("login");
    // The close is posted, so this handler can finish first. closeWithoutAsking makes
    // FormCloseQuery agree without a question and keeps FormShow from making a page. Nothing below
    // has been set up in that case, which FormClose has to cope with.
    if (!Login(0)) {
        closeWithoutAsking = true;
        PostMessage(Handle(), WM_CLOSE, 0, 0);
        return;
    }

    NoteStep("blocks");
    // Made before the block menus are filled; FormClose deletes it.
    blockGroup = new TBlockGroup();
    BuildBlockMenu();
    BuildCustomBlockMenu();
    ShowToolGroup(false, 0);
    ShowToolGroup(false, 2);
    ShowToolGroup(false, 3);
    BuildPageMenus(-1);

    InstallKeyRouting();
    Timer1->SetEnabled(true);
    NoteStep("realtime");
    LoginRealTime();

    BuildColourSchemeMenu();
    BuildReferZoneMenu();
    // Has to come before the two SetVisible calls below, which read the check marks it sets.
    ApplyViewSwitches();
    ApplyTradingMenu();
    ToolBar1->SetVisible(MenuItem100->Checked());
    StatusBar->SetVisible(MenuItem103->Checked());
    ApplyQuoteBoard();

    const std::string caption = Config().GetString(7, "Parameter", "Caption", "");
    if (!caption.empty())
        menuBar_.SetCaption(caption.c_str());
    BuildWebMenus();

    NoteStep("menubar");
    menuBar_.Create(0, WS_CHILD | WS_VISIBLE, 0, 0, Panel9->Width(), Panel9->Height(), Panel9->Handle());
    menuBar_.RecalcItemRects();
    menuBar_.OnSize(menuBar_.m_clientWidth, menuBar_.m_clientHeight);

    CreateAlarmEngine();
    InstallAlarmHooks(this);
    NoteStep("messenger");
    StartMessenger();
    OpenUserWebPage();
    RestoreWindowPosition();

    SelectedRowParam = Config().GetInt(6, "UI", "SelectedRowParam", 1);
    SelectedRowZoom = Config().GetInt(6, "UI", "BSZoom2", 0);
    // A positive BSZoom2 doubles the height factor of the selected row; zero or a negative value
    // leaves it at 1.
    SelectedRowHeightFactor = SelectedRowZoom > 0 ? 2.0 : 1.0;
    TestTool->Visible = Config().GetInt(4, "Debug", "EnableTestTools", 0) != 0;
    if (OnlineSrvMode == 0)
        PostMessage(Handle(), WM_USER_FRAME_SERVICE, 0, 0);
    floatUiAutoHide = GetPrivateProfileInt("Script", "FloatUIAutoHide", 0, consign.c_str()) != 0;
    NoteStep("done");
}

int TMFrame::ConnectionTitleWidth()
{
    // Measures the title in pixels with the font from MakeTitleFont, which is made for this call
    // and deleted again. The old font goes back into the device context first, because a font must
    // not be deleted while it is selected.
    HFONT font = MakeTitleFont();
    HDC dc = GetDC(Handle());
    HGDIOBJ old = SelectObject(dc, font);
    SIZE s{};
    GetTextExtentPoint32(dc, connectionTitle.c_str(), static_cast<int>(connectionTitle.size()), &s);
    SelectObject(dc, old);
    ReleaseDC(Handle(), dc);
    DeleteObject(font);
    return s.cx;
}

void TMFrame::BuildBlockMenu()
{
    // Exists only to give BuildMarketMenu the click handler. It is deleted right after, so the
    // menu must not keep a pointer to it.
    auto* prototype = new TMenuItem(nullptr);
    prototype->OnClick = Bind(this, &TMFrame::OnBlockTreeClick);
    CBlockTreeMgr::Instance()->BuildMarketMenu(N2, prototype);
    delete prototype;
    AddMenu(N2, u8"-");
    // Adds one submenu per category of the given type and tells whether at least one remained,
    // which decides about the separator below. Kind 0xFF turns the filter on block kind off.
    auto addCategories = [this](int32_t type, bool columns, uint8_t kind) {
        bool any = false;
        for (int c = 0; c < BlockCategoryCount; ++c) {
            const BlockCategory& cat = BlockCategoryTable[c];
            if (cat.type != type)
                continue;
            TMenuItem* sub = AddMenu(N2, u8"");
            sub->SetCaption(std::string(cat.name, strnlen(cat.name, sizeof cat.name)));
            for (int i = 0; i < cat.blockCount; ++i) {
                const BlockRecord& block = BlockTable[cat.blockIds[i]];
                if (kind != 0xFF && block.kind != kind)
                    continue;
                auto* item = new TMenuItem(this);
                item->SetCaption(std::string(block.name, strnlen(block.name, sizeof block.name)));
                item->SetTag(block.id);
                item->OnClick = Bind(this, &TMFrame::NClick);
                // Count is read before the item is added, so the 17th item sees 16 and starts the
                // second column, and the 33rd the third. Blocks skipped by the filter are not
                // counted and leave no gaps.
                item->Break = columns && sub->Count() > 0 && sub->Count() % kBlocksPerColumn == 0;
                sub->Add(item);
            }
            // A category whose blocks were all filtered out, or that has none, gets no submenu.
            if (sub->Count() == 0)
                delete sub;
            else
                any = true;
        }
        return any;
    };
    if (addCategories(BLOCKCAT_SYSTEM, true, BLOCK_SYSTEM))
        AddMenu(N2, u8"-");
    addCategories(BLOCKCAT_SHARED, false, 0xFF);
}

// Does nothing without a client. Success arms the re-login and clears the day data of the markets
// present. On failure the user is told and the frame goes on without real-time data.
void TMFrame::LoginRealTime()
{
    if (!g_pRealDataClnt)
        return;
    if (GetRealLinkOps().connectAndLogin(g_pRealDataClnt, userName_)) {
        supervisor.ArmReLogin();
        for (int i = 0; i < MarketCount; ++i)
            if (Markets[i])
                Markets[i]->ClearDayData(false);
        return;
    }
    ShowBox(Handle(), u8"连接服务器失败，无法取得即时数据。  "_gbk, u8"网络错误", MB_ICONERROR | MB_TOPMOST);
    // Closed, then destroyed, then set to null, so that later tests of the pointer, such as the
    // one in FormClose, see that there is no link.
    GetRealLinkOps().close(g_pRealDataClnt);
    GetRealLinkOps().destroy(g_pRealDataClnt);
    g_pRealDataClnt = nullptr;
}

void TMFrame::BuildColourSchemeMenu()
{
    // Reads the sections Color0, Color1 and so on up to the first one without a name, so a gap in
    // the numbering hides the schemes after it. The tag keeps the number, which is also what
    // LastTheme is compared with.
    for (int i = 0;; ++i) {
        char section[32];
        std::snprintf(section, sizeof section, "Color%d", i);
        const std::string name = Config().GetString(2, section, "Name", "");
        if (name.empty())
            break;
        auto* item = new TMenuItem(this);
        item->SetCaption(name);
        item->SetTag(i);
        item->RadioItem = true;
        item->OnClick = Bind(this, &TMFrame::ColorClick);
        N33->Add(item);
        item->SetChecked(i == LastTheme);
    }
}

void TMFrame::BuildReferZoneMenu()
{
    CReferMgr& zones = CReferMgr::Instance();
    for (int i = 0; i < zones.GetCount(); ++i) {
        auto* item = new TMenuItem(this);
        item->SetCaption(zones.GetName(i));
        item->SetTag(i);
        // Radio items in one group exclude each other, so these share a group number of their own.
        item->GroupIndex = 2;
        item->RadioItem = true;
        item->OnClick = Bind(this, &TMFrame::ReferZoneClick);
        N49->Add(item);
        item->SetChecked(i == zones.GetSelected());
    }
}

void TMFrame::ApplyViewSwitches()
{
    // Pairs a settings key and its default with the menu item that holds the state.
    // WriteFrameSettings writes TickFirst and TrendFirst back from the same items, so the key
    // names must agree there.
    const struct {
        const char* key;
        int def;
        TMenuItem* item;
    } switches[] = {{"TickFirst", 1, T1},   {"TrendFirst", 1, MenuItem94}, {"ReportGridding", 0, N51},
                    {"ToolBar", 1, MenuItem100}, {"StatusBar", 1, MenuItem103}, {"AutoSavePage", 1, N17}};
    for (const auto& s : switches)
        s.item->SetChecked(SettingOn(s.key, s.def));
    // N5 and N6 show the same two states as MenuItem100 and MenuItem103 and are copied after those
    // have been set.
    N5->SetChecked(MenuItem100->Checked());
    N6->SetChecked(MenuItem103->Checked());
}

void TMFrame::ApplyTradingMenu()
{
    BuildTradeMenu();
    const bool bound = TradeLibraryBound();
    N37->Visible = bound;
    N61->Visible = bound;
    // Counts the entries after BuildTradeMenu has run. With two or fewer and no N37 to offer, the
    // whole menu is hidden.
    if (MenuItem142->Count() <= 2 && !N37->Visible)
        MenuItem142->Visible = false;
    N37->SetChecked(bound && !SettingOn("Directbysell", 1));
    ToolButton17->SetDown(N37->Checked());
    PostMessage(Handle(), WM_USER_TRADE_BUTTON, 0, 0);
}

void TMFrame::ApplyQuoteBoard()
{
    Q1->SetChecked(SettingOn("QuoteBoard", 0));
    // At least one column, whatever the settings say.
    DrawGrid1->SetColCount(std::max(Config().GetInt(4, "Parameter", "QuoteCol", 2), 1));
    DrawGrid1->SetColor(static_cast<TColor>(ColorTable[16]));  // colour 17
    DrawGrid1->SetVisible(Q1->Checked());
    Splitter1->SetVisible(Q1->Checked());
    PanelQuickDeal->SetColor(static_cast<TColor>(toolBarBottom));
    Splitter1->SetColor(static_cast<TColor>(splitterColor));
    const std::string block = Config().GetString(4, "Parameter", "QuoteBlock", "");
    // The block is saved by name and looked up again here. A name that is empty or no longer
    // exists gives -1, which stands for no block.
    const BlockRecord* record = block.empty() ? nullptr : TBlockGroup::FindBlockByName(block.c_str());
    board.blockId = record ? record->id : -1;
    MeasureQuoteBoard();
    LayoutQuoteBoard(true);
    Splitter2->SetColor(static_cast<TColor>(splitterColor));
}

void TMFrame::StartMessenger()
{
    char handle[32];
    // The program gets this frame's window handle as decimal text on its command line.
    std::snprintf(handle, sizeof handle, "%u", static_cast<unsigned>(reinterpret_cast<uintptr_t>(Handle())));
    // The messenger is a program of its own; whether it runs is its business.
    if (ProcessHandle* p = CreateProcess(".\\KestMsgr", handle, nullptr))
        CloseProcess(p);
}

void TMFrame::OpenUserWebPage()
{
    char address[512] = {};
    GetPrivateProfileString("UserInfo", "UserWeb", "", address, sizeof address, "..\\cfg\\usersetting.ini");
    // No address is the default, and then nothing is opened and no error shown.
    if (!address[0])
        return;
    // Only web and mail addresses are opened, through the desktop's handler.
    if (!ShellOpenUrl(address))
        ShowBox(Handle(), u8"无法启动浏览器。  "_gbk, u8"错误", MB_ICONERROR | MB_TOPMOST);
}

void TMFrame::RestoreWindowPosition()
{
    const std::string pos = Config().GetString(4, "Parameter", "WndPos", "");
    // The first digit is the state written by WriteFrameSettings: 1 when MenuItem95 was checked, 2
    // for another state than normal, 0 for a normal window. Only the last is restored here;
    // otherwise the window stays maximized.
    if (pos.empty() || pos[0] == '1' || pos[0] == '2')
        return;
    int state = 0, left = 0, top = 0, width = 0, height = 0;
    if (std::sscanf(pos.c_str(), "%d,%d,%d,%d,%d", &state, &left, &top, &width, &height) != 5)
        return;
    const RECT r{left, top, left + width, top + height};
    // The text "0,100,50,800,600" gives a rectangle from 100,50 to 900,650. If it touches no
    // monitor, say because one was unplugged, it is dropped, since the window would open out of
    // sight.
    if (!MonitorFromRect(&r, MONITOR_DEFAULTTONULL) || width < kMinRestoredWidth || height < kMinRestoredHeight)
        return;
    // Cleared so that FormShow does not maximize the window again. The restore comes before the
    // new position, which is meant for a window in its normal state.
    showMaximized_ = false;
    SendMessage(Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
    SetWindowPos(Handle(), nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void TMFrame::LoadRefreshTimes()
{
    SortTime = Config().GetInt(4, "Parameter", "SortTime", 30);
    PageTime = Config().GetInt(4, "Parameter", "PageTime", 15);
    RefreshTime = Config().GetInt(4, "Parameter", "RefreshTime", 30);
}

namespace {

// The panes of the kinds built so far; the others show a placeholder.
TMFrame* viewsFrame = nullptr;

// The pane of the shown page whose window this is, or null.
TMultiViewChild* PageViewOf(void* window)
{
    // The window pointer is only compared, not followed, so a reply for a pane that has gone
    // simply finds no match.
    TMultiViewMain* page = viewsFrame ? viewsFrame->Page() : nullptr;
    for (int i = 0; page && window && i < page->Panes.GetSize(); ++i)
        if (TMultiViewChild* pane = page->Panes.GetAt(i); pane && pane->Handle() == window)
            return pane;
    return nullptr;
}

void RegisterViews(TMFrame* frame)
{
    // Server replies reach only views that are still on the page.
    viewsFrame = frame;
    ViewServices replies{};
    replies.isPageView = [](void* window) { return PageViewOf(window) != nullptr; };
    // Looks the pane up again at the time of the call; a window off the page or of another class
    // is ignored.
    replies.redrawSpeedColumn = [](void* window) {
        if (auto* table = dynamic_cast<TReport*>(PageViewOf(window)))
            table->RedrawSpeedColumn();
    };
    SetViewServices(replies);
    RegisterQuoteTableViews();
    RegisterRankingView();
    RegisterOptionTableView();
    RegisterNewsViews();
    RegisterTrendView();
    RegisterKLineView();
}

}  // namespace

void TMFrame::FormShow(TObject*)
{
    if (showMaximized_) {
        showMaximized_ = false;
        SetWindowState(wsMaximized);
    }
    // The frame can be shown more than once, but the page is made only the first time, and not at
    // all after a failed login.
    if (closeWithoutAsking || page_)
        return;
    // The view kinds must be registered before the page is made, since its panes are created from
    // them.
    RegisterViews(this);
    page_ = new TMultiViewMain(this, PAGE_OPEN, nullptr);
    page_->FormCreate();
    page_->FormResize();
    // The status panels moved with the maximize; paint them where they are now.
    for (TControl* c : std::initializer_list<TControl*>{Panel2, Panel3, Panel1, Panel5, Panel6})
        c->Repaint();
    // Posted, so its handler runs after this show has finished.
    PostMessage(Handle(), WM_USER_FRAME_SHOWN, 0, 0);
}

void TMFrame::FormResize(TObject*)
{
    if (lineToolBox)
        PlaceLineToolBox();
    if (QuoteBoardVisible()) {
        // The board gives up the columns that no longer leave room for the page.
        const int colWidth = std::max(DrawGrid1->DefaultColWidth(), 1);
        // With a width of 1000 and columns of 200, five columns need 1000 but only 850 are free,
        // so 850 / 200 leaves 4. One column is kept however narrow the frame gets, and the column
        // width of at least 1 avoids a division by zero. Widening the frame does not bring columns
        // back here.
        if (colWidth * DrawGrid1->ColCount() > Width() - kBoardSpareWidth)
            DrawGrid1->SetColCount(std::max(1, (Width() - kBoardSpareWidth) / colWidth));
        LayoutQuoteBoard(true);
        SubscribeQuotes(true);
        DrawGrid1->Repaint();
    } else {
        SubscribeQuotes(true);  // a new size may show other instruments
    }
    for (TControl* c : std::initializer_list<TControl*>{ToolBar1, PageLeftPanel, Panel2, Panel1, Panel3, Panel5,
                                                         Panel6, PageBar})
        c->Repaint();
    // The frame can be resized before the menu bar has its window, so the handle is tested first.
    if (menuBar_.m_hWnd)
        InvalidateRect(menuBar_.m_hWnd, nullptr, FALSE);
}
