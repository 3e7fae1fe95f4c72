/*
 * Drives a multi-pane page in a real host window and checks splitting, zooming, closing, border
 * drags, menus, command strips and painting. SetUp places a recording frame with its own window
 * behind the page, so messages meant for the frame can be counted. Tests size the host, open a
 * page, then send pane commands, which carry the pane pointer, or raw mouse input. SendMessage
 * returns once the page has handled a message, while posted work waits until Pump runs it or
 * PeekMessage removes it. Results are read from the pane list, the node tree, window bounds and
 * pixels.
 */
#include "pages/PageFixture.h"

#include "controls/ModalFlags.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/DisplaySettings.h"
#include "foundation/UserMessages.h"
#include "pages/MVCmdBox.h"
#include "pages/PlaceholderView.h"
#include "pages/ViewFactory.h"
#include "support/CoveredPaint.h"

namespace {

// A frame with a real window, so that messages sent to the frame can be counted. The frame does
// not create the window itself: Create has to be called on it first.
class FrameWithWindow : public RecordingFrame {
public:
    HWND FrameWindow() override { return window.hwnd; }
    HWND ClientWindow() override { return nullptr; } // the page's host
    TestWindow window;
};

std::vector<int> Bounds(const TControl* c) { return {c->Left(), c->Top(), c->Width(), c->Height()}; }

// Reads a pixel in client coordinates. GetPixel returns CLR_INVALID outside the visible client
// area, so the window has to be shown and the point has to lie inside it.
COLORREF PixelOf(HWND h, int x, int y)
{
    HDC dc = GetDC(h);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(h, dc);
    return c;
}

} // namespace

class PageContainerTest : public ContainerTest {
protected:
    // The base fixture runs first, so that the frame set here is the one in force afterwards. Its
    // window is created before the frame is handed out, because FrameWindow returns the handle.
    void SetUp() override
    {
        ContainerTest::SetUp();
        windowFrame.window.Create(WS_POPUP, 0, 0, 10, 10);
        SetFrameServices(&windowFrame);
        ColorTable[kPageBackground] = RGB(0, 0, 0);
    }
    // Pump finishes queued layout work before a test reads node sizes. The top node is one pixel
    // larger than the host each way: 1000 by 600 gives 1001 by 601.
    void SetHostSize(int w, int h)
    {
        host->SetBounds(0, 0, w, h);
        Pump();
    }
    // Indexes follow the pane list, not the screen. A new pane goes to the end of the list, even
    // when it is inserted at the left edge of the page.
    TMultiViewChild* Pane(int i) { return page->Panes.GetAt(i); }
    void Send(UINT msg, TMultiViewChild* pane) { SendMessage(page->Handle(), msg, 0, reinterpret_cast<LPARAM>(pane)); }
    // Button-up is sent without MK_LBUTTON, as Windows does, because the button is no longer held
    // by then. A move carries MK_LBUTTON alone, which makes it a drag step.
    void Mouse(UINT msg, int x, int y)
    {
        SendMessage(page->Handle(), msg, msg == WM_LBUTTONUP ? WPARAM(0) : WPARAM(MK_LBUTTON), MAKELPARAM(x, y));
    }
    void Drag(int x0, int y0, int x1, int y1)
    {
        Mouse(WM_LBUTTONDOWN, x0, y0);
        Mouse(WM_MOUSEMOVE, x1, y1);
        Mouse(WM_LBUTTONUP, x1, y1);
        Pump();
    }
    int Resubscribes() const { return windowFrame.window.Count(WM_FRAME_RESUBSCRIBE); }

    FrameWithWindow windowFrame;
};

// The limits apply to the node, not to the host. A host width of 198 gives a node of 199, one
// short of 200; 199 gives 200, which splits into 100 and 100. In height, 98 gives 99 and is
// refused, while 99 gives 100 and passes.
TEST_F(PageContainerTest, SplittingNeedsTwoHundredPixelsAcrossAndAHundredDown)
{
    SetHostSize(198, 600); // the top node is the client area plus one pixel: 199
    Open(PAGE_NEW, nullptr);
    ASSERT_EQ(page->Panes.GetSize(), 1);
    Send(WM_PANE_SPLIT_RIGHT, Pane(0));
    EXPECT_EQ(boxes, std::vector<std::string>{"已有窗口太小，无法切分。  "});
    EXPECT_EQ(boxTypes[0] & (MB_ICONMASK | MB_TOPMOST), UINT(MB_ICONERROR | MB_TOPMOST));
    EXPECT_EQ(page->Panes.GetSize(), 1);

    SetHostSize(199, 600);
    Send(WM_PANE_SPLIT_RIGHT, Pane(0));
    ASSERT_EQ(page->Panes.GetSize(), 2);
    EXPECT_EQ(Pane(0)->Node->Width, 100);
    EXPECT_EQ(Pane(1)->Node->Width, 100);
    EXPECT_EQ(Pane(1)->Node->Left, 100);
    EXPECT_EQ(Pane(1)->Attr.ViewKind, VIEW_EMPTY);
    EXPECT_EQ(page->ActivePane, Pane(0)) << "the old pane stays active";

    SetHostSize(199, 98);
    boxes.clear();
    Send(WM_PANE_SPLIT_BELOW, Pane(1));
    EXPECT_EQ(boxes.size(), 1u) << "99 pixels high";
    SetHostSize(199, 99);
    Send(WM_PANE_SPLIT_BELOW, Pane(1));
    EXPECT_EQ(page->Panes.GetSize(), 3);
}

// The first split cuts the node of 1001 into 500 and 501; the second cuts the right half, so
// target is its lower part. Zooming lays target over the whole page, and restoring lays it out
// from its own node again.
TEST_F(PageContainerTest, ZoomRestoreAndCloseFollowThePaneCommands)
{
    Open(PAGE_NEW, nullptr);
    Send(WM_PANE_SPLIT_RIGHT, Pane(0));
    Send(WM_PANE_SPLIT_BELOW, Pane(1));
    ASSERT_EQ(page->Panes.GetSize(), 3);
    TMultiViewChild* target = Pane(2);

    Send(WM_PANE_ZOOM, target);
    EXPECT_EQ(page->ZoomedPane, target);
    EXPECT_EQ(target->CmdBox->Code(0), CMD_RESTORE);
    EXPECT_EQ(page->ActivePane, target);
    EXPECT_FALSE(Pane(0)->Visible());
    // A pane starts 2 pixels inside its node and is 5 smaller each way: 1001 - 5 = 996 and 601 - 5
    // = 596.
    EXPECT_EQ(Bounds(target), (std::vector<int>{2, 2, 996, 596}));
    Send(WM_PANE_CLOSE, target);
    Send(WM_PANE_SPLIT_RIGHT, target);
    EXPECT_EQ(page->Panes.GetSize(), 3) << "a zoomed page neither closes nor splits";

    Send(WM_PANE_RESTORE, target);
    EXPECT_EQ(page->ZoomedPane, nullptr);
    EXPECT_EQ(target->CmdBox->Code(0), CMD_ZOOM);
    EXPECT_TRUE(Pane(0)->Visible());
    const PaneNode* n = target->Node;
    EXPECT_EQ(Bounds(target), (std::vector<int>{n->Left + 2, n->Top + 2, n->Width - 5, n->Height - 5}));
    Pump();
    EXPECT_EQ(Resubscribes(), 2 + 3) << "zoom and restore, and each pane's first layout";

    Send(WM_PANE_CLOSE, target);
    ASSERT_EQ(page->Panes.GetSize(), 2);
    EXPECT_EQ(Pane(1)->Node->Width, 501) << "the sibling takes the whole right half";
    EXPECT_EQ(Pane(1)->Node->Height, 601);
    Send(WM_PANE_CLOSE, Pane(1));
    Send(WM_PANE_CLOSE, Pane(0));
    EXPECT_EQ(page->Panes.GetSize(), 1) << "the last pane stays";
    EXPECT_EQ(page->ActivePane, Pane(0));
}

// Pulling the page's own left edge inwards makes a new node there. A drag to 300 puts a node of
// 300 at 0 and moves the old one to 300. A host of 180 has a node of 181, less than two panes of
// 100 need.
TEST_F(PageContainerTest, DraggingTheOuterLeftBorderInsertsAPane)
{
    const struct {
        int hostWidth;
        int to;
        int panes;
        int newWidth;
    } cases[] = {
        {1000, 300, 2, 300},
        {1000, 60, 2, 100}, // widened to the least a new pane gets
        {180, 60, 1, 0},    // no room for two panes: nothing changes
        {1000, -20, 1, 0},  // outwards does nothing
    };
    for (const auto& c : cases) {
        SetHostSize(c.hostWidth, 600);
        Open(PAGE_NEW, nullptr);
        Drag(0, 300, c.to, 300);
        ASSERT_EQ(page->Panes.GetSize(), c.panes) << c.to;
        EXPECT_FALSE(page->Dragging);
        // The overlay is reached through a static member of the page class, so it is checked after
        // refused drags as well.
        EXPECT_FALSE(IsWindowVisible(TMultiViewMain::TranspWnd->m_hWnd));
        if (c.panes == 2) {
            TMultiViewChild* added = Pane(1);
            EXPECT_EQ(added->Node->Left, 0);
            EXPECT_EQ(added->Node->Width, c.newWidth) << c.to;
            EXPECT_EQ(added->Attr.ViewKind, VIEW_EMPTY);
            EXPECT_EQ(Pane(0)->Node->Left, c.newWidth);
        } else {
            EXPECT_EQ(Pane(0)->Node->Width, c.hostWidth + 1);
        }
    }
}

// While the button is down the slot's width is the plain mouse position, 30, then 45, then 20. The
// release raises 20 to the least width of 100.
TEST_F(PageContainerTest, ANewSlotFollowsTheMouseUntilTheButtonIsReleased)
{
    SetHostSize(1000, 600);
    Open(PAGE_NEW, nullptr);
    Mouse(WM_LBUTTONDOWN, 0, 300);
    Mouse(WM_MOUSEMOVE, 30, 300);
    ASSERT_TRUE(page->Dragging);
    // One node is resized through the whole drag, so this pointer can be read again after the
    // later moves.
    PaneNode* slot = page->DragNode;
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->Width, 30);
    // Smaller than a pane may be: the bar stays under the mouse; the least
    // size is given when the button is released.
    Mouse(WM_MOUSEMOVE, 45, 300);
    EXPECT_EQ(page->DragPos, 45);
    EXPECT_EQ(slot->Width, 45);
    Mouse(WM_MOUSEMOVE, 20, 300);
    EXPECT_EQ(slot->Width, 20);
    // A move with another button held as well is no drag step.
    SendMessage(page->Handle(), WM_MOUSEMOVE, MK_LBUTTON | MK_RBUTTON, MAKELPARAM(200, 300));
    EXPECT_EQ(page->DragPos, 20);
    Mouse(WM_LBUTTONUP, 20, 300);
    Pump();
    ASSERT_EQ(page->Panes.GetSize(), 2);
    EXPECT_EQ(Pane(1)->Node->Width, 100);
}

// A pixel under the bar reads as its old colour XOR 0xFFFFFF, and the bar at 450 covers 449 to
// 451. The left node is 500 wide, so the drag starts at its last column, 499.
TEST_F(PageContainerTest, ABorderDragShowsAnXorBarOverThePanes)
{
    Open(PAGE_NEW, nullptr);
    Send(WM_PANE_SPLIT_RIGHT, Pane(0));
    Pump();
    const PaneNode* left = Pane(0)->Node;
    const int border = left->Left + left->Width - 1;
    // Sampled before the button goes down, while no bar is shown. The pane starts 2 pixels inside
    // its node, so page point (450, 300) is (448, 298) in the pane.
    const COLORREF under = PixelOf(Pane(0)->Handle(), 450 - 2, 300 - 2);
    Mouse(WM_LBUTTONDOWN, border, 300);
    ASSERT_TRUE(page->Dragging) << border << " " << left->Left << " " << left->Width << " " << page->Root->Width;
    HWND bar = TMultiViewMain::TranspWnd->m_hWnd;
    EXPECT_TRUE(IsWindowVisible(bar));
    Mouse(WM_MOUSEMOVE, 450, 300);
    for (int x : {449, 450, 451})
        EXPECT_EQ(PixelOf(bar, x, 300), under ^ 0xFFFFFF) << x;
    EXPECT_EQ(PixelOf(bar, 453, 300), under);
    EXPECT_EQ(PixelOf(bar, border, 300), PixelOf(page->Handle(), border, 300)) << "the old bar is gone";
    // An existing pane is held at 100 during the drag already, unlike a new slot at the outer
    // border, which may be narrower until the release.
    Mouse(WM_MOUSEMOVE, 50, 300);
    EXPECT_EQ(left->Width, 100) << "a pane keeps a hundred pixels";
    EXPECT_EQ(PixelOf(bar, 450, 300), under);
    Mouse(WM_LBUTTONUP, 50, 300);
    EXPECT_FALSE(IsWindowVisible(bar));
    EXPECT_EQ(Pane(0)->Width(), 95);
}

// A hook picks the menu item in place of a user while Popup runs, and the posted command is then
// looked for in the queue. Items of a submenu are found through their parent; a null sub means the
// item is looked up from the root. Captions are GBK, the source is UTF-8, hence the conversions.
TEST_F(PageContainerTest, TheEmptyPaneMenuPostsThePaneCommands)
{
    Open(PAGE_NEW, nullptr);
    TMultiViewChild* pane = Pane(0);
    const struct {
        const char* sub;
        const char* item;
        UINT msg;
    } items[] = {
        {"变换画面(&P)", "报价画面(&P)", WM_PANE_SHOW_REPORT}, {"变换画面(&P)", "期权报价(&O)", WM_PANE_SHOW_TSTYLE},
        {"变换画面(&P)", "闪电图(&T)", WM_PANE_SHOW_TICK},     {"变换画面(&P)", "分时图(&M)", WM_PANE_SHOW_TREND},
        {"变换画面(&P)", "K线图(&K)", WM_PANE_SHOW_KLINE},     {"变换画面(&P)", "背景资料(&B)", WM_PANE_SHOW_F10},
        {"变换画面(&P)", "新闻画面(&N)", WM_PANE_SHOW_NEWS},
        {nullptr, "放大          F7", WM_PANE_ZOOM},            {"切分窗口(&D)", "横切(&H)", WM_PANE_SPLIT_BELOW},
        {"切分窗口(&D)", "竖切(&V)", WM_PANE_SPLIT_RIGHT},      {nullptr, "关闭窗口      Ctrl+F4", WM_PANE_CLOSE},
    };
    for (const auto& it : items) {
        // The zoom item is found by its place: opening the menu renames it.
        MenuChoiceHook old = SetMenuChoiceHook([&](TMenuItem* root) -> TMenuItem* {
            if (std::string(it.item) == "放大          F7")
                return pane->NMVCZoom;
            TMenuItem* parent = it.sub ? root->Find(Utf8ToGbk(it.sub)) : root;
            return parent ? parent->Find(Utf8ToGbk(it.item)) : nullptr;
        });
        log->clear();
        pane->MVCPM1->Popup(10, 10);
        SetMenuChoiceHook(old);
        // Run the posted message only as far as the page's log.
        MSG m;
        // PM_REMOVE keeps the page from running the command, so the next item meets the same
        // single, unzoomed pane.
        ASSERT_TRUE(PeekMessage(&m, page->Handle(), it.msg, it.msg, PM_REMOVE)) << it.item;
        EXPECT_EQ(m.lParam, reinterpret_cast<LPARAM>(pane));
    }
    EXPECT_EQ(GbkToUtf8(pane->NMVCZoom->Caption()), "放大");
    EXPECT_FALSE(pane->NMVCWeb->Visible);
    dir.Write("user/Setting.ini", "[Option]\r\nEnableCreateWebPage=1\r\n");
    // Cached settings would hide the file just written, so they are dropped before the menu is
    // opened again.
    ConfigureMgr::Instance()->ClearCaches();
    Send(WM_PANE_ZOOM, pane);
    MenuChoiceHook old = SetMenuChoiceHook([](TMenuItem*) -> TMenuItem* { return nullptr; });
    pane->MVCPM1->Popup(10, 10);
    SetMenuChoiceHook(old);
    EXPECT_EQ(GbkToUtf8(pane->NMVCZoom->Caption()), "还原");
    EXPECT_TRUE(pane->NMVCWeb->Visible);
    EXPECT_TRUE(pane->NMVCWeb->Enabled);
    pane->NMVCWeb->Click();
    MSG m;
    EXPECT_TRUE(PeekMessage(&m, page->Handle(), WM_PANE_SHOW_WEB, WM_PANE_SHOW_WEB, PM_REMOVE));
}

// Buttons lie from left to right in the order of the code list. The arrows post to the page, the
// info and period buttons to the pane. A click at 40 falls into the gap and posts nothing.
TEST_F(PageContainerTest, StripButtonsPostTheirMessages)
{
    Open(PAGE_NEW, nullptr);
    TMultiViewChild* pane = Pane(0);
    const int codes[] = {CMD_PERIOD, CMD_GAP, CMD_LEFT, CMD_RIGHT, CMD_INFO};
    TMVCmdBox strip(pane, codes, 5);
    EXPECT_EQ(strip.StripWidth(), 99);
    const int every[] = {CMD_CLOSE, CMD_ZOOM, CMD_RESTORE, CMD_SPLIT_BELOW, CMD_SPLIT_RIGHT, CMD_LEFT, CMD_RIGHT, CMD_PERIOD};
    TMVCmdBox glyphs(pane, every, 8);
    glyphs.MoveTo(20, 40);
    glyphs.Redraw();
    Pump();
    EXPECT_FALSE(SaveScreenshot(glyphs.m_hWnd, "pane-command-strip").empty());
    RECT r;
    GetWindowRect(strip.m_hWnd, &r);
    EXPECT_EQ(r.right - r.left, 98);
    EXPECT_EQ(r.bottom - r.top, 14);
    struct Click {
        int x;
        HWND to;
        UINT msg;
    };
    const Click clicks[] = {{40, nullptr, 0}, {50, page->Handle(), WM_PANE_ARROW_BACK}, {70, page->Handle(), WM_PANE_ARROW_FORWARD},
                            {90, pane->Handle(), WM_PANE_INFO_PANEL}, {5, pane->Handle(), WM_PANE_PERIOD_MENU}};
    for (const Click& c : clicks) {
        SendMessage(strip.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.x, 5));
        MSG m;
        // A null window handle accepts messages for any window of this thread, so a command posted
        // to the wrong window is still caught and then fails the check of m.hwnd.
        const bool posted = PeekMessage(&m, nullptr, WM_PANE_ZOOM, WM_PANE_SHOW_TSTYLE, PM_REMOVE);
        EXPECT_EQ(posted, c.msg != 0) << c.x;
        if (!posted)
            continue;
        EXPECT_EQ(m.hwnd, c.to) << c.x;
        EXPECT_EQ(m.message, c.msg) << c.x;
        if (c.msg == WM_PANE_PERIOD_MENU) {
            POINT corner{0, TMVCmdBox::kHeight};
            ClientToScreen(strip.m_hWnd, &corner);
            EXPECT_EQ(m.lParam, MAKELPARAM(corner.x, corner.y));
        }
    }
    // The pane's own strip zooms.
    SendMessage(pane->CmdBox->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 5));
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, page->Handle(), WM_PANE_ZOOM, WM_PANE_ZOOM, PM_REMOVE));
    EXPECT_EQ(m.lParam, reinterpret_cast<LPARAM>(pane));
}

// The colour is chosen in UpdateColors, so that call follows each change of ColorTable. COLORREF
// keeps red in its lowest byte: 0x875F0B is red 11, green 95, blue 135, dark on white; 0xFFBF7F is
// red 127, green 191, blue 255, light on black.
TEST_F(PageContainerTest, GlyphsTakeTheColourThatReadsOnTheBackground)
{
    Open(PAGE_NEW, nullptr);
    ColorTable[0] = RGB(255, 255, 255);
    Pane(0)->CmdBox->UpdateColors();
    EXPECT_EQ(Pane(0)->CmdBox->GlyphColor(), 0x875F0Bu);
    ColorTable[0] = RGB(0, 0, 0);
    Pane(0)->CmdBox->UpdateColors();
    EXPECT_EQ(Pane(0)->CmdBox->GlyphColor(), 0xFFBF7Fu);
}

namespace {

// The counter is static and adds up over all instances, so a test sets it to zero first. InitView
// does not call the base version.
class CountingView : public TPlaceholderView {
public:
    using TPlaceholderView::TPlaceholderView;
    void InitView() override { ++inits; }
    static inline int inits = 0;
};

} // namespace

// The shipped page has one K-line pane, so one call is expected. A second WM_PANE_INIT sent by
// hand must not initialise the view again.
TEST_F(PageContainerTest, AViewInitialisesOnceAfterItsFirstLayout)
{
    CountingView::inits = 0;
    SetViewFactory(VIEW_KLINE, [](TMultiViewMain* p, VIEW_ATTR_15* a, MVCDATA_16* d, ViewHistory* h, PaneNode* n, int) {
        return new CountingView(p, a, d, h, n);
    });
    dir.Write("cfg/ktpage1.ppg", BuiltFile("cfg/ktpage1.ppg"));
    Open(PAGE_OPEN, "..\\cfg\\ktpage1.ppg");
    Pump();
    EXPECT_EQ(CountingView::inits, 1);
    TMultiViewChild* kline = page->FindPaneByKind(VIEW_KLINE, true);
    ASSERT_NE(kline, nullptr);
    SendMessage(kline->Handle(), WM_PANE_INIT, 0, 0);
    EXPECT_EQ(CountingView::inits, 1);
    SetViewFactory(VIEW_KLINE, nullptr);
}

// The skin colours are decimal COLORREF values: 255 is red, 8421504 is 0x808080 and 4210752 is
// 0x404040. The frame that names the skin file is installed before the page opens, so that the
// page picks them up.
TEST_F(PageContainerTest, TheShippedSplitPageLooksRight)
{
    ColorTable[kPageBackground] = RGB(0, 0, 0);
    dir.Write("skin/skin.ini", "[Color]\r\nActiveSubWndBorder=255\r\nSubWndBorder=8421504\r\nSubWndBorderInner=4210752\r\n");
    struct SkinFrame : FrameWithWindow {
        std::string SkinIniPath() override { return "..\\skin\\skin.ini"; }
    } skinned;
    skinned.window.Create(WS_POPUP, 0, 0, 10, 10);
    SetFrameServices(&skinned);
    dir.Write("cfg/ktpage1.ppg", BuiltFile("cfg/ktpage1.ppg"));
    Open(PAGE_OPEN, "..\\cfg\\ktpage1.ppg");
    Send(WM_PANE_SPLIT_BELOW, page->FindPaneByKind(VIEW_REPORT, true));
    Pump();
    ASSERT_EQ(page->Panes.GetSize(), 4);
    EXPECT_EQ(page->ActiveSubWndBorder, 255u);
    // The active pane's two frames in the active border colour.
    const PaneNode* n = page->ActivePane->Node;
    EXPECT_EQ(PixelOf(page->Handle(), n->Left + 1, n->Top + 20), 255u);
    EXPECT_FALSE(SaveScreenshot(host->Handle(), "page-container").empty());
    // skinned is a local object and ends with this test, so the fixture's frame is put back before
    // the registered pointer would dangle.
    SetFrameServices(&windowFrame);
}

// The first button reaches to x = 16 and the second begins at 17, so the two moves test both sides
// of the edge. Hot gives the index in the code list, or -1 once the mouse has left.
TEST_F(PageContainerTest, TheStripLightsOneButtonAtATime)
{
    Open(PAGE_NEW, nullptr);
    const int codes[] = {CMD_CLOSE, CMD_ZOOM};
    TMVCmdBox strip(Pane(0), codes, 2);
    SendMessage(strip.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(3, 5));
    EXPECT_EQ(strip.Hot(), 0);
    SendMessage(strip.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(16, 5));
    EXPECT_EQ(strip.Hot(), 0);
    SendMessage(strip.m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(17, 5));
    EXPECT_EQ(strip.Hot(), 1);
    // The hot button's glyph is drawn in the hot colour.
    HDC dc = GetDC(strip.m_hWnd);
    // No Pump comes before this read, so the strip has to redraw while it handles the move.
    // 0x3F96FF is red 255, green 150, blue 63.
    EXPECT_EQ(GetPixel(dc, 17 + 3, 2), COLORREF(0x3F96FF));
    ReleaseDC(strip.m_hWnd, dc);
    SendMessage(strip.m_hWnd, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(strip.Hot(), -1);
}

// A click on a pane that is already active must not switch the frame's tools again: groups is
// emptied beforehand and has to stay empty, while one more order shows that the instrument was
// handed on.
TEST_F(PageContainerTest, ClickingTheActiveChartHandsItsInstrumentOnAgainAndGivesTheKeysBack)
{
    Open(PAGE_NEW, nullptr);
    SendMessage(page->Handle(), WM_PANE_SHOW_KLINE, 0, reinterpret_cast<LPARAM>(Pane(0)));
    TMultiViewChild* chart = Pane(0);
    ASSERT_TRUE(chart->Active);
    EXPECT_TRUE(windowFrame.groups[0]) << "the analysis tools follow a K-line pane";
    EXPECT_FALSE(windowFrame.groups[3]);
    const size_t orders = windowFrame.orders.size();
    windowFrame.groups.clear();
    // A key-routing flag left set is dropped by the click; the other modal flag stays.
    KeyRoutingSuspended = 1;
    ModalDialogActive = 1;
    SendMessage(chart->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 50));
    EXPECT_EQ(KeyRoutingSuspended, 0);
    EXPECT_EQ(ModalDialogActive, 1);
    ModalDialogActive = 0;
    EXPECT_EQ(windowFrame.orders.size(), orders + 1);
    EXPECT_TRUE(windowFrame.groups.empty()) << "the frame's tools stay as they are";
}

// Splitting the newest pane each time leaves about an eighth of the page's width, too narrow for
// the hint on one line. In a client 120 wide, the frame's right edge would lie at 120 - 30 + 5 - 1
// = 94.
TEST_F(PageContainerTest, TheEmptyPaneHintWrapsInNarrowPanes)
{
    Open(PAGE_NEW, nullptr);
    Send(WM_PANE_SPLIT_RIGHT, Pane(0));
    Send(WM_PANE_SPLIT_RIGHT, Pane(1));
    Send(WM_PANE_SPLIT_RIGHT, Pane(2));
    Pump();
    TMultiViewChild* narrow = Pane(3);
    ASSERT_LT(narrow->ClientWidth(), 181);
    narrow->Repaint();
    // The frame around the hint ends 5 pixels right of the (width - 30) text column.
    const int frameRight = narrow->ClientWidth() - 30 + 5 - 1;
    HDC dc = GetDC(narrow->Handle());
    bool frameSeen = false;
    // How high the frame stands depends on how the text wraps, so the column is searched instead
    // of one fixed point being read.
    for (int y = 10; y < 120 && !frameSeen; ++y)
        frameSeen = GetPixel(dc, frameRight, y) == COLORREF(0xFFFFFF);
    EXPECT_TRUE(frameSeen);
    EXPECT_NE(GetPixel(dc, frameRight + 2, 40), COLORREF(0xFFFFFF));
    ReleaseDC(narrow->Handle(), dc);
}

// The page paints its whole client itself, so the form's background erase is
// left out: whatever the window held, a repaint shows what an erase and a
// repaint would, with one pane or several, a zoomed pane, and at any size.
TEST_F(PageContainerTest, ARepaintShowsTheSamePixelsWhateverThePageHeldBefore)
{
    ColorTable[kPageBackground] = RGB(16, 32, 48);
    SetHostSize(640, 480);
    Open(PAGE_NEW, nullptr);
    EXPECT_TRUE(PaintsTheSameOverAnyBackground(page.get())) << "one pane";
    Send(WM_PANE_SPLIT_RIGHT, Pane(0));
    Send(WM_PANE_SPLIT_BELOW, Pane(1));
    Pump();
    ASSERT_EQ(page->Panes.GetSize(), 3);
    EXPECT_TRUE(PaintsTheSameOverAnyBackground(page.get())) << "three panes";
    Send(WM_PANE_ZOOM, Pane(1));
    Pump();
    EXPECT_TRUE(PaintsTheSameOverAnyBackground(page.get())) << "zoomed";
    Send(WM_PANE_RESTORE, Pane(1));
    // The page is restored first, so these sizes meet three visible panes. Shrinking may go below
    // the limits for a split: 3 by 3 gives a top node of 4, less than the 5 pixels a pane loses to
    // its frame. The last size grows the page again from nothing.
    for (const SIZE size : {SIZE{300, 200}, SIZE{3, 3}, SIZE{0, 0}, SIZE{800, 600}}) {
        SetHostSize(size.cx, size.cy);
        EXPECT_TRUE(PaintsTheSameOverAnyBackground(page.get())) << size.cx << "x" << size.cy;
    }
}
