#include "charts/base/QuickOverlayMenu.h"

#include "formula/OverlappedStock.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "platform/Text.h"
#include "platform/VclMenus.h"

namespace {

// Appends the instruments of a market's group; stops at the key table's end.
int AddMarketInstrumentsToMenu(uint16_t marketId, int group, int position, HMENU menu, STKPTR* keys,
                         const COverlappedStock* chain)
{
    const uint8_t m = FindMarketIndex(int16_t(marketId));
    if (m == 255 || !Markets[m])
        return position;
    for (int i = 0; i < Markets[m]->count && position < kQuickOverlaySlots; ++i) {
        const NameTableEntry& e = Markets[m]->names[i];
        if (e.group != group)
            continue;
        const STKPTR p(e);
        AppendMenu(menu, MF_STRING | (IsOverlaid(chain, p) ? UINT(MF_CHECKED) : 0), UINT_PTR(position + 1), e.name);
        keys[position++] = p;
    }
    return position;
}

} // namespace

bool IsOverlaid(const COverlappedStock* chain, STKPTR p)
{
    for (; chain; chain = chain->next)
        if (chain->stock.market == p.market && chain->stock.index == p.index)
            return true;
    return false;
}

int FillQuickOverlayMenu(HMENU menu, STKPTR shown, const COverlappedStock* overlays,
                         STKPTR (&keys)[kQuickOverlaySlots])
{
    int position = 0;
    // The index lives in the market with id 1000, wherever that market sits in the table.
    const uint8_t sh = FindMarketIndex(1000);
    const NameTableEntry* reference = sh == 255 ? nullptr : FindCodeInMarket("000300", sh);
    const TMarketData* own = shown.market < MarketCount ? Markets[shown.market] : nullptr;
    const bool isReference = reference && shown.market == sh && shown.index == reference->index;
    const bool indexFutures = own && shown.group == 0 && (own->marketId == 2300 || own->marketId == 21004);
    if (isReference || indexFutures) {
        if (reference) {
            const STKPTR p(*reference);
            AppendMenu(menu, MF_STRING | (IsOverlaid(overlays, p) ? UINT(MF_CHECKED) : 0), 1, reference->name);
            keys[position++] = p;
        }
        position = AddMarketInstrumentsToMenu(21004, 0, position, menu, keys, overlays);
        position = AddMarketInstrumentsToMenu(2300, 0, position, menu, keys, overlays);
        AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    } else {
        for (const COverlappedStock* o = overlays; o && position < kQuickOverlaySlots; o = o->next) {
            const NameTableEntry* e = GetCodeRecord(o->stock);
            AppendMenu(menu, MF_STRING | MF_CHECKED, UINT_PTR(position + 1), e ? e->name : o->code);
            keys[position++] = o->stock;
        }
        if (position > 0)
            AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    }
    AppendMenu(menu, MF_STRING, kQuickOverlayChoose, GbkLiteral(u8"选择商品 (&S)").c_str());
    AppendMenu(menu, MF_STRING | (overlays ? 0 : UINT(MF_GRAYED)), kQuickOverlayCancel,
               GbkLiteral(u8"取消叠加 (&C)").c_str());
    return position;
}
