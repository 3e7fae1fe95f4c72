// Where the main frame opens the display options dialog, and how the settings
// the dialog stores at once reach the open panes.
#include "shell/MFrame.h"

#include "charts/kline/TechForm.h"
#include "charts/trend/RendForm.h"
#include "controls/EMenuBar.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/UserMessages.h"
#include "pages/MultiViewMain.h"
#include "shell/MFrameServices.h"
#include "shell/QuoteOptionDlg.h"
#include "views/Report.h"

namespace {

constexpr int kDefUi = 6;

}  // namespace

void TMFrame::O2Click(TObject*)
{
    // Anything but OK ends here, so nothing below runs after a cancelled dialog.
    if (RunQuoteOptionDlg(NoInstrument(), qopInterface, true, 0) != mrOk)
        return;
    // SendMessage returns after the receiving window has handled the message, so that handling is
    // finished before the layout and skin are compared below.
    SendMessage(Handle(), WM_FRAME_SETTINGS_CHANGED, 0, 0);
    const int layout = ConfigureMgr::Instance()->GetInt(kDefUi, "UI", "Layout", 1);
    const int skin = ConfigureMgr::Instance()->GetInt(kDefUi, "UI", "Skin", 1);
    // The toolbar and skin are rebuilt when either value differs from the one the frame holds.
    // Both members are set first, so the new values are in place when the two calls run.
    if (layout != CurSkinLayout || skin != CurSkin) {
        CurSkinLayout = layout;
        CurSkin = skin;
        ArrangeToolBar();
        LoadSkin();
    }
    ReloadStatusBar();
}

void TMFrame::RefreshChartInfoPages()
{
    ForEachPane([](TMultiViewChild* pane) {
        const int kind = pane->Attr.ViewKind;
        // No RDW_UPDATENOW is given, so the pane and its child windows are marked dirty and paint
        // when their next WM_PAINT arrives.
        if (kind == VIEW_TREND || kind == VIEW_KLINE)
            RedrawWindow(pane->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
    });
}

void TMFrame::ReapplyTableSettings()
{
    ForEachPane([](TMultiViewChild* pane) {
        const int kind = pane->Attr.ViewKind;
        if (kind == VIEW_REPORT || kind == 0x2006)
            pane->ApplySettings();
    });
}

void TMFrame::ApplyChartWidths(int what)
{
    // The value 3 selects the K-line charts and any other value the trend charts. With 3,
    // ZoomLevel is read (16 if unset) and goes to TTechForm panes; otherwise TickZoomLevel (3 if
    // unset) goes to TRendForm panes.
    const bool kline = what == 3;
    const int level = ConfigureMgr::Instance()->GetInt(5, "Parameter", kline ? "ZoomLevel" : "TickZoomLevel",
                                                       kline ? 16 : 3);
    ForEachPane([&](TMultiViewChild* pane) {
        if (auto* chart = dynamic_cast<TTechForm*>(pane); chart && kline)
            chart->SetZoomLevel(static_cast<uint32_t>(level));
        if (auto* trend = dynamic_cast<TRendForm*>(pane); trend && !kline)
            trend->SetTickZoomLevel(level);
    });
}

bool TMFrameServices::QuoteOptions(HWND, STKPTR instrument)
{
    return RunQuoteOptionDlg(instrument, qopQuote, false, VIEW_REPORT) == mrOk;
}

bool TMFrameServices::ShowDisplayOptions(HWND, STKPTR instrument, int viewKind)
{
    return RunQuoteOptionDlg(instrument, qopChart, false, viewKind) == mrOk;
}
