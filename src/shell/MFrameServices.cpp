#include "shell/MFrameServices.h"

#include "client/ServerLinks.h"

#include "controls/EMenuBar.h"
#include "formula/KtIndexManager.h"
#include "pages/PageCatalogue.h"
#include "shell/MFrame.h"
#include "tradingui/FrameTradePanel.h"
#include "views/ViewDialogs.h"
#include "views/SelStockDlg.h"
#include "charts/lines/LineToolBox.h"
#include "shell/FrameBars.h"
#include "shell/SetNewsUrlForm.h"
#include "controls/FormLayout.h"
#include "pages/ViewAttr.h"

HWND TMFrameServices::FrameWindow() { return frame_->Handle(); }

void TMFrameServices::ShowToolGroup(int group, bool show) { frame_->ShowToolGroup(show, group); }

bool TMFrameServices::AutoSavePages() { return frame_->N17->Checked(); }

void TMFrameServices::BuildCustomBlockMenu() { frame_->BuildCustomBlockMenu(); }

bool TMFrameServices::PickInstrument(HWND owner, STKPTR& chosen, int blockId)
{
    return ::PickInstrument(owner, chosen, blockId);
}

STKPTR TMFrameServices::PickInstrument(HWND owner, STKPTR current, bool* relative)
{
    return PickOverlayInstrument(owner, current, relative);
}

bool TMFrameServices::PickPair(HWND owner, STKPTR current, STKPTR& second, int& pairType, int& priceItem)
{
    return PickArbitragePair(owner, current, second, pairType, priceItem);
}

std::string TMFrameServices::SkinIniPath() { return SkinFile("skin.ini"); }

int TMFrameServices::IndicatorKind(const char* name) { return GetKtIndexManager().PlacementOf(name); }

void TMFrameServices::RebuildPageMenus(const char* path)
{
    const int i = path ? FindPageByPath(path) : -1;
    frame_->BuildPageMenus(i >= 0 ? i + 1 : -1);
}

void TMFrameServices::ShowDrawingTools(bool klineActive)
{
    frame_->MenuItem128->Visible = klineActive;
    if (!frame_->lineToolBox)
        return;
    if (klineActive && frame_->LineBtn->Down())
        frame_->lineToolBox->Show();
    else
        frame_->lineToolBox->Hide();
}

void TMFrameServices::ReleasePeriodTools()
{
    for (TFrameToolButton* b : {frame_->CycleReport, frame_->CycleTrend})
        b->SetDown(false);
    for (TFrameToolButton* b : frame_->CycleButtons)
        b->SetDown(false);
    for (TMenuItem* item : frame_->CycleItems)
        if (item)
            item->SetChecked(false);
}

void TMFrameServices::PressPeriodTool(int cycle)
{
    if (cycle < 0 || cycle >= 15)
        return;
    frame_->CycleButtons[cycle]->SetDown(true);
    if (TMenuItem* item = frame_->CycleItems[cycle])
        item->SetChecked(true);
}

void TMFrameServices::PressViewTool(int kind)
{
    ReleasePeriodTools();
    if (kind == 0x2001)
        frame_->CycleReport->SetDown(true);
    else if (kind == VIEW_TREND)
        frame_->CycleTrend->SetDown(true);
}

void TMFrameServices::ClickLineTool() { frame_->LineBtnClick(frame_->LineBtn); }

void TMFrameServices::CheckAxisMode(int mode)
{
    if (mode >= 0 && mode < 3 && frame_->chartMenus.AxisItems[mode])
        frame_->chartMenus.AxisItems[mode]->SetChecked(true);
}

// The link of the moment: the re-login swaps it.
TNormalClnt* TMFrameServices::RequestLink() { return g_pNormalClnt; }

bool TMFrameServices::TrendChartFirst() { return frame_->MenuItem94->Checked(); }

bool TMFrameServices::ReportGridding() { return frame_->N51->Checked(); }

void TMFrameServices::BlockSettings() { frame_->MenuItem144Click(nullptr); }

bool TMFrameServices::AskWebUrl(std::string& url)
{
    TTSetNewsUrlForm dialog(frame_);
    if (RunModal(dialog, true) != mrOk)
        return false;
    url = dialog.url;
    return true;
}

int TMFrameServices::ChooseUserBlock(HWND) { return PickBlock(frame_, 5, 5); }

void TMFrameServices::UncheckLinkMenu() { frame_->N11->SetChecked(false); }

void TMFrameServices::ShowNewsItem(const char* title) { frame_->ShowNewsItem(title); }
void TMFrameServices::SelectOrderInstrument(STKPTR instrument, int source)
{
    if (FrameTradePanel* panel = g_FrameTradePanel)
        panel->SelectOrderInstrument(instrument, source != 0);
}

void TMFrameServices::SelectOrderPrice(STKPTR instrument, double price, int flag)
{
    if (FrameTradePanel* panel = g_FrameTradePanel)
        panel->SelectOrderPrice(instrument, price, uint8_t(flag));
}

void TMFrameServices::ClickEnabledOrderButton()
{
    if (FrameTradePanel* panel = g_FrameTradePanel)
        panel->ClickEnabledOrderButton();
}
