// The main frame end to end in this process: the login against quote-sim,
// the creation sequence, the skinned frame on screen, and closing with its
// questions and the settings it writes.
#include "integration/FrameFixture.h"

#include "charts/lines/LineToolBox.h"
#include "controls/EMenuBar.h"
#include "shell/ClientRight.h"
#include "marketdata/MarketRecords.h"
#include "platform/Crash.h"
#include "platform/Gdi.h"
#include "shell/FrameBars.h"
#include "shell/FrameTrading.h"
#include "trading/engine/CTradeEngine.h"
#include "views/Alarm.h"
#include "pages/MultiViewMain.h"
#include "pages/PageMngr.h"
#include "support/Screenshot.h"

#include <unistd.h>

#include <filesystem>

namespace {

// A pixel of control c at (x, y) in the frame's saved picture.
class FramePicture {
public:
    FramePicture(const std::string& png, const TForm* frame) : frame_(frame)
    {
        bmp_ = LoadBitmapFile(png.c_str());
        dc_ = CreateCompatibleDC(nullptr);
        old_ = SelectObject(dc_, bmp_);
    }
    ~FramePicture()
    {
        SelectObject(dc_, old_);
        DeleteDC(dc_);
        DeleteObject(bmp_);
    }
    COLORREF At(const TControl* c, int x, int y) const
    {
        const POINT at = c->ClientToScreen(POINT{x, y}), origin = frame_->ClientToScreen(POINT{0, 0});
        return GetPixel(dc_, at.x - origin.x, at.y - origin.y);
    }

private:
    const TForm* frame_;
    HBITMAP bmp_;
    HDC dc_;
    HGDIOBJ old_;
};

class MainFrameTest : public FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        CopyShipped({"ktindexs.dat"});
        steps.clear();
        FrameCreationObserver = [this](const char* step) { steps.push_back(step); };
    }

    void TearDown() override
    {
        FrameCreationObserver = nullptr;
        FrameFixture::TearDown();
    }

    std::vector<std::string> steps;
};

TEST_F(MainFrameTest, LoginOpensTheSkinnedFrameWithMenuBarToolBarStatusBarAndFirstPage)
{
    StartServer();
    WriteServers({{"Sim", server->Port(), 0}});
    CreateFrame();

    // The creation steps in their order, through to the end.
    const std::vector<std::string> expected{"calculator", "indicators", "pages",    "tradepanel", "socketwindow",
                                            "login",      "blocks",     "realtime", "menubar",    "messenger",
                                            "done"};
    EXPECT_EQ(steps, expected);
    ASSERT_NE(frame->Page(), nullptr);
    ASSERT_NE(g_pNormalClnt, nullptr);
    EXPECT_NE(g_pRealDataClnt, nullptr);
    EXPECT_EQ(frame->supervisor.reLoginCountdown, 12);
    EXPECT_TRUE(frame->Timer1->Enabled());
    EXPECT_TRUE(boxes.empty()) << boxes[0].text;

    // The panels' last repaints after the maximize.
    GuiPump([&] {
        RECT r{}, work{};
        GetWindowRect(frame->Handle(), &r);
        SystemParametersInfo(SPI_GETWORKAREA, 0, &work, 0);
        return IsZoomed(frame->Handle()) && r.right - r.left >= work.right - work.left &&
               r.bottom - r.top >= work.bottom - work.top && Repainted(frame->Handle());
    }, 10000);
    const std::string shot = SaveScreenshot(frame->Handle(), "main-frame");
    ASSERT_FALSE(shot.empty());

    // The skin of the default layout (1: tool bar on top, page bar at the left).
    EXPECT_EQ(CurSkinLayout, 1);
    EXPECT_EQ(CurSkin, 1);
    const FramePicture picture(shot, frame);
    // Menu bar: the skin's left image at its left edge.
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, frame->MenuBar().leftImage);
    const COLORREF logoPixel = GetPixel(mem, 2, 12);
    SelectObject(mem, old);
    DeleteDC(mem);
    EXPECT_EQ(picture.At(frame->Panel9, 2, 12), logoPixel);
    EXPECT_EQ(frame->Panel9->Height(), 26);
    // Tool bar: a row on top whose blend starts at the skin's top colour.
    EXPECT_EQ(frame->ToolBar1->Align(), alTop);
    EXPECT_FALSE(frame->ToolButton2->Visible());
    EXPECT_EQ(picture.At(frame->ToolBar1, frame->ToolBar1->Width() - 3, 0), frame->toolBarTop);
    // Page bar: a 26-pixel column at the left.
    EXPECT_EQ(frame->PagePanel->Align(), alLeft);
    EXPECT_EQ(frame->PagePanel->Width(), 26);
    // Status bar: its own background at the bottom, the left end image first.
    EXPECT_TRUE(frame->StatusBar->Visible());
    EXPECT_NE(frame->StatusBackground(), nullptr);
    for (const TControl* panel : {static_cast<TControl*>(frame->Panel2), static_cast<TControl*>(frame->Panel6)})
        EXPECT_NE(picture.At(panel, 5, 10), RGB(255, 255, 255));
    // The page fills the rest with its panes, the active one in the skin's border.
    const TMultiViewMain* page = frame->Page();
    EXPECT_GT(page->Panes.GetSize(), 0);
    EXPECT_EQ(page->Width(), frame->ClientWidth() - frame->PagePanel->Width());

    // Another skin chosen while the frame is up: the bars repaint in it at once,
    // the filler left of the page buttons too.
    CurSkinLayout = 0;
    frame->ArrangeToolBar();
    frame->LoadSkin();
    GuiPump([&] { return Repainted(frame->Handle()); }, 10000);
    ValidateRect(frame->PageLeftPanel->Handle(), nullptr);
    CurSkin = 0;
    frame->ArrangeToolBar();
    frame->LoadSkin();
    RECT stale{};
    EXPECT_TRUE(GetUpdateRect(frame->PageLeftPanel->Handle(), &stale, FALSE)) << "the filler is painted again";
    GuiPump([&] { return Repainted(frame->Handle()); }, 10000);
    const FramePicture dark(SaveScreenshot(frame->Handle(), "main-frame-dark-skin"), frame);
    EXPECT_EQ(frame->ToolBar1->Align(), alLeft);
    EXPECT_EQ(frame->PagePanel->Align(), alTop);
    EXPECT_EQ(dark.At(frame->PageLeftPanel, 3, 3), frame->toolBarTop);
    CurSkinLayout = 1;
    CurSkin = 1;
}

TEST_F(MainFrameTest, ClosingAsksTheExitQuestionAndWritesTheSettingsAndTheLastPage)
{
    StartServer();
    WriteServers({{"Sim", server->Port(), 0}});
    CreateFrame();
    ASSERT_NE(frame->Page(), nullptr);
    frame->Page()->PagePath = "..\\user\\ktpage3.ppg";
    // The last page is replaced, never cut and rewritten in place: a second
    // name of the old file keeps the old record.
    const std::string oldRecord = std::string("..\\cfg\\ktpage0.ppg") + std::string(260 - 18, '\0');
    dir.Write("user/LP3.DAT", oldRecord);
    ASSERT_EQ(link(dir.Path("user/LP3.DAT").c_str(), dir.Path("user/LP3.old").c_str()), 0);

    // No: the frame stays.
    boxAnswer = IDNO;
    frame->Close();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u8"退出金融投资分析系统？  "_gbk);
    EXPECT_EQ(boxes[0].type & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
    EXPECT_EQ(boxes[0].type & MB_DEFMASK, static_cast<UINT>(MB_DEFBUTTON2));
    EXPECT_TRUE(frame->Visible());
    EXPECT_NE(g_pNormalClnt, nullptr);

    frame->LineBtnClick(nullptr);  // the drawing-tool palette is open
    ASSERT_NE(LineToolBox, nullptr);
    // An open trade log notes the end of the real-time link.
    ASSERT_TRUE(FrameTradeEngine()->OpenTradeLog("8001", "20261211"));
    FrameTradeEngine()->tradingReady = true;
    boxAnswer = IDYES;
    frame->Close();
    // Quotes still queued after the library was finalized fire no automatic order.
    EXPECT_FALSE(FrameTradeEngine()->tradingReady);
    const std::string log = dir.Read("user/8001/tradelog/20261211.phl");
    EXPECT_NE(log.find("3072\t1|0|"), std::string::npos) << log;
    EXPECT_FALSE(frame->Visible());
    EXPECT_EQ(LineToolBox, nullptr);
    EXPECT_EQ(g_pNormalClnt, nullptr);
    EXPECT_EQ(g_pRealDataClnt, nullptr);
    EXPECT_EQ(frame->Page(), nullptr);
    const std::string lastPage = dir.Read("user/LP3.DAT");
    ASSERT_EQ(lastPage.size(), 260u);
    EXPECT_STREQ(lastPage.c_str(), "..\\user\\ktpage3.ppg");
    EXPECT_EQ(dir.Read("user/LP3.old"), oldRecord);
    char pos[64] = {};
    GetPrivateProfileString("Parameter", "WndPos", "", pos, sizeof pos, (UserFolder + "Setting.ini").c_str());
    EXPECT_EQ(pos[0], '2') << pos;  // maximized
}

// A frame deleted without its close still stops the alarm engine it made: its sound thread
// would otherwise run on into the program's exit.
TEST_F(MainFrameTest, AFrameDestroyedWithoutItsCloseStopsItsAlarmEngine)
{
    StartServer();
    WriteServers({{"Sim", server->Port(), 0}});
    CreateFrame();
    ASSERT_NE(Alarm, nullptr) << "the frame makes the alarm engine";
    delete frame;
    frame = nullptr;
    EXPECT_EQ(Alarm, nullptr);
}

TEST_F(MainFrameTest, TheDefaultPageAsksToSaveAndAnEmptyPaneKeepsTheFrameOpen)
{
    StartServer();
    WriteServers({{"Sim", server->Port(), 0}});
    CreateFrame();
    TMultiViewMain* page = frame->Page();
    ASSERT_NE(page, nullptr);
    ASSERT_GT(page->Panes.GetSize(), 0);
    int namesAsked = 0;
    TMultiViewMain::PageManagerHook = [&](TPageMngr&) {
        ++namesAsked;
        return static_cast<int>(mrCancel);  // no name given
    };
    auto setKinds = [page](bool lastEmpty) {
        for (int i = 0; i < page->Panes.GetSize(); ++i)
            page->Panes.GetAt(i)->Attr.ViewKind = lastEmpty && i == page->Panes.GetSize() - 1 ? VIEW_EMPTY : 0x2001;
    };
    const struct {
        const char* path;
        bool lastEmpty;
        int answer;
        size_t boxes;
        int namesAsked;
    } cases[] = {
        {"Default", false, IDCANCEL, 1, 0},
        {"..\\CFG\\default.PPG", true, IDYES, 2, 0},  // the empty pane is named first
        {"", false, IDYES, 1, 1},  // no name given: nothing saved, the frame stays
    };
    for (const auto& c : cases) {
        boxes.clear();
        namesAsked = 0;
        page->PagePath = c.path;
        setKinds(c.lastEmpty);
        boxAnswer = c.answer;
        bool canClose = true;
        frame->FormCloseQuery(frame, canClose);
        EXPECT_FALSE(canClose) << c.path;
        ASSERT_EQ(boxes.size(), c.boxes) << c.path;
        EXPECT_EQ(boxes[0].text, u8"对默认页面所作的修改不会被保存，是否另存当前页面？  "_gbk);
        EXPECT_EQ(boxes[0].type & MB_DEFMASK, static_cast<UINT>(MB_DEFBUTTON3));
        if (c.boxes == 2) {
            EXPECT_EQ(boxes[1].text, u8"请先指定空白窗口的内容。  "_gbk);
        }
        EXPECT_EQ(namesAsked, c.namesAsked) << c.path;
    }
    TMultiViewMain::PageManagerHook = nullptr;
    boxes.clear();
    boxAnswer = IDNO;
    bool canClose = false;
    frame->FormCloseQuery(frame, canClose);
    EXPECT_TRUE(canClose);
}

TEST_F(MainFrameTest, ACancelledLoginClosesWithoutAskingAndMakesNoPage)
{
    StartServer();
    WriteServers({{"Sim", server->Port(), 0}});
    CreateFrame(true);
    EXPECT_EQ(steps.back(), "login");
    EXPECT_TRUE(frame->closeWithoutAsking);
    EXPECT_EQ(frame->Page(), nullptr);
    // The posted WM_CLOSE has run: no question was asked.
    EXPECT_FALSE(frame->Visible());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(MainFrameTest, MarketTablesThatFailToLoadEndTheLogin)
{
    // The descriptors download whole, but the first market names a folder
    // outside the data root: the market tables cannot be built from them.
    StartServer();
    std::string answer = market.DescriptorAnswer();
    std::memcpy(&answer[10 + offsetof(MarketInfoRecord, folder)], "..", 3);
    server->SetHandler(60, [answer](sim::Session& s, const sim::Frame&) {
        std::vector<std::string> parts;
        for (size_t at = 0; at < answer.size(); at += sim::kMaxPayload)
            parts.push_back(answer.substr(at, sim::kMaxPayload));
        s.AnswerParts(60, parts);
    });
    WriteServers({{"Sim", server->Port(), 0}});
    // Log in once; when the dialog has told of the failure, the user gives up.
    TTimer typist(nullptr);
    typist.SetInterval(10);
    bool typed = false;
    typist.OnTimer = [&](TObject*) {
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (auto* d = dynamic_cast<TClientRight*>(Screen->Forms(i)); d && d->Visible()) {
                if (!typed) {
                    typed = true;
                    d->Edit1->SetText("alice");
                    d->Edit2->SetText("pw1");
                    d->LoginClick(nullptr);
                } else if (!boxes.empty()) {
                    d->SetModalResult(mrCancel);
                }
            }
    };
    frame = new TMFrame(nullptr);
    frame->DoCreate();
    typist.SetEnabled(false);
    frame->Show();
    GuiPump([&] { return !frame->Visible() && !g_pNormalClnt && !g_pRealDataClnt; }, 5000);
    EXPECT_EQ(MarketDataStatus, -1);
    EXPECT_EQ(steps.back(), "login");
    EXPECT_TRUE(frame->closeWithoutAsking);
    EXPECT_EQ(frame->Page(), nullptr);
    EXPECT_FALSE(frame->Visible());
    EXPECT_EQ(g_pNormalClnt, nullptr);
    EXPECT_EQ(g_pRealDataClnt, nullptr);
    EXPECT_FALSE(boxes.empty()) << "the dialog told of the failure";
}

TEST_F(MainFrameTest, AFailedRealTimeLoginShowsItsBoxAndTheProgramGoesOn)
{
    StartServer();
    WriteServers({{"Sim", server->Port(), 0}});
    WritePrivateProfileString("Server", "Port2", std::to_string(DeadPort()).c_str(), kSharedServerIni);
    // The frame's key routing is in place before the real-time login, whose
    // box may take keys.
    bool routed = false;
    Application->OnMessage = nullptr;
    FrameCreationObserver = [&](const char* step) {
        steps.push_back(step);
        if (std::string(step) == "realtime")
            routed = static_cast<bool>(Application->OnMessage);
    };
    CreateFrame();
    EXPECT_TRUE(routed);
    ASSERT_GE(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u8"连接服务器失败，无法取得即时数据。  "_gbk);
    EXPECT_EQ(boxes[0].caption, u8"网络错误"_gbk);
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_ICONERROR | MB_TOPMOST));
    EXPECT_EQ(g_pRealDataClnt, nullptr);
    EXPECT_EQ(frame->supervisor.reLoginCountdown, -1);
    EXPECT_EQ(steps.back(), "done");
    EXPECT_NE(frame->Page(), nullptr);
}

TEST_F(MainFrameTest, TheSavedWindowPlaceIsRestoredOnlyWhenItWasNormalOnScreenAndLargeEnough)
{
    StartServer();
    WriteServers({{"Sim", server->Port(), 0}});
    const struct {
        const char* wndPos;
        bool restored;
    } cases[] = {
        {"0,100,100,800,600", true},
        {"2,100,100,800,600", false},  // maximized at shutdown
        {"1,100,100,800,600", false},  // full screen at shutdown
        {"0,100,100,200,600", false},  // too narrow
        {"0,-9000,-9000,800,600", false},  // on no monitor
        {"0,100,100", false},
    };
    for (const auto& c : cases) {
        WritePrivateProfileString("Parameter", "WndPos", c.wndPos, (UserFolder + "Setting.ini").c_str());
        ConfigureMgr::Instance()->ClearCaches();
        CreateFrame();
        EXPECT_EQ(!IsZoomed(frame->Handle()), c.restored) << c.wndPos;
        if (c.restored) {
            EXPECT_EQ(frame->Left(), 100);
            EXPECT_EQ(frame->Width(), 800) << c.wndPos;
        }
        frame->closeWithoutAsking = true;
        frame->Close();
        delete frame;
        frame = nullptr;
    }
}

TEST_F(MainFrameTest, TheUsersWebPageOpensOnlyAsAWebAddressAndNeverRuns)
{
    StartServer();
    WriteServers({{"Sim", server->Port(), 0}});
    std::vector<std::string> opened;
    SetShellOpenHook([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    const struct {
        const char* userWeb;
        size_t opened;
        bool box;
    } cases[] = {{"http://127.0.0.1/welcome", 1, false}, {"/usr/bin/xterm -e sh", 0, true}, {"", 0, false}};
    for (const auto& c : cases) {
        opened.clear();
        boxes.clear();
        WritePrivateProfileString("UserInfo", "UserWeb", c.userWeb, "..\\cfg\\usersetting.ini");
        CreateFrame();
        EXPECT_EQ(opened.size(), c.opened) << c.userWeb;
        const bool box = !boxes.empty() && boxes.back().text == u8"无法启动浏览器。  "_gbk;
        EXPECT_EQ(box, c.box) << c.userWeb;
        if (box) {
            EXPECT_EQ(boxes.back().type, static_cast<UINT>(MB_ICONERROR | MB_TOPMOST));
        }
        frame->closeWithoutAsking = true;
        frame->Close();
        delete frame;
        frame = nullptr;
    }
    SetShellOpenHook(nullptr);
}

}  // namespace
