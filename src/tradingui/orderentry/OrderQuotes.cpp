// What the entry shows of its instrument: the keyword prices, the proposed and
// closable volumes, the offset colours and the maximum-volume query.
#include "tradingui/orderentry/TOrderEntry.h"

#include "marketdata/MarketData.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "trading/engine/CTradeEngine.h"
#include "trading/library/TradeDll.h"
#include "trading/records/OrderStatus.h"
#include "trading/records/RecordTexts.h"
#include "trading/records/TradeLists.h"
#include "tradingui/panel/TTradePanel.h"

#include <algorithm>
#include <utility>
#include <cstring>
#include <strings.h>

namespace {

constexpr COLORREF kRed = 0x0000FF, kBlue = 0xFF0000;

// Text for an order button's hint: a caret and the price. The 1e-6 lifts a value that is stored
// just under a rounding half, so 1.005 prints as 1.01 with two decimals.
std::string Caret(double price, int decimals)
{
    return "^" + FormatPrice(price + 1e-6, decimals);
}

// v, or the default close lots when they are set and smaller.
int CapBelow(int v, const CContractInfo& c)
{
    // With 8 closable lots, a default of 5 gives 5, a default of 10 gives 8, and 0 means no
    // default and gives 8.
    return c.DefCloseVol != 0 && c.DefCloseVol < v ? c.DefCloseVol : v;
}

bool IsCloseItem(const std::string& text)
{
    // Relies on the closing kinds being the unbroken range 1-4; opening (0) and unknown text (-1)
    // fall outside.
    const int kind = GetOffsetKind(text);
    return kind >= kOffsetCloseToday && kind <= kOffsetCloseYesterday;
}

} // namespace

// ---- quotes ------------------------------------------------------------------------------

void TOrderEntry::UpdateOrderQuote(STKPTR instrument, const RealQuoteRecord* quote)
{
    // Every quote of the market comes by here: other instruments leave at once.
    const bool valid = IsOrderInstrumentValid(OrderInstrument);
    if (valid && !SameOrderInstrument(instrument, OrderInstrument)) {
        // An empty instrument, as ComboBox5Change sends, is no other contract's quote but a
        // request to refresh. While the entry holds a contract, it refreshes the bar only. When
        // the entry is empty this block is passed over, and the layout below clears its fields.
        if (!IsOrderInstrumentValid(instrument))
            SyncQuickDealPanel(kSyncPrice);
        return;
    }
    if (!ContractTable || ContractCount <= 0)
        return;
    // Callers without a record at hand pass null, and the current quote is looked up. It can still
    // be null afterwards, so the layouts test it again.
    if (valid && !quote)
        quote = QuoteOf(OrderInstrument);
    // A new contract's query that found no price yet is asked once its quote is in.
    if (valid && std::exchange(QueryAwaitsQuote, false))
        QueryMaxVolume(nullptr, kBuy, true);
    // Mode 3 has no price field to update here and gets only the bar's refresh.
    switch (Mode()) {
    case 0:
        UpdateStandardQuote(instrument, quote);
        break;
    case 1:
        UpdateKeyboardQuote(instrument, quote);
        break;
    case 2:
        UpdateFastQuote(instrument, quote);
        break;
    default:
        break;
    }
    SyncQuickDealPanel(kSyncPrice);
}

void TOrderEntry::SetStandardHints(const std::string& buy, const std::string& sell)
{
    // Quotes arrive often and mostly leave the hint as it was, so text is set and the button
    // repainted only on a change.
    if (XPButton1032->Hint() != buy) {
        XPButton1032->SetHint(buy);
        XPButton1032->Invalidate();
    }
    if (XPButton1033->Hint() != sell) {
        XPButton1033->SetHint(sell);
        XPButton1033->Invalidate();
    }
}

void TOrderEntry::UpdateStandardQuote(STKPTR, const RealQuoteRecord* quote)
{
    // While changing_ is set, the fields' change handlers take the writes below for the entry's
    // own and not for the trader's typing. It must be reset on every way out.
    changing_ = true;
    double typed = 0;
    if (!IsOrderInstrumentValid(OrderInstrument)) {
        XPEdit1002->SetText("");
        SetStandardHints("", "");
    } else if (ComboBox1005->ItemIndex() == 1) {
        // Row 1 of the price type is the market price: the field shows 市价 and the hints are
        // emptied, since no price is known in advance.
        XPEdit1002->SetText(u8"市价"_gbk);
        SetStandardHints("", "");
    } else {
        const std::string text = XPEdit1002->Text();
        // Puts the keyword back only over text that is neither a price nor one on its way: "3500"
        // and "0." stay, while an empty field gets the keyword again. The range test matters
        // because PriceKeywordText gives an empty text for an unknown keyword, which would blank
        // the field.
        if (!ExplicitPrice(text, typed) && !PriceBeingTyped(text) && StdPriceKeyword >= 0 &&
            StdPriceKeyword < kPriceKeywordCount)
            XPEdit1002->SetText(PriceKeywordText(StdPriceKeyword));
        // Called after the field is settled, as the hints are worked out from its text.
        ShowStandardPriceHints(quote);
    }
    changing_ = false;
}

void TOrderEntry::ShowStandardPriceHints(const RealQuoteRecord* quote)
{
    // Only a contract of the table shows prices; the hints stay as they were.
    if (!FindContractByStock(OrderInstrument))
        return;
    const NameTableEntry* entry = EntryOf(OrderInstrument);
    const int decimals = entry ? entry->decimals : 2;
    const std::string text = XPEdit1002->Text();
    double typed = 0;
    // A typed price is the same for both sides, so both buttons show it and no quote is needed.
    if (ExplicitPrice(text, typed)) {
        SetStandardHints(Caret(typed, decimals), Caret(typed, decimals));
        return;
    }
    const int keyword = PriceKeywordOf(text);
    // Without a keyword, a quote or a table entry no price can be worked out; the hints are
    // emptied so that an old price does not stay on the buttons.
    if (keyword < 0 || !quote || !entry) {
        SetStandardHints("", "");
        return;
    }
    const bool useLastClose = panel.Settings().UseLastClose;
    // The keyword is priced once for each side: with 对手价, bid 3500 and ask 3501, the buy button
    // shows ^3501 and the sell button ^3500.
    SetStandardHints(Caret(KeywordQuotePrice(keyword, true, *quote, entry->priceDivisor, useLastClose), decimals),
                     Caret(KeywordQuotePrice(keyword, false, *quote, entry->priceDivisor, useLastClose), decimals));
}

void TOrderEntry::UpdateKeyboardQuote(STKPTR, const RealQuoteRecord* quote)
{
    // These controls are null until the keyboard layout is built, and a quote may come before
    // that.
    if (!XPEdit2 || !Label20 || !Label36)
        return;
    changing_ = true;
    if (!IsOrderInstrumentValid(OrderInstrument)) {
        XPEdit2->SetText("");
        Label20->SetCaption("");
        Label36->SetCaption("");
        // The early return has to drop the flag itself, or the handlers would go on ignoring the
        // trader.
        changing_ = false;
        return;
    }
    const NameTableEntry* entry = EntryOf(OrderInstrument);
    const int decimals = entry ? entry->decimals : 2;
    const std::string text = XPEdit2->Text();
    double v = 0;
    if (ExplicitPrice(text, v)) {
        Label20->SetCaption(FormatPrice(v + 1e-6, decimals));
        Label36->SetCaption(FormatPrice(v + 1e-6, decimals));
    } else if (quote && entry) {
        const bool useLastClose = panel.Settings().UseLastClose;
        int keyword = PriceKeywordOf(text);
        // Only the last and limit keywords keep their own price here. Everything else, 对手价 and 市价
        // included, shows the queue prices: bid 3500 and ask 3501 put 3500 in Label20 and 3501 in
        // Label36.
        if (keyword != kKeyLast && keyword != kKeyLimitUp && keyword != kKeyLimitDown)
            keyword = kKeyQueue; // bid for 买价, ask for 卖价
        Label20->SetCaption(
            FormatPrice(KeywordQuotePrice(keyword, true, *quote, entry->priceDivisor, useLastClose) + 1e-6, decimals));
        Label36->SetCaption(
            FormatPrice(KeywordQuotePrice(keyword, false, *quote, entry->priceDivisor, useLastClose) + 1e-6, decimals));
    }
    // The field is rewritten after the labels, which were worked out from the text as it stood. 市价
    // wins over whatever was typed; otherwise a price or a half-typed number is left alone.
    if (ComboBox5 && ComboBox5->ItemIndex() == 1)
        XPEdit2->SetText(u8"市价"_gbk);
    else if (!ExplicitPrice(XPEdit2->Text(), v) && !PriceBeingTyped(XPEdit2->Text()))
        XPEdit2->SetText(PriceKeywordText(KbdPriceKeyword));
    changing_ = false;
}

void TOrderEntry::UpdateFastQuote(STKPTR, const RealQuoteRecord* quote)
{
    if (!XPPriceEditF7)
        return;
    changing_ = true;
    if (!IsOrderInstrumentValid(OrderInstrument)) {
        XPPriceEditF7->SetText("");
    } else if (fastPriceFollows && quote) {
        // A typed or stepped price is the trader's: only a followed one moves.
        const NameTableEntry* entry = EntryOf(OrderInstrument);
        // Row 1 of the direction list is a sale and takes the best bid; any other row takes the
        // best ask, so the followed price is the one at which the other side stands. A raw ask of
        // 35005 with divisor 10 shows as 3500.5.
        const bool sell = XPComboBoxF9 && XPComboBoxF9->ItemIndex() == 1;
        const double d = entry && entry->priceDivisor ? entry->priceDivisor : 1;
        double p = (sell ? quote->bids[0].price : quote->asks[0].price) / d;
        // The nudge before rounding goes away from zero, so negative prices round like positive
        // ones, and an exact 0 stays 0.
        p += p > 0 ? 1e-6 : p < 0 ? -1e-6 : 0;
        XPPriceEditF7->SetText(FormatPrice(p, entry ? entry->decimals : 2));
    }
    changing_ = false;
}

void TOrderEntry::ComboBox5Change()
{
    if (!XPEdit2 || !ComboBox5)
        return;
    // Row 1 is the market price, which leaves nothing to type, so the field is locked.
    XPEdit2->SetEnabled(ComboBox5->ItemIndex() != 1);
    UpdateOrderQuote(InvalidOrderInstrument(), nullptr);
}

// ---- volumes -----------------------------------------------------------------------------

int TOrderEntry::GetClosableVolume(const char* code, char direction, char hedge, int part, bool matchDirection) const
{
    // Returns the free lots of the first matching row and does not add rows up: volume 10 with 4
    // frozen gives 6. -1 means no such position, while 0 means one whose lots are all frozen, and
    // callers tell the two apart.
    for (int i = 0; i < Positions.GetSize(); ++i) {
        const InvestorPosition_Lite& p = Positions.GetData()[i];
        if (strncasecmp(p.Code, code, sizeof p.Code) || p.HedgeFlag != hedge)
            continue;
        if (matchDirection && p.Direction != direction)
            continue;
        // Part 2 is compared as yes or no: asking for 2 finds today's rows, and asking for any
        // other number finds all the rest.
        if ((part == 2) != (p.Part == 2))
            continue;
        return p.Volume - p.FrozenVolume;
    }
    return -1;
}

void TOrderEntry::SetDefaultVolume(int cause)
{
    const int mode = Mode();
    // Modes 0 and 3 fill the standard pane's fields. The fast panel has its own volume fields but
    // takes its hedge from the keyboard layout's combo.
    TXPEdit* edit = mode == 1 ? XPEdit1 : mode == 2 ? XPEditF19 : XPEdit1001;
    TUpDown* spin = mode == 1 ? UpDown1 : mode == 2 ? XPUpDownF13 : UpDown1001;
    TXPComboBox* hedgeCombo = mode == 0 || mode == 3 ? ComboBoxHedge2 : ComboBoxHedge;
    if (!edit)
        return;
    const char hedge = HedgeOfItem(hedgeCombo ? hedgeCombo->ItemIndex() : 0);
    const CContractInfo* c = EntryContract();
    const InvestorPosition_Lite* position = nullptr;
    const CKestOrderField* order = nullptr;
    if (selectedPositionRow) {
        const int row = selectedPositionRow();
        // The row comes from a list that may be out of step with the positions, so it is checked
        // against the array; outside it, the cause is treated as having no position.
        if (row >= 0 && row < Positions.GetSize())
            position = &Positions.GetData()[row];
    }
    if (selectedOrderIndex) {
        const int index = selectedOrderIndex();
        if (index >= 0 && index < engine.orders.GetSize())
            order = &engine.orders.GetData()[index];
    }
    // With no item chosen the offset is blank, its kind is kOffsetNone, and it counts as not
    // closing.
    const std::string offset = ComboBox1002->ItemIndex() >= 0 ? ComboBox1002->Text() : std::string();

    // The closable volume of the position an order row opened.
    auto orderClosable = [&](int fallback) {
        int v = 0;
        // Applies only when the setting is on and the row is an opening order of the entry's
        // contract. Status '5' counts only with some volume traded, since otherwise the order left
        // no position to close. c is not null here: the lambdas are called only after the test
        // below.
        if (order && panel.Settings().ClickOrderToClose && order->OffsetFlag == '0' &&
            (order->Status == '0' || (order->Status == '5' && order->TradedVolume > 0)) &&
            !strncasecmp(order->Code, c->Code, sizeof c->Code)) {
            // A buy opened a long position and a sale a short one, so that side is looked up.
            const char dir = order->Direction == kBuy ? kLong : kShort;
            int closable = GetClosableVolume(c->Code, dir, hedge, 2, true);
            // Today's part is tried first, and the rest only when there is no such row (-1). A row
            // of today with all lots frozen gives 0 and leads to the fallback instead.
            if (closable == -1)
                closable = GetClosableVolume(c->Code, dir, hedge, 0, true);
            if (closable > 0)
                v = CapBelow(closable, *c);
        }
        return v > 0 ? v : fallback;
    };
    auto positionClosable = [&]() {
        int v = 0;
        // The selected row may be of another contract than the entry, and then its lots say
        // nothing; the default close lots are used.
        if (position && !strncasecmp(position->Code, c->Code, sizeof c->Code)) {
            const int closable = position->Volume - position->FrozenVolume;
            if (closable > 0)
                v = CapBelow(closable, *c);
        }
        return v > 0 ? v : c->DefCloseVol;
    };

    int v = 1;
    if (!c) {
        v = 1;
    } else if (mode == 0 || mode == 3) {
        const bool closing = IsCloseItem(offset);
        // A new contract or offset has no row to go by, so a closing volume comes from the
        // positions, for either direction since no side is chosen yet. With 10 lots held, 4 frozen
        // and a default of 3, closable is 6 and the proposal 3; with nothing closable it is also
        // the default.
        if (cause == kVolumeContract || cause == kVolumeOffset) {
            const int kind = GetOffsetKind(offset);
            const bool closeToday = kind == kOffsetCloseToday;
            const std::string stripped = offset.size() > 2 && offset[1] == '.' ? offset.substr(2) : offset;
            // The offset item's word is compared without its "n." prefix. 转今 looks at today's
            // part, the other match at the remaining parts; any other item gets the opening
            // default.
            if (closeToday || stripped == OffsetFlagName('1')) {
                v = 0;
                const int closable = GetClosableVolume(c->Code, 0, hedge, closeToday ? 2 : 0, false);
                if (closable > 0)
                    v = CapBelow(closable, *c);
                if (v <= 0)
                    v = c->DefCloseVol;
            } else {
                v = c->DefVol;
            }
        } else if (cause == kVolumePositionRow) {
            v = closing ? positionClosable() : c->DefVol;
        } else if (cause == kVolumeOrderRow) {
            v = closing ? orderClosable(c->DefCloseVol) : c->DefVol;
        }
    } else {
        // The keyboard rules; the fast panel follows them too.
        if (cause == kVolumeContract || cause == kVolumeOffset)
            v = c->DefVol;
        else if (cause == kVolumePositionRow)
            v = position ? positionClosable() : c->DefVol;
        else if (cause == kVolumeOrderRow)
            v = orderClosable(c->DefVol);
    }
    // Defaults may be 0 when none is set, and an order needs at least one lot.
    if (v <= 0)
        v = 1;
    // Field and spin are set together under the flag: the change handlers stay quiet, and the next
    // spin step starts from the number shown.
    changing_ = true;
    edit->SetText(std::to_string(v));
    if (spin)
        spin->SetPosition(v);
    changing_ = false;
}

void TOrderEntry::ShowClosableVolume()
{
    if (Mode() != 0 || ComboBox1002->ItemIndex() < 0)
        return;
    const std::string item = ComboBox1002->Text();
    const int kind = GetOffsetKind(item);
    if (kind == kOffsetOpen)
        return;
    const CContractInfo* c = FindContractOf(ComboBox1001->Text());
    if (!c) {
        if (engine.settings.ExpressOrder)
            ShowExpressWarning();
        return;
    }
    const bool closeTodayApart = NeedsCloseToday(c->ExchangeId);
    const std::string stripped = item.size() > 2 && item[1] == '.' ? item.substr(2) : item;
    const bool flagOneItem = stripped == OffsetFlagName('1') || kind == kOffsetCloseTodayFirst;
    // Adds up all matching rows, unlike GetClosableVolume, which stops at the first.
    int buy = 0, sell = 0;
    for (int i = 0; i < Positions.GetSize(); ++i) {
        const InvestorPosition_Lite& p = Positions.GetData()[i];
        if (strncasecmp(p.Code, c->Code, sizeof p.Code) || p.HedgeFlag != OrderHedgeFlag)
            continue;
        const bool today = p.Part == 2;
        // For 转今, an exchange that keeps today's lots apart counts only those, and any other
        // exchange counts every part. The items that close with flag '1', and 转今优先, count only
        // what is not of today. In the sum below a short position is closed by buying: 10 short
        // with 2 frozen and 5 long give 8 to buy and 5 to sell.
        const bool counted = (kind == kOffsetCloseToday && (!closeTodayApart || today)) || (flagOneItem && !today);
        if (!counted)
            continue;
        (p.Direction == kShort ? buy : sell) += p.Volume - p.FrozenVolume;
    }
    char text[96];
    const bool todayLine = closeTodayApart && kind == kOffsetCloseToday;
    std::snprintf(text, sizeof text, (todayLine ? u8"可买转今: %i  可卖转今: %i"_gbk : u8"可买平: %i  可卖平: %i"_gbk).c_str(),
                  buy, sell);
    ShowMessageLine(text, kBlue);
}

void TOrderEntry::UpdateOffsetChoice()
{
    // Both order buttons come back on before any return, so a new choice of offset ends an earlier
    // block even when the item is unknown.
    XPButton1032->SetEnabled(true);
    XPButton1033->SetEnabled(true);
    if (ComboBox1002->ItemIndex() < 0)
        return;
    const std::string item = ComboBox1002->Text();
    const int kind = GetOffsetKind(item);
    // Unknown text leaves the colour and the query button as they were.
    if (kind == kOffsetNone)
        return;
    TColor colour = clWhite;
    const TColor grey = TColor(RGB(236, 233, 216)), blue = TColor(RGB(223, 236, 252));
    if (kind == kOffsetOpen) {
        if (engine.settings.ExpressOrder)
            ShowExpressWarning();
        // The maximum-volume query is about opening only, and QueryMaxVolume refuses other items
        // in mode 0, so the button shows for 订立 alone.
        XPButton1026->Show();
    } else {
        // Blue marks the two items that begin with today's lots (转今, 转今优先), grey the other two,
        // and white, set above, is for opening.
        if (kind == kOffsetCloseToday || kind == kOffsetClose)
            colour = kind == kOffsetClose ? grey : blue;
        else
            colour = kind == kOffsetCloseTodayFirst ? blue : grey;
        XPButton1026->Hide();
    }
    Panel1012->SetColor(colour);
    if (kind != kOffsetOpen)
        ShowClosableVolume();
}

// ---- the maximum-volume query ------------------------------------------------------------

bool TOrderEntry::ShowsMaxVolumeOf(const char* code, char offset, char hedge) const
{
    // Tells whether an answer still fits what the entry shows. The trader may have changed
    // contract, hedge or offset since the query, and then the number would be read for the wrong
    // order.
    if (!code)
        return false;
    const int mode = Mode();
    const std::string entry = mode == 1 && ComboBox1 ? ComboBox1->Text() : ComboBox1001->Text();
    if (entry.empty() || strncasecmp(entry.c_str(), code, 32) || hedge != OrderHedgeFlag)
        return false;
    // The keyboard layout has no offset list to compare, and its query is always sent for opening.
    if (mode == 1)
        return offset == '0';
    const int item = ComboBox1002->ItemIndex();
    return item >= 0 && OffsetFlagOfKind(GetOffsetKind(ComboBox1002->Text())) == offset;
}

void TOrderEntry::QueryMaxVolume(TControl* button, char direction, bool newContract)
{
    const int mode = Mode();
    if (mode != 0 && mode != 1)
        return;
    // The standard pane's query button acts as the switch for both layouts: while it is disabled
    // nothing is asked, not even for a newly taken contract.
    if (!XPButton1026->Enabled())
        return;
    std::string code;
    TEdit* priceField = nullptr;
    TComboBox* priceType = nullptr;
    if (mode == 0) {
        // Only an opening order has a maximum to ask for, so any other offset ends quietly.
        if (ComboBox1002->ItemIndex() < 0 || GetOffsetKind(ComboBox1002->Text()) != kOffsetOpen)
            return;
        code = ComboBox1001->Text();
        priceField = XPEdit1002;
        priceType = ComboBox1005;
    } else {
        if (!ComboBox1 || !XPEdit2)
            return;
        code = ComboBox1->Text();
        priceField = XPEdit2;
        priceType = ComboBox5;
    }
    if (code.empty())
        return;
    // A price to correct is focused in the pane; otherwise 查可开 takes the keys again.
    auto tellKeyboard = [&](const std::string& text, TWinControl* price) {
        // The box comes first, because it takes the focus; only after it closes can the pane get
        // the keys back.
        ShowBox(panel.Panel7->Handle(), text, u8"提示", MB_ICONWARNING | MB_TOPMOST);
        RefocusOrderPane(price || !OwnerDrawPanel1 ? Panel12 : OwnerDrawPanel1, price);
    };
    const uint32_t now = GetTickCount();
    // The guard holds back only a pressed button and the same contract. A query for a newly taken
    // contract passes, and so does a press for another code.
    if (button && LastMaxVolumeQueryTick && now - LastMaxVolumeQueryTick < engine.MaxVolumeQueryInterval &&
        !strcasecmp(code.c_str(), LastMaxVolumeQueryCode.c_str())) {
        char text[160];
        const unsigned seconds = engine.MaxVolumeQueryInterval / 1000;
        if (mode == 0) {
            std::snprintf(text, sizeof text, u8"两次查询之间应间隔 %u 秒。"_gbk.c_str(), seconds);
            ShowMessageLine(text, kRed);
        } else {
            std::snprintf(text, sizeof text, u8"为减轻对交易服务器的压力，两次查询之间应间隔 %u 秒。  "_gbk.c_str(),
                          seconds);
            tellKeyboard(text, nullptr);
        }
        return;
    }
    const CContractInfo* c = FindContractOf(code);
    if (!c)
        return;
    double price = 0;
    // A market order skips the whole price search and asks with price 0. A typed number is used as
    // it is, and only other text is read as a keyword.
    if (!(priceType && priceType->ItemIndex() == 1) && !ExplicitPrice(priceField->Text(), price)) {
        const RealQuoteRecord* quote = QuoteOf(c->Stock);
        const NameTableEntry* entry = EntryOf(c->Stock);
        // The first three characters name the keyword.
        const std::string head = priceField->Text().substr(0, 6);
        // The keyboard layout empties the price when it takes a new contract
        // from its box; the field reads its keyword once left, and so does
        // the query, instead of a box on every contract typed.
        int keyword = mode == 1 && priceField->Text().empty() ? KbdPriceKeyword : -1;
        // head is six bytes, three two-byte GBK characters, so a keyword still matches when more
        // text follows it.
        for (int k = 0; k < kPriceKeywordCount; ++k)
            if (head == PriceKeywordText(k))
                keyword = k;
        // Priced for the side asked about: a buy with 对手价 uses the ask, a sale the bid.
        if (quote && entry && keyword >= 0)
            price = KeywordQuotePrice(keyword, direction == kBuy, *quote, entry->priceDivisor,
                                      panel.Settings().UseLastClose);
        if (price == 0) {
            // Nobody asked yet: the contract was only taken, before its quote came.
            if (newContract) {
                // UpdateOrderQuote picks this flag up with the contract's next quote and repeats
                // the query, so taking a contract early brings no message.
                QueryAwaitsQuote = true;
                return;
            }
            if (mode == 0)
                ShowMessageLine(u8"请填入正确的价格。"_gbk, kRed);
            else
                tellKeyboard(u8"请填入正确的价格。  "_gbk, priceField);
            return;
        }
    }
    // The library may lack this function, and then its pointer is null and the query ends without
    // a message.
    if (!TradeDll.QueryMaxOrderVolume)
        return;
    // The offset is fixed at '0', opening; ShowsMaxVolumeOf later compares the answer against the
    // same contract, offset and hedge flag.
    const int result = TradeDll.QueryMaxOrderVolume(code.c_str(), c->ExchangeId, price, direction, '0', OrderHedgeFlag);
    // Only a query the library took starts the wait before the next one.
    if (result == 0) {
        // Uses the time read before the call, with 0 raised to 1, as 0 stands for "never asked" in
        // the guard.
        LastMaxVolumeQueryTick = now ? now : 1;
        LastMaxVolumeQueryCode = code;
    }
    char text[96];
    if (mode == 0) {
        if (result != 0) {
            std::snprintf(text, sizeof text, u8"查询可开数量失败 (%i) "_gbk.c_str(), result);
            ShowMessageLine(text, kRed);
        } else if (direction == kBuy) {
            ShowMessageLine(u8"正在查询可开数量..."_gbk, kBlue);
            // The button went off during the call: no answer will be shown.
            if (!XPButton1026->Enabled()) {
                Label1005->SetCaption("");
                Label1005->Hide();
            }
        }
    } else if (result != 0) {
        std::snprintf(text, sizeof text, u8"查询可开数量失败(%i)。  "_gbk.c_str(), result);
        tellKeyboard(text, nullptr);
    }
}

void TOrderEntry::XPButton39Click()
{
    // The six keys come back on before the query, whatever its outcome; entries are null until the
    // keyboard layout is built.
    for (TXPButton* key : orderKeys)
        if (key)
            key->SetEnabled(true);
    // Passing the button marks this as the trader's own request, so the repeat guard applies and
    // refusals are shown in a box.
    QueryMaxVolume(XPButton39, kBuy);
}

// ---- the engine's texts ------------------------------------------------------------------

bool TOrderEntry::ShowEngineText(PanelText control, const std::string& text, COLORREF color)
{
    // True means that the text belongs to the entry, even if its layout is not built and nothing
    // is written; false tells the caller to look elsewhere.
    TControl* target = nullptr;
    switch (control) {
    case PanelText::MaxVolumeStd:
        target = Label1005;
        break;
    case PanelText::MaxVolumeKey:
        target = Label9;
        break;
    case PanelText::FundsKey:
        target = XPEdit6;
        break;
    case PanelText::FundsFast:
        target = LabelF65;
        break;
    case PanelText::MaxVolumeFast:
        target = LabelF66;
        break;
    default:
        return false;
    }
    if (!target)
        return true;
    // The default colour leaves the font as it is, so a colour set earlier stays until another one
    // is given.
    if (color != kPanelDefaultColor)
        target->Font()->SetColor(TColor(color));
    target->SetText(text);
    return true;
}

bool TOrderEntry::ShowEngineTextVisible(PanelText control, bool visible)
{
    // Only the two maximum-volume labels can be shown or hidden here. Unlike ShowEngineText, a
    // label that is not built yet gives false, as any other text does.
    TControl* target = control == PanelText::MaxVolumeStd ? static_cast<TControl*>(Label1005)
                       : control == PanelText::MaxVolumeKey ? static_cast<TControl*>(Label9)
                                                            : nullptr;
    if (!target)
        return false;
    target->SetVisible(visible);
    return true;
}
