#include "shell/MFrame.h"
#include "shell/QuoteBoard.h"

#include "charts/lines/LineToolHost.h"
#include "foundation/EToolTip.h"
#include "views/MessageWindows.h"
#include "views/ViewServices.h"
#include "shell/FrameTrading.h"

#include "client/ReLoginThread.h"
#include "client/ResponseDispatch.h"
#include "client/NormalClnt.h"
#include "client/ServerLinks.h"
#include "marketdata/Blocks.h"
#include "marketdata/DataIO.h"
#include "shell/FrameBars.h"
#include "pages/MultiViewMain.h"

HWND MainFrameWindow = nullptr;
TMFrame* MFrame = nullptr;
bool FrameRestartRequested = false;
std::unique_ptr<TDataIO> g_DataIO;

TMFrame::TMFrame(TComponent* owner) : TForm(owner), MainMenu1(new TMainMenu(this)), menuBar_(MainMenu1)
{
    oldServices_ = SetFrameServices(&services_);
    BuildForm();
    ArrangeToolBar();
    LoadSkin();
    supervisor.DisarmReLogin();
    WireEvents();
    WireSupervision();
    BuildTestTools();
    UpdateHotkeyTexts();
    MainFrameWindow = Handle();
    // The window's first size query came before its procedure was ours: ask
    // again, so that the restored frame is placed before any saved position.
    sizeQueriesOurs_ = true;
    MINMAXINFO limits{};
    SendMessage(Handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
}

TMFrame::~TMFrame()
{
    boardDraw.Cancel();
    if (MainFrameWindow == Handle())
        MainFrameWindow = nullptr;
    if (MFrame == this)
        MFrame = nullptr;
    ForgetQuoteBoard(this);
    FrameRestartRequested = restart;
    StopReLogin();
    DeleteLinks();
    // Without its close, the alarm engine the frame made would keep its sound thread running into
    // the program's exit, past the statics it reads.
    InstallAlarmHooks(nullptr);
    DeleteAlarmEngine();
    delete page_;
    page_ = nullptr;
    delete blockGroup;  // a frame destroyed without its close
    blockGroup = nullptr;
    SetFrameServices(oldServices_);
    SetViewServices({});  // no pane of ours is left for a reply
    DeleteMessageWindows();
    if (GetLineToolHost() == lineToolHost.get())
        SetLineToolHost(nullptr);
    delete hintTip;
    hintTip = nullptr;
    DeleteFrameTradePanel();
    Panel7 = nullptr;
    menuBar_.Destroy();
    for (HBITMAP* bmp : {&toolBarImage, &statusBack_, &menuBar_.leftImage, &menuBar_.rightImage,
                         &menuBar_.minImage, &menuBar_.maxImage, &menuBar_.restoreImage, &menuBar_.closeImage})
        if (*bmp) {
            DeleteObject(*bmp);
            *bmp = nullptr;
        }
}

void TMFrame::WireEvents()
{
    OnCreate = Bind(this, &TMFrame::FormCreate);
    OnShow = Bind(this, &TMFrame::FormShow);
    OnResize = Bind(this, &TMFrame::FormResize);
    OnCloseQuery = [this](TObject* sender, bool& canClose) { FormCloseQuery(sender, canClose); };
    OnClose = [this](TObject* sender, TCloseAction& action) { FormClose(sender, action); };
    StatusBar->OnResize = Bind(this, &TMFrame::StatusBarResize);
    Panel9->OnResize = [this](TObject*) {
        if (menuBar_.m_hWnd)
            MoveWindow(menuBar_.m_hWnd, 0, 0, Panel9->Width(), Panel9->Height(), TRUE);
    };
}

HFONT TMFrame::MakeTitleFont()
{
    return CreateFont(16, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, "Tahoma");
}

void TMFrame::WndProc(TMessage& m)
{
    if (!HandleFrameMessage(m))
        TForm::WndProc(m);
}
