// The frame's messages from the links and the views, and the supervision's
// timer: kick-out notices, closed links, re-login attempts, the connection
// panel and the server's answer notices.
#include "shell/FrameFixture.h"

#include "client/PushDispatch.h"
#include "client/ReLoginThread.h"
#include "foundation/DateTime.h"
#include "shell/ClientRight.h"
#include "trading/engine/CTradeEngine.h"
#include "trading/link/LinkPort.h"
#include "foundation/ESock.h"
#include "shell/FrameBars.h"
#include "support/Screenshot.h"

#include "marketdata/MarketData.h"

#include "views/MessageWindows.h"
#include "charts/kline/TechForm.h"
#include "charts/trend/RendForm.h"
#include "foundation/ConfigureMgr.h"
#include "marketdata/Blocks.h"
#include "pages/MultiViewMain.h"
#include "platform/Text.h"
#include "views/Alarm.h"
#include "views/AlarmWin.h"
#include "views/Alartfm.h"
#include "views/Report.h"
#include "views/QQMsgDlg.h"
#include "views/Alarm.h"
#include "views/AlarmWin.h"
#include "views/Alartfm.h"
#include "views/ViewServices.h"
#include "views/SysMsgDlg.h"
#include "views/ViewServices.h"
#include "controls/ModalFlags.h"
#include "controls/XPStringGrid.h"

#include <cstring>

namespace {

// Drives the frame through its message handlers. Messages that the links post go through Post and
// the queue; where a test needs the answer at once, it uses SendMessage or calls the frame's
// method directly.
class FrameMessagesTest : public FrameTest {
protected:
    // PostMessage only queues, so the pump is what makes the handler run before Post returns and
    // lets a test check results on its next line. A heap record passed in l is the frame's from
    // then on, and the tests don't free it.
    void Post(UINT msg, WPARAM w, LPARAM l)
    {
        PostMessage(frame->Handle(), msg, w, l);
        Pump();
    }
};

// Runs the logout event with no record, with a terminated text and with a text that fills its
// field. In each case the user sees one box, both links are gone and the panel is back to its
// unconnected state.
TEST_F(FrameMessagesTest, AKickOutShowsTheServersTextEvenUnterminatedAndDropsBothLinks)
{
    // Both texts are UTF-8. The record itself carries GBK, and the fixture's message box hook
    // turns the shown text back into UTF-8 before it is compared.
    struct Case {
        std::string text;  // empty: no record
        std::string shown;
    } cases[] = {
        {"", "由于其他同名用户登录，您已被行情服务器断开。  "},
        {"您的账号已在别处登录", "您的账号已在别处登录"},
        {std::string(200, 'x'), std::string(128, 'x')},  // no NUL within the record
    };
    for (const Case& c : cases) {
        // The handler deletes both links and clears their globals, so each case needs a new pair.
        MakeLinks();
        // Twelve attempts are pending before the notice. The expected -1 afterwards means that a
        // client that was logged out doesn't try to log in again by itself.
        frame->supervisor.reLoginCountdown = 12;
        boxes.clear();
        // Stays null for the case with an empty text, so the message carries a zero LPARAM and the
        // frame has to use its own sentence.
        char* record = nullptr;
        if (!c.text.empty()) {
            record = new char[kLogoutNoticeSize];
            std::memset(record, 0, kLogoutNoticeSize);
            const std::string gbk = Utf8ToGbk(c.text.c_str());
            // The copy is cut where the record ends. The 200 x's therefore fill the text field to
            // its last byte and overwrite the zeros that would have ended it, and the reader has
            // to stop by size, after 128 characters.
            std::memcpy(record + kLogoutTextOffset, gbk.data(),
                        std::min<size_t>(gbk.size(), kLogoutNoticeSize - kLogoutTextOffset));
        }
        Post(WM_USER_LINK_EVENT, LINK_EVENT_LOGOUT, reinterpret_cast<LPARAM>(record));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], c.shown);
        EXPECT_EQ(g_pNormalClnt, nullptr);
        EXPECT_EQ(g_pRealDataClnt, nullptr);
        EXPECT_EQ(frame->supervisor.reLoginCountdown, -1);
        EXPECT_EQ(frame->Panel5->Tag(), 0);
        EXPECT_EQ(frame->Panel5->Hint(), u8"未联机"_gbk);
    }
}

// Posts the same message twice with just the real-time link's state changed in between. This shows
// that the frame looks at the link when it handles the notice and doesn't trust the notice alone.
TEST_F(FrameMessagesTest, AClosedLinkNoticeDeletesBothLinksUnlessItsLinkWasAlreadyReplaced)
{
    // A notice still queued from a link that a re-login has since replaced:
    // the new real-time link is open, so nothing is deleted.
    ASSERT_TRUE(CreateSocketWindow());
    MakeLinks();
    ASSERT_TRUE(RealLink()->Create());
    Post(WM_USER_LINK_EVENT, 0, 1);
    EXPECT_NE(g_pRealDataClnt, nullptr);
    EXPECT_NE(g_pNormalClnt, nullptr);

    RealLink()->Close();  // now the named link is the one that closed
    Post(WM_USER_LINK_EVENT, 0, 1);
    EXPECT_EQ(g_pRealDataClnt, nullptr);
    EXPECT_EQ(g_pNormalClnt, nullptr);
    // A closed link is handled without a message box, unlike a logout.
    EXPECT_TRUE(boxes.empty());
}

// Ticks the supervision timer by hand from a full countdown. The steps 12 to 11 down to 1 to 0
// start one attempt each, which makes twelve; after that the question appears.
TEST_F(FrameMessagesTest, TwelveFailedReLoginsEndInTheQuestion)
{
    // No server: every attempt fails at once.
    frame->supervisor.reLoginCountdown = 12;
    // Answering No ends the supervision, so the countdown goes to -1 and no attempt's thread is
    // left. The fixture's default answer is IDOK.
    answer = IDNO;
    // Each step down of the countdown starts an attempt with a new thread.
    int attempts = 0;
    // The box ends the loop. The limit of 70 ticks keeps a countdown that never reaches the
    // question from hanging the test.
    for (int tick = 0; tick < 70 && boxes.empty(); ++tick) {
        const int before = frame->supervisor.reLoginCountdown;
        frame->Timer1Timer(nullptr);
        // Not each tick lowers the countdown, so an attempt is counted just when it falls by one.
        // The test for before > 0 leaves out a step from 0 to -1, which would look the same but
        // starts nothing.
        if (frame->supervisor.reLoginCountdown == before - 1 && before > 0) {
            EXPECT_NE(frame->ReLogin(), nullptr);
            ++attempts;
        }
        // A fixed number of turns gives the attempt's failure a chance to be handled before the
        // next tick.
        PumpTurns(5);
        if (tick == 0) {
            EXPECT_EQ(attempts, 1) << "the first attempt starts on the first tick";
        }
    }
    EXPECT_EQ(attempts, 12);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "网络故障，与服务器的连接已断开。是否重新连接？  ");
    EXPECT_EQ(frame->supervisor.reLoginCountdown, -1);
    EXPECT_EQ(frame->ReLogin(), nullptr);
}

// The panel's tag holds two things: its size is the animation step, running 1, 2, 3, 4 and back to
// 1, and its sign is negative while the quotes are congested. A change of sign doesn't restart the
// steps: after 1 comes -2, and after -1 comes 2.
TEST_F(FrameMessagesTest, TheConnectionPanelAnimatesByStepsAndSignsTheCongestion)
{
    frame->connectionTitle = "kest";
    // A null hint means that the hint isn't checked at that step. It is given for the first step
    // and wherever the congestion changes.
    struct Step {
        bool congested;
        intptr_t tag;
        const char* hint;
    } steps[] = {{false, 1, "已联机，网络正常"}, {false, 2, nullptr},  {false, 3, nullptr}, {false, 4, nullptr},
                 {false, 1, nullptr},          {true, -2, "已联机，行情堵塞"}, {true, -3, nullptr}, {true, -4, nullptr},
                 {true, -1, nullptr},          {false, 2, "已联机，网络正常"}};
    // Zero is the unconnected tag, so the first step must lead to 1.
    frame->Panel5->SetTag(0);
    for (const Step& s : steps) {
        frame->StepConnectionPanel(s.congested);
        EXPECT_EQ(frame->Panel5->Tag(), s.tag);
        if (s.hint) {
            EXPECT_EQ(frame->Panel5->Hint(), Utf8ToGbk(s.hint));
        }
    }
}

// Draws into a memory bitmap and probes single pixels, so the result doesn't depend on what covers
// the window. Tag 0 gives the cross, 2 gives bars in the normal colour and -2 gives bars in the
// red one.
TEST_F(FrameMessagesTest, TheAntennaShowsBarsWhenConnectedAndACrossWhenNot)
{
    frame->connectionTitle = "kest";
    // Pure black and pure red make the expected pixel values exact, whatever colours the frame had
    // loaded.
    frame->statusText = RGB(0, 0, 0);
    frame->statusTextRed = RGB(255, 0, 0);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, 60, 20);
    HGDIOBJ old = SelectObject(dc, bmp);
    // Points are relative to the antenna's corner, which is drawn at (20, 3): the lit point {11,
    // 6} is read at (31, 9). The dark points must still have the white background.
    struct Case {
        intptr_t tag;
        POINT lit[3];
        POINT dark[2];
        COLORREF colour;
    } cases[] = {
        {0, {{11, 6}, {17, 12}, {14, 9}}, {{10, 12}, {20, 1}}, RGB(0, 0, 0)},
        {2, {{10, 11}, {19, 2}, {20, 12}}, {{11, 6}, {12, 9}}, RGB(0, 0, 0)},
        {-2, {{10, 11}, {13, 8}, {14, 12}}, {{16, 5}, {19, 1}}, RGB(255, 0, 0)},
    };
    for (const Case& c : cases) {
        // Clears what the previous case drew; otherwise its pixels could pass for lit points or
        // spoil the dark ones.
        RECT all{0, 0, 60, 20};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        frame->DrawAntenna(dc, 20, 3, c.tag);
        for (POINT p : c.lit)
            EXPECT_EQ(GetPixel(dc, 20 + p.x, 3 + p.y), c.colour) << c.tag << " " << p.x << "," << p.y;
        for (POINT p : c.dark)
            EXPECT_EQ(GetPixel(dc, 20 + p.x, 3 + p.y), RGB(255, 255, 255)) << c.tag << " " << p.x << "," << p.y;
        EXPECT_EQ(GetPixel(dc, 20 + 4, 3 + 11), c.colour);  // the stem's foot
        EXPECT_EQ(GetPixel(dc, 20 + 0, 3 + 1), c.colour);
    }
    // A bitmap can't be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    frame->Panel5->SetTag(3);
    frame->Panel5->Repaint();
    Pump();
    EXPECT_FALSE(SaveScreenshot(frame->Handle(), "main-frame-connection-panel").empty());
}

// Panes 0 and 1 are K-lines and pane 2 is a trend chart. Notice 18 must reach both K-lines with
// its instrument and leave the trend chart alone.
TEST_F(FrameMessagesTest, AnswerNoticesReachTheirPanesAndUnknownCodesChangeNothing)
{
    AddPanes(2, nullptr, 0x1002);
    AddPanes(1, nullptr, 0x1001);
    const STKPTR sr = Stk(fixture::kFutures, "SR405");
    // The notice's code travels in the high word of WPARAM and the instrument, as an integer, in
    // LPARAM.
    Post(WM_USER_ANSWER_NOTICE, MAKEWPARAM(0, 18), sr.ToInt());
    EXPECT_EQ(panes[0]->notes.size(), 1u);
    EXPECT_EQ(panes[1]->notes.size(), 1u);
    EXPECT_TRUE(panes[2]->notes.empty());
    EXPECT_EQ(panes[0]->notes[0].kind, NOTIFY_KLINE_NOTICE);
    EXPECT_EQ(panes[0]->notes[0].instrument, sr);
    for (int code : {121, 0, 999}) {
        Post(WM_USER_ANSWER_NOTICE, MAKEWPARAM(0, code), sr.ToInt());
        Post(WM_USER_LOGIN_FAILED, 0, 0);
    }
    EXPECT_EQ(panes[0]->notes.size(), 1u);
    EXPECT_EQ(panes[2]->notes.size(), 0u);
}

// A linked chart passes its instrument to the other linked charts. The sender gets no note of its
// own, and a sender that isn't linked changes nothing.
TEST_F(FrameMessagesTest, LinkedChartsFollowOnlyALinkedSender)
{
    AddPanes(3, nullptr, 0x1002);
    panes[0]->Linked = true;
    panes[1]->Linked = true;
    panes[0]->Attr.Instrument = Stk(fixture::kFutures, "SR409");
    // SendMessage returns after the frame has handled the message, so the notes can be checked
    // without pumping.
    SendMessage(frame->Handle(), WM_USER_SHOW_IN_LINKED, 0, reinterpret_cast<LPARAM>(panes[0]));
    ASSERT_EQ(panes[1]->notes.size(), 1u);
    EXPECT_EQ(panes[1]->notes[0].kind, NOTIFY_SHOW);
    EXPECT_EQ(panes[1]->notes[0].instrument, panes[0]->Attr.Instrument);
    EXPECT_TRUE(panes[2]->notes.empty());
    EXPECT_TRUE(panes[0]->notes.empty());
    SendMessage(frame->Handle(), WM_USER_SHOW_IN_LINKED, 0, reinterpret_cast<LPARAM>(panes[2]));  // not linked
    EXPECT_EQ(panes[1]->notes.size(), 1u);
}

// The frame answers the hit test itself for the resize borders and leaves the inside to the form.
// At a size of 800 by 600, x = 796 is already the right border while the point (795, 595) is still
// inside.
TEST_F(FrameMessagesTest, ResizeBordersLieOutsideTheClientAndTheFourPixelEdges)
{
    frame->SetBounds(100, 50, 800, 600);
    Pump();
    POINT origin{0, 0};
    ClientToScreen(frame->Handle(), &origin);
    const int w = frame->Width(), h = frame->Height();
    struct Case {
        int x, y;
        LRESULT hit;  // 0: the form's own answer
    } cases[] = {{-1, -1, HTTOPLEFT}, {10, -1, HTTOP},          {w - 4, -1, HTTOPRIGHT}, {-1, 10, HTLEFT},
                 {w - 4, 10, HTRIGHT}, {-1, h - 4, HTBOTTOMLEFT}, {10, h - 4, HTBOTTOM},   {w - 1, h - 1, HTBOTTOMRIGHT},
                 {10, 10, 0},          {w - 5, h - 5, 0}};
    for (const Case& c : cases) {
        // WM_NCHITTEST carries screen coordinates, while the cases are relative to the client
        // area's corner, so that corner is added.
        TMessage m{WM_NCHITTEST, 0, MAKELPARAM(origin.x + c.x, origin.y + c.y), 0};
        const bool answered = frame->OnNcHitTest(m);
        EXPECT_EQ(answered, c.hit != 0) << c.x << "," << c.y;
        if (answered)
            EXPECT_EQ(m.Result, c.hit) << c.x << "," << c.y;
    }
}

TEST_F(FrameMessagesTest, TheMinimumSizeShrinksAfterTheFirstRestore)
{
    // The flag is static and outlives a frame, so an earlier restore in the same process would
    // otherwise make the first expectations fail.
    TMFrame::RestoredOnce = false;
    MINMAXINFO info{};
    frame->OnMinMaxInfo(info);
    EXPECT_EQ(info.ptMinTrackSize.x, 640);
    EXPECT_EQ(info.ptMinTrackSize.y, 460);
    // The maximized frame starts 2 pixels outside, which hides its outline.
    EXPECT_EQ(info.ptMaxPosition.x, -2);
    SendMessage(frame->Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_TRUE(TMFrame::RestoredOnce);
    frame->OnMinMaxInfo(info);
    EXPECT_EQ(info.ptMinTrackSize.x, 250);
    EXPECT_EQ(info.ptMinTrackSize.y, 275);
}

// On a work area of 1920 by 1040 at the origin, the first placement is at (640, 290) with a size
// of 640 by 460. Maximized, the same frame is at (-2, -2) with a size of 1924 by 1044.
TEST_F(FrameMessagesTest, TheFirstSizeQueryCentresTheRestoredFrameAndMaximizingCoversTheWorkArea)
{
    RECT work{};
    ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0));
    const int left = work.left + ((work.right - work.left - 640) >> 1);
    const int top = work.top + ((work.bottom - work.top - 460) >> 1);
    auto bounds = [](TMFrame& f) { return std::vector<int>({f.Left(), f.Top(), f.Width(), f.Height()}); };
    frame.reset();
    // The first placement happens once per process and the fixture's frame came before, so the
    // static flag is cleared to let the new frame count as the first.
    TMFrame::FirstPlacementDone = false;
    TMFrame fresh(nullptr);
    EXPECT_TRUE(TMFrame::FirstPlacementDone);
    EXPECT_EQ(bounds(fresh), std::vector<int>({left, top, 640, 460}));
    EXPECT_FALSE(fresh.Visible()) << "the frame shows itself later";
    // Maximized, the 2-pixel outline lies outside the work area.
    fresh.OnCreate = nullptr;  // no login
    fresh.Show();
    fresh.SetWindowState(wsMaximized);
    Pump();
    EXPECT_EQ(fresh.WindowState(), wsMaximized);
    EXPECT_EQ(bounds(fresh), std::vector<int>({work.left - 2, work.top - 2, work.right - work.left + 4,
                                               work.bottom - work.top + 4}));
    // A saved position is applied after the first placement and stays.
    SendMessage(fresh.Handle(), WM_SYSCOMMAND, SC_RESTORE, 0);
    fresh.SetBounds(100, 100, 800, 600);
    Pump();
    EXPECT_EQ(bounds(fresh), std::vector<int>({100, 100, 800, 600}));
}

// A message with WPARAM 1 brings a contract code. The frame looks it up in the mapped markets,
// shows it in the active pane and frees the record, also when the code isn't found.
TEST_F(FrameMessagesTest, TheTradingClientsChosenContractReachesTheActiveChartAndItsCopyIsFreed)
{
    AddPanes(1, nullptr, 0x1002);
    frame->Page()->SetActivePane(panes[0]);
    // The map is global, so it is saved here and put back at the end for the tests that follow.
    const ContractMapListType saved = ContractMapList;
    ContractMapList.count = 1;
    ContractMapList.markets[0] = fixture::kFutures;
    // SR405 is traded as SR1405: the five-character code finds it.
    // The link posts a copy of its code record, as it does for a chosen contract.
    auto record = [](const char* code) {
        auto* r = new LinkCodeRecord{};
        std::strcpy(r->code, code);
        return reinterpret_cast<LPARAM>(r);
    };
    Post(WM_TRADE_LISTS_CHANGED, 1, record("SR405"));
    ASSERT_EQ(panes[0]->notes.size(), 1u);
    EXPECT_EQ(panes[0]->notes[0].kind, NOTIFY_SHOW);
    EXPECT_EQ(panes[0]->notes[0].instrument, Stk(fixture::kFutures, "SR405"));
    Post(WM_TRADE_LISTS_CHANGED, 1, record("XX999"));  // freed too (checked under ASan)
    EXPECT_EQ(panes[0]->notes.size(), 1u);
    ContractMapList = saved;
}

// LPARAM says what changed: 2 and 4 concern the K-line, 0 concerns both panes, and 3 makes neither
// apply its settings, because the zoom level takes another way to the chart.
TEST_F(FrameMessagesTest, DisplayChangesReachThePanesTheyConcern)
{
    AddPanes(1, nullptr, 0x1002);
    AddPanes(1, nullptr, 0x2001);
    struct Case {
        LPARAM what;
        int kline, table;
    } cases[] = {{2, 1, 0}, {4, 1, 0}, {0, 1, 1}, {3, 0, 0}};
    for (const Case& c : cases) {
        // The counters add up over the cases, so they start from zero for each one.
        panes[0]->applied = panes[1]->applied = 0;
        Post(WM_USER_DISPLAY_CHANGED, 0, c.what);
        EXPECT_EQ(panes[0]->applied, c.kline) << c.what;
        EXPECT_EQ(panes[1]->applied, c.table) << c.what;
    }
}

TEST_F(FrameMessagesTest, ServerMessagesOpenOnePopUpWindowAndTheSystemMessageOnlyWhenItHasAPage)
{
    // Searches the open forms anew at each call, because a window found earlier may have been
    // replaced and deleted.
    auto popups = [] {
        std::vector<TQQMsgDlg*> found;
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (auto* d = dynamic_cast<TQQMsgDlg*>(Screen->Forms(i)); d && d->Visible())
                found.push_back(d);
        return found;
    };
    // Code 120 in the high word announces a server message; the low word is the kind that the
    // window then reports.
    Post(WM_USER_ANSWER_NOTICE, MAKEWPARAM(2, 120), 0);
    ASSERT_EQ(popups().size(), 1u);
    EXPECT_EQ(popups()[0]->Kind(), 2);
    // A second notice replaces the window.
    Post(WM_USER_ANSWER_NOTICE, MAKEWPARAM(3, 120), 0);
    ASSERT_EQ(popups().size(), 1u);
    EXPECT_EQ(popups()[0]->Kind(), 3);

    // Without SYSMSG.TMP the system message has nothing to show.
    frame->N52Click(nullptr);
    for (int i = 0; i < Screen->FormCount(); ++i)
        EXPECT_FALSE(dynamic_cast<TSysMsgDlg*>(Screen->Forms(i)) && Screen->Forms(i)->Visible());
    DeleteMessageWindows();
    EXPECT_TRUE(popups().empty());
}

}  // namespace

namespace {

LRESULT SheetProc(HWND h, UINT msg, WPARAM w, LPARAM l) { return DefWindowProc(h, msg, w, l); }

}  // namespace

// Opens two windows of the same class that differ in their caption alone. The timer must enable
// the one titled as a property sheet and leave the other disabled, so the class name isn't enough.
TEST_F(FrameMessagesTest, TheSupervisionEnablesAPropertySheetLeftDisabled)
{
    WNDCLASS wc{};
    wc.lpfnWndProc = &SheetProc;
    wc.lpszClassName = "#32770";
    RegisterClass(&wc);
    for (const char* caption : {"属性", "其它"}) {
        HWND sheet = CreateWindowEx(0, "#32770", Utf8ToGbk(caption).c_str(), WS_POPUP | WS_VISIBLE, 10, 10, 200, 100,
                                    nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(sheet, nullptr);
        // The sheet has to be the active window when the timer runs, which the assertion below
        // makes sure of after the sheet has been disabled.
        SetActiveWindow(sheet);
        Pump();
        EnableWindow(sheet, FALSE);
        Pump();
        ASSERT_EQ(GetActiveWindow(), sheet);
        frame->Timer1Timer(nullptr);
        EXPECT_EQ(IsWindowEnabled(sheet) != 0, std::string(caption) == "属性") << caption;
        DestroyWindow(sheet);
    }
}

TEST_F(FrameMessagesTest, TheRealViewsTakeTheFramesNoticesThemselves)
{
    // The fixture put recording panes in place of these views. Registering the real ones again
    // replaces them; without this the casts below would give null.
    RegisterQuoteTableViews();
    RegisterKLineView();
    TMultiViewMain* page = frame->Page();
    auto split = [page](int kind, STKPTR instrument) {
        VIEW_ATTR_15 attr;
        MakeDefaultViewAttr(kind, &attr);
        attr.Instrument = instrument;
        return page->SplitPane(page->Panes.GetAt(page->Panes.GetSize() - 1)->Node, &attr, 0.5f, 1);
    };
    auto* table = dynamic_cast<TReport*>(split(0x2001, STKPTR()));
    auto* chart = dynamic_cast<TTechForm*>(split(VIEW_KLINE, Stk(fixture::kFutures, "SR405")));
    ASSERT_TRUE(table && chart);
    Pump();

    // A deleted block leaves every table's tabs.
    frame->blockGroup = new TBlockGroup();
    BlockRecord* mine = TBlockGroup::NewUserBlock(GbkLiteral(u8"我的").c_str());
    ASSERT_NE(mine, nullptr);
    BlockRecord* other = TBlockGroup::NewUserBlock(GbkLiteral(u8"其它").c_str());
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(table->AddBlockTab(mine->id, false));
    ASSERT_TRUE(table->AddBlockTab(other->id, false));
    // Counted with both blocks' tabs in place, so a drop of exactly one shows that the other
    // block's tab was kept.
    const int tabs = table->TabCount;
    SendMessage(frame->Handle(), WM_FRAME_BLOCK_DELETED, mine->id, 0);
    EXPECT_EQ(table->TabCount, tabs - 1);
    for (int i = 0; i < table->TabCount; ++i)
        EXPECT_NE(table->TabBlockIds[i], mine->id);

    // The colour tool's new zoom level reaches the K-line.
    dir.Write("cfg/clrfont.ini", "[Parameter]\r\nZoomLevel=5\r\n");
    // The file was written after the settings may have been read, so the caches are dropped to
    // have the new zoom level read from it.
    ConfigureMgr::Instance()->ClearCaches();
    SendMessage(frame->Handle(), WM_USER_DISPLAY_CHANGED, 0, 3);
    EXPECT_EQ(chart->zoomLevel, 5);
}

TEST_F(FrameMessagesTest, ATradingStateChangeDrawsTheChartsAnew)
{
    // The marks of orders and positions live in the charts' rendered
    // pictures: a repaint alone would show the old ones.
    RegisterKLineView();
    RegisterTrendView();
    TMultiViewMain* page = frame->Page();
    auto split = [page](int kind) {
        VIEW_ATTR_15 attr;
        MakeDefaultViewAttr(kind, &attr);
        attr.Instrument = Stk(fixture::kFutures, "SR405");
        return page->SplitPane(page->Panes.GetAt(page->Panes.GetSize() - 1)->Node, &attr, 0.5f, 1);
    };
    auto* kline = dynamic_cast<TTechForm*>(split(VIEW_KLINE));
    auto* trend = dynamic_cast<TRendForm*>(split(VIEW_TREND));
    ASSERT_TRUE(kline && trend);
    page->LayoutPage();
    Pump();
    kline->SetBounds(2, 2, 600, 300);  // the test frame leaves its page no width
    kline->FormResize(nullptr);
    ASSERT_NE(kline->chartBitmap.m_bitmap, nullptr);
    const int x = kline->chartRect.left + 3, y = kline->chartRect.top + 3;
    // Optionally puts a marker colour into the K-line's picture, then reads the pixel back. A new
    // rendering paints over the marker, while a repaint would copy it unchanged.
    auto pixel = [&](bool set) {
        if (set)
            kline->chartBitmap.SetPixel(x, y, RGB(1, 2, 3));
        BYTE r = 0, g = 0, b = 0;
        kline->chartBitmap.GetPixel(x, y, &r, &g, &b);
        return RGB(r, g, b);
    };
    pixel(true);
    ASSERT_EQ(pixel(false), RGB(1, 2, 3));
    const int refreshes = trend->refreshCount;
    // With WPARAM 0 the message brings no contract and tells that the trading state changed.
    Post(WM_TRADE_LISTS_CHANGED, 0, 0);
    EXPECT_NE(pixel(false), RGB(1, 2, 3)) << "the K-line's picture is rendered again";
    EXPECT_GT(trend->refreshCount, refreshes) << "the trend chart is refreshed";
}

// Column 10 is sorted by the server and column 1 locally. After a reconnect just the first table
// has to ask again, and its raised serial lets it tell the new answer from an old one.
TEST_F(FrameMessagesTest, AReconnectSortsServerSortedTablesAgainWithAFreshSerial)
{
    RegisterQuoteTableViews();
    TMultiViewMain* page = frame->Page();
    auto split = [page] {
        VIEW_ATTR_15 attr;
        MakeDefaultViewAttr(0x2001, &attr);
        return dynamic_cast<TReport*>(page->SplitPane(page->Panes.GetAt(page->Panes.GetSize() - 1)->Node, &attr, 0.5f, 1));
    };
    TReport* byServer = split();
    TReport* byCode = split();
    ASSERT_TRUE(byServer && byCode);
    Pump();
    byServer->Attr.SortColumn = 10;  // sorted by the server
    byCode->Attr.SortColumn = 1;     // sorted here
    const int serverSerial = byServer->RequestSerial, codeSerial = byCode->RequestSerial;
    frame->ResetAfterConnect();
    EXPECT_EQ(byServer->RequestSerial, serverSerial + 1) << "an answer meant for the lost link is dropped";
    EXPECT_EQ(byCode->RequestSerial, codeSerial);
    // A new connection has the full twelve attempts available again.
    EXPECT_EQ(frame->supervisor.reLoginCountdown, 12);
}

TEST_F(FrameMessagesTest, ConnectingAgainTakesTheClockBeforeTheLoginDialog)
{
    // Zero stands out from a clock that has been set, so the value seen in the dialog shows
    // whether the command set it first.
    CurrentBarTime = 0;
    BarTime seen = 0;
    int logins = 0, countdownInDialog = 0;
    bool keysHeld = false, modalShown = false;
    // A loss left re-login attempts pending: the user's own login replaces them.
    frame->supervisor.reLoginCountdown = 7;
    // Every modal window is cancelled, the login dialog's own pop-ups too
    // (the speed test it may open first), so the command always returns.
    WhenShown<TForm>(
        [&](TForm& d) {
            // Other modal windows come through here too. They are left without a result, and
            // WhenShown then cancels them.
            if (dynamic_cast<TClientRight*>(&d)) {
                ++logins;
                seen = CurrentBarTime;
                countdownInDialog = frame->supervisor.reLoginCountdown;
                keysHeld = KeyRoutingSuspended != 0;
                modalShown = ModalDialogActive != 0;
            }
        },
        true);
    // Returns after the login dialog has closed, so the values noted inside it are ready to check.
    frame->C1Click(nullptr);
    EXPECT_EQ(logins, 1);
    EXPECT_NE(seen, 0u) << "the clock ran on while offline";
    EXPECT_EQ(countdownInDialog, -1) << "no attempt starts behind the login dialog";
    EXPECT_TRUE(keysHeld && modalShown) << "the frame's keys stay out of the login dialog";
    EXPECT_FALSE(KeyRoutingSuspended || ModalDialogActive);
    EXPECT_EQ(frame->supervisor.reLoginCountdown, -1);
    EXPECT_FALSE(frame->closeWithoutAsking) << "a cancelled re-login leaves the program running";
}

// The list is filled when it opens, before the alarm exists. The message must therefore both
// refill the open list and bring up the window of fired alarms.
TEST_F(FrameMessagesTest, AnAlarmRefillsTheAlarmListWhenItIsOpen)
{
    CreateAlarmEngine();
    ShowAlarmSettings();
    ASSERT_NE(Alartfm, nullptr);
    ASSERT_EQ(Alartfm->BaseGrid->RowCount(), 2) << "the header and the empty row";
    AlarmData alarm{};
    alarm.instrument = Stk(fixture::kFutures, "SR405");
    alarm.priceUp = 7000;
    ASSERT_GE(Alarm->AddAlarm(alarm), 0);
    Post(WM_USER_SHOW_ALARMS, 0, 0);
    EXPECT_EQ(Alartfm->BaseGrid->Cells(0, 1), "SR405");
    ASSERT_NE(AlarmWin, nullptr);
    EXPECT_TRUE(AlarmWin->Visible());
    // The windows must not outlive this test: the alarm button's test expects to start without a
    // settings dialog.
    delete AlarmWin;
    delete Alartfm;
    DeleteAlarmEngine();
}

// Offline browsing warns first; when the market data cannot be loaded the
// frame closes without asking, after its own notice.
TEST_F(FrameMessagesTest, OfflineBrowsingWarnsAndAFailedLoadClosesWithoutAsking)
{
    std::vector<MessageBoxCall> calls;
    // Takes the place of the fixture's hook, which keeps the text alone; this test also checks
    // caption and icon. The old hook goes back before calls leaves scope.
    MessageBoxHook kept = SetMessageBoxHook([&](const MessageBoxCall& call) {
        calls.push_back(call);
        return IDOK;
    });
    // The tables exist and their last load failed.
    const bool made = !g_DataIO;
    if (made)
        g_DataIO = std::make_unique<TDataIO>(nullptr);
    const int32_t status = MarketDataStatus;
    MarketDataStatus = -1;
    // The login dialog is answered "offline"; the speed test it may open
    // first, when its last run is old, is cancelled.
    WhenShown<TForm>(
        [](TForm& d) {
            if (auto* login = dynamic_cast<TClientRight*>(&d))
                login->SetModalResult(3);
        },
        true);
    EXPECT_EQ(frame->Login(0), 0);
    MarketDataStatus = status;
    if (made)
        g_DataIO.reset();
    SetMessageBoxHook(kept);

    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].text, u8"脱机浏览时不会显示即时数据。  "_gbk);
    EXPECT_EQ(calls[0].caption, u8"警告"_gbk);
    // The mask separates the icon from the button bits that share the same value.
    EXPECT_EQ(calls[0].type & MB_ICONMASK, UINT(MB_ICONWARNING));
    EXPECT_EQ(calls[1].text, u8"初始化数据失败。  "_gbk);
    EXPECT_EQ(calls[1].caption, u8"提示"_gbk);
    EXPECT_EQ(calls[1].type & MB_ICONMASK, UINT(MB_ICONERROR));
    EXPECT_TRUE(frame->closeWithoutAsking);
}

TEST_F(FrameMessagesTest, AFailedReLoginIsNotTheFramesToHandle)
{
    // WM_USER+1701 reaches the form's own handling, which ignores it.
    TMessage m{WM_USER_LOGIN_FAILED, 0, 0, 0};
    // False means that the frame leaves the message to the form's own handling.
    EXPECT_FALSE(frame->HandleFrameMessage(m));
}

// The alarm tool button shows the alarms that fired, not the settings; the
// trigger's message refills the settings dialog as well when it exists.
TEST_F(FrameMessagesTest, TheAlarmButtonAndATriggerShowTheAlarmWindow)
{
    CreateAlarmEngine();
    AlarmData a{};
    a.instrument = STKPTR(Markets[0]->names[0]);
    // All limits are first marked as unset, then the upper price alone is given, so no other limit
    // takes part in the alarm.
    a.priceUp = a.priceDown = a.curVolume = a.volume = a.amount = UnsetLimit();
    a.priceUp = 1;
    // The engine is new, so the first alarm gets index 0, which At(0) relies on further down.
    ASSERT_EQ(Alarm->AddAlarm(a), 0);
    frame->ToolButton19->Click();
    Pump();
    ASSERT_NE(AlarmWin, nullptr);
    EXPECT_TRUE(AlarmWin->Visible());
    EXPECT_EQ(Alartfm, nullptr) << "the settings are the menu's";

    ShowAlarmSettings();
    // The dialog exists but is hidden, which shows that the refill depends on its existence and
    // not on its being visible.
    Alartfm->Hide();
    // One space in this cell means not fired and two mean fired; the two look alike on the screen,
    // so the comparison has to be exact.
    EXPECT_EQ(Alartfm->BaseGrid->Cells(7, 1), " ");
    // Sets the fired state directly, so the test needs no quote that crosses the limit.
    Alarm->At(0).triggerFlags = ALARM_PRICE_UP;
    Post(WM_USER_SHOW_ALARMS, 0, 0);
    EXPECT_EQ(Alartfm->BaseGrid->Cells(7, 1), "  ") << "marked as fired";
    EXPECT_EQ(AlarmWin->AlarmGrid->Cells(3, 1), u8"超过价格上限"_gbk);
    DeleteAlarmEngine();
}
