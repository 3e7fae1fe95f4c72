/*
 * Computes sizes, indices and hit codes for the panel's layout from plain numbers, without
 * touching a control or keeping state. SplitLists turns a stored ratio, in millionths of the
 * block, into two pane sizes, and RatioAfterDrag is its inverse after the splitter has moved. The
 * constants 3 and 2 for the gaps must therefore stay in step between the two.
 */
#include "tradingui/panel/PanelGeometry.h"

#include "platform/Win.h"
#include "tradingui/panel/PanelSettings.h"

#include <algorithm>

namespace {

constexpr int kOrderPaneMaxWidth = 287;
constexpr int kBorder = 3, kCaptionZone = 24;
constexpr int kPositionsMinWidth = 460, kZeroHeight = 86, kZeroWidth = 326;

} // namespace

int CanonicalIndex(int index, bool t, bool s)
{
    // With both entries absent, index 8 becomes 10. With only the bank entry absent, 8 becomes 9;
    // with only the statistics entry absent, 8 stays and 9 becomes 10.
    if (!t && !s)
        return index > 7 ? index + 2 : index;
    if (!t)
        return index > 7 ? index + 1 : index;
    if (!s)
        return index > 8 ? index + 1 : index;
    return index;
}

int OrderPaneWidth(int panelW, bool floating, int treeW, int cmdW, int collapseW)
{
    // A docked panel 1000 wide with tree 110, strip 24 and button 10 leaves 853, which is cut to
    // 287. A very narrow panel gives 0, not a negative width.
    const int w = panelW - cmdW - collapseW - (floating ? 6 : treeW + 3);
    return std::clamp(w, 0, kOrderPaneMaxWidth);
}

int OrderPaneHeight(int panelH, bool floating, int tabH, int splitterMin)
{
    const int hs = floating ? tabH + 27 : 0;
    return std::max(0, std::min(splitterMin, panelH - hs));
}

LRESULT FloatingHitTest(int width, int height, int x, int y)
{
    const bool left = x < kBorder, right = x >= width - kBorder;
    // The top and bottom edges are tested first, so that a corner gets its diagonal code and not
    // that of a side.
    if (y < kBorder)
        return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
    if (y >= height - kBorder)
        return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
    if (left)
        return HTLEFT;
    if (right)
        return HTRIGHT;
    return y < kCaptionZone ? HTCAPTION : HTCLIENT;
}

ListSplit SplitLists(bool sideBySide, int w, int h, int a, int b, int percent, int percentWidth)
{
    ListSplit s;
    s.secondShown = a != b && a >= 0 && a <= 3 && b >= 0 && b <= 3;
    if (!sideBySide) {
        // With h = 400 and percent = 500000 the second pane gets 400 - 200 - 3 = 197 and the first
        // 400 - 197 - 2 = 201; the 2 left over lie between them.
        s.second = h - int(percent * 1e-6 * h) - 3;
        if (s.second == 0)
            s.second = kZeroHeight;
        s.first = h - s.second - 2;
        return s;
    }
    s.first = w - int(percentWidth * 1e-6 * w) - 3;
    if (a == 0 && s.first <= kPositionsMinWidth)
        s.first = kPositionsMinWidth;
    if (a != 0 && s.first == 0)
        s.first = kZeroWidth;
    s.second = w - s.first - 2;
    if (b == 0 && s.second < kPositionsMinWidth)
        s.second = kPositionsMinWidth;
    return s;
}

int RatioAfterDrag(bool sideBySide, int paneSize, int blockSize)
{
    // An empty block cannot be divided by, so the ratio falls back to one half.
    if (blockSize <= 0)
        return sideBySide ? ClampSplitPercentWidth(500000) : ClampSplitPercent(500000);
    // The pane is sized as block - ratio * block - 3, so the ratio is the share of the rest.
    const long ratio = long((double(blockSize) - paneSize - 3) * 1e6 / blockSize);
    return sideBySide ? ClampSplitPercentWidth(ratio) : ClampSplitPercent(ratio);
}
