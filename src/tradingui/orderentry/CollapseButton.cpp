// The narrow "<" button beside the order-entry pane: folds the pane away and
// back, and draws an arrow head pointing where the pane will go.
#include "controls/XPListView.h"
#include "platform/Gdi.h"
#include "tradingui/lists/TTradeLists.h"
#include "tradingui/panel/TTradePanel.h"

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0), kGrey = RGB(128, 128, 128), kLight = RGB(192, 192, 192),
                   kPale = RGB(216, 216, 216);

// Column x offset, then the y offsets of each colour, for the left-pointing head.
struct ArrowColumn {
    int x;
    std::initializer_list<std::pair<int, COLORREF>> pixels;
};

const ArrowColumn kLeftArrow[] = {
    {-2, {{-1, kLight}, {0, kLight}}},
    {-1, {{-1, kBlack}, {0, kBlack}, {-2, kLight}, {1, kLight}}},
    {0, {{-2, kBlack}, {1, kBlack}, {-3, kLight}, {2, kLight}, {-1, kGrey}, {0, kGrey}}},
    {1, {{-3, kBlack}, {2, kBlack}, {-4, kLight}, {3, kLight}, {-2, kGrey}, {1, kGrey}}},
    {2, {{-4, kPale}, {3, kPale}, {-3, kGrey}, {2, kGrey}}},
};

} // namespace

void TTradePanel::XPButton48Click()
{
    settings_.HideTradePanel = !settings_.HideTradePanel;
    Layout();
    XPButton48->Invalidate();
    if (!settings_.HideTradePanel)
        return;
    // The pane just folded: the list of the page takes the focus.
    if (!tradeLists)
        return;
    TTradeLists& l = *tradeLists;
    TWinControl* list = page_ == kPanelTrading || page_ == kPanelPositions ? static_cast<TWinControl*>(l.XPListView3)
                        : page_ == kPanelOrders                            ? l.XPListView1
                        : page_ == kPanelTrades                            ? l.XPListView2
                                                                           : nullptr;
    if (list && list->CanFocus())
        list->SetFocus();
}

void TTradePanel::DrawCollapseArrow(HDC dc, const RECT& r) const
{
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    const int mirror = settings_.HideTradePanel ? -1 : 1; // right-pointing while folded
    for (const ArrowColumn& column : kLeftArrow)
        for (const auto& [y, colour] : column.pixels)
            SetPixel(dc, cx + mirror * column.x, cy + y, colour);
}
