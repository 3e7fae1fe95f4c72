// The overlay menu under a chart's overlay link, shared by the K-line and
// trend views: an index future or the CSI 300 index offers the index and
// every index future; any other instrument lists what is overlaid now.
#pragma once

#include "marketdata/MarketTypes.h"
#include "platform/WinTypes.h"

class COverlappedStock;

constexpr int kQuickOverlaySlots = 20;
constexpr UINT kQuickOverlayChoose = 1001, kQuickOverlayCancel = 1002;

bool IsOverlaid(const COverlappedStock* chain, STKPTR p);

// Fills `menu` for the instrument `shown`: entries 1..n are keys[0..n-1];
// then "选择商品" (kQuickOverlayChoose) and "取消叠加" (kQuickOverlayCancel),
// grey without overlays. Returns n.
int FillQuickOverlayMenu(HMENU menu, STKPTR shown, const COverlappedStock* overlays,
                         STKPTR (&keys)[kQuickOverlaySlots]);
