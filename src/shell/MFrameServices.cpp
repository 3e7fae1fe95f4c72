#include "shell/MFrameServices.h"

#include "controls/EMenuBar.h"
#include "pages/PageCatalogue.h"
#include "shell/MFrame.h"
#include "tradingui/FrameTradePanel.h"
#include "views/SelStockDlg.h"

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

void TMFrameServices::RebuildPageMenus(const char* path)
{
    const int i = path ? FindPageByPath(path) : -1;
    frame_->BuildPageMenus(i >= 0 ? i + 1 : -1);
}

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
