/*
 * Turns trading records into GBK cell texts and chooses cell colours by reading those finished
 * texts back, without touching a control. The column tables fix the order in which a position row
 * is filled. The colour functions compare the leading characters of a cell, so a change of wording
 * needs the same change in the colour tests. Price cells are filled only for a known contract, and
 * profit cells need a mark price as well.
 */
#include "tradingui/lists/ListTexts.h"

#include "marketdata/MarketLookup.h"
#include "platform/Ini.h"
#include "platform/Text.h"
#include "trading/engine/CTradeEngine.h"
#include "trading/events/EventTexts.h"
#include "trading/records/RecordTexts.h"
#include "trading/records/StopOrder.h"
#include "trading/records/TradeLists.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Six-character codes fit whole: the installed CJK face draws Latin letters
// wider than the 50 pixels that were planned for them.
constexpr int kCodeWidth = 64;
// An average price runs to three decimals: "72013.333" fits whole.
constexpr int kAverageWidth = 76;
constexpr COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 127, 0), kBlack = RGB(0, 0, 0),
                   kPurple = RGB(210, 0, 210), kBlue = RGB(0, 0, 255), kLightGreen = RGB(0, 255, 0);

// Both sides must be GBK, so the literal is converted before the comparison. Position 0 makes
// rfind test the start alone instead of searching the whole text.
bool StartsWith(const std::string& text, const char8_t* utf8)
{
    return text.rfind(GbkLiteral(utf8), 0) == 0;
}

// The offset texts are told apart by their first two characters, all four
// for "转今优先".
COLORREF OffsetColor(const std::string& text)
{
    if (text == GbkLiteral(u8"转今优先"))
        return kBlue;
    // Two Chinese characters take four bytes in GBK, so "转今优先" has the head "转今"; that is why the
    // full text is tested above. A shorter text simply gives a shorter head.
    const std::string head = text.substr(0, 4);
    if (head == GbkLiteral(u8"订立"))
        return kBlack;
    if (head == GbkLiteral(u8"转让"))
        return kPurple;
    if (head == GbkLiteral(u8"转昨"))
        return kLightGreen;
    // "转今" ends here, and so does an empty or unknown offset text.
    return kRed;
}

} // namespace

const std::vector<ListColumnDef>& OrderColumns()
{
    // The entries stand in the order of OrderColumn. Those of width 0 keep their place so that the
    // later indexes still match the enum.
    static const std::vector<ListColumnDef> columns = {
        {u8"委托时间", 61}, {u8"商品", kCodeWidth}, {u8"买卖", 37}, {u8"订转", 60},   {u8"委托价格", 60}, {u8"委手", 42}, {u8"成手", 42},
        {u8"成交均价", 0},  {u8"状态", 120}, {u8"撤单时间", 0}, {u8"备注", 97}, {u8"投保", 37},     {u8"委托号", 72}};
    return columns;
}

const std::vector<ListColumnDef>& TradeColumns()
{
    // Side and offset sit at the same indexes as in the order list, 2 and 3.
    static const std::vector<ListColumnDef> columns = {{u8"成交时间", 61}, {u8"商品", kCodeWidth}, {u8"买卖", 37}, {u8"订转", 60},
                                                        {u8"成交价格", 60}, {u8"手数", 42}, {u8"投保", 37}, {u8"委托号", 72}};
    return columns;
}

const std::vector<ListColumnDef>& PositionColumns()
{
    // The order is that of PositionListColumn and of the texts in PositionRowTexts; the three must
    // change together.
    static const std::vector<ListColumnDef> columns = {
        {u8"商品", kCodeWidth}, {u8"方向", 37},     {u8"属性", 37},     {u8"持仓", 50},      {u8"可用", 42},      {u8"订立均价", kAverageWidth},
        {u8"持仓均价", 0},  {u8"浮动盈亏", 90}, {u8"持仓盈亏", 0},  {u8"止损/数量", 84}, {u8"止盈/数量", 84}, {u8"投保", 37}};
    return columns;
}

PanelRow PositionRowTexts(const InvestorPosition_Lite& p, int index, double taxRate)
{
    PanelRow row;
    row.data = index;
    // The full-width space sets the two sides apart in the cell. PositionCellColor relies on it
    // only in that a long text still starts with "买".
    const char8_t* side = p.Direction == '2' ? u8"买　" : p.Direction == '3' ? u8"　卖" : u8"";
    const char8_t* part = p.Part == 0 ? u8"-" : p.Part == 2 ? u8"今仓" : u8"昨仓";
    std::string open, average, floating, held;
    const CContractInfo* k = FindContract(p.Code);
    // A row with an unknown contract, no volume or another direction is still built, with its
    // price and profit cells empty.
    if (k && p.Volume >= 1 && IsPositionSide(p.Direction)) {
        open = PriceTextOf(p.OpenAvgPrice, p.Code);
        average = p.PositionAvgPrice != 0 ? PriceTextOf(p.PositionAvgPrice, p.Code) : std::string();
        // A mark price of 0 counts as no price: the profits stay blank instead of being worked out
        // against zero.
        if (const double price = InstrumentMarkPrice(p.Stock); price != 0) {
            double f = 0, h = 0;
            PositionProfits(p, price, k->VolumeMultiple, taxRate, f, h);
            floating = MoneyText(f);
            held = p.PositionAvgPrice != 0 ? MoneyText(h) : std::string();
        }
    }
    // The code may fill its array without a terminator, hence strnlen. With Volume 5 and
    // FrozenVolume 2 the two volume cells read 5 and 3.
    row.texts = {std::string(p.Code, strnlen(p.Code, sizeof p.Code)),
                 GbkLiteral(side),
                 GbkLiteral(part),
                 std::to_string(p.Volume),
                 std::to_string(p.Volume - p.FrozenVolume),
                 open,
                 average,
                 floating,
                 held,
                 "",
                 "",
                 HedgeFlagName(p.HedgeFlag)};
    return row;
}

std::string StopCellText(double price, int volume, STKPTR instrument)
{
    if (volume == 0)
        return {};
    // Two decimals serve when the instrument has no name-table entry. With an entry of 1 decimal,
    // price 3512.5 and volume 3 give "3512.5/3".
    int decimals = 2;
    if (instrument.IsValid())
        if (const NameTableEntry* entry = GetCodeRecord(instrument))
            decimals = std::min<int>(entry->decimals, 8);
    char text[64];
    std::snprintf(text, sizeof text, "%.*f/%i", decimals, price, volume);
    return text;
}

COLORREF OrderCellColor(int column, const std::string& text)
{
    // Any side text that does not start with "买" is green, an empty one included.
    if (column == kOrderSide)
        return StartsWith(text, u8"买") ? kRed : kGreen;
    if (column == kOrderOffset)
        return OffsetColor(text);
    return kPanelDefaultColor;
}

COLORREF PositionCellColor(int column, const std::string& text)
{
    switch (column) {
    case kPosSide: return StartsWith(text, u8"买") ? kRed : kGreen;
    case kPosPart: return StartsWith(text, u8"昨") ? kPurple : StartsWith(text, u8"今") ? kBlue : kBlack;
    case kPosFloat:
    // Only a leading minus sign makes a profit green; zero and gains are red.
    case kPosProfit: return !text.empty() && text[0] == '-' ? kGreen : kRed;
    default: return kPanelDefaultColor;
    }
}

// Either of the two numbers is enough.
bool OrderHasNumber(const CKestOrderField& o) { return o.OrderNumber[0] != '\0' || o.OrderRef[0] != '\0'; }

// Positions use '2' for long and '3' for short, while orders use '0' and '1' for their direction.
bool IsPositionSide(char direction) { return direction == '2' || direction == '3'; }
