// The one road of a typed order: read, checked, confirmed, sent once, or kept
// until its exchange opens.
#include "tradingui/orderentry/TOrderEntry.h"

#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "trading/engine/CTradeEngine.h"
#include "trading/events/EventTexts.h"
#include "trading/library/TradeDll.h"
#include "trading/records/OrderStatus.h"
#include "trading/records/RecordTexts.h"
#include "trading/records/TradeLists.h"
#include "tradingui/orderentry/OrderPrices.h"
#include "tradingui/panel/TTradePanel.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

const char8_t* const kCaption = u8"下单出错";

std::string CodeOf(const CContractInfo& c)
{
    return std::string(c.Code, strnlen(c.Code, sizeof c.Code));
}

template <class... Args>
std::string Printf(const std::string& format, Args... args)
{
    char text[1024];
    std::snprintf(text, sizeof text, format.c_str(), args...);
    return text;
}

// The whole text as a whole number; false for an empty or partly numeric one.
bool ReadVolume(const std::string& text, long& value)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtol(text.c_str(), &end, 10);
    return errno == 0 && end && *end == 0 && end != text.c_str();
}

// The zero-price messages of the keywords, buy then sell.
const char8_t* ZeroPriceMessage(int keyword, bool buy)
{
    switch (keyword) {
    case kKeyCounterparty:
        return buy ? u8"卖一价为 0 ，请手工设定下单价格。" : u8"买一价为 0 ，请手工设定下单价格。";
    case kKeyQueue:
        return buy ? u8"买一价为 0 ，请手工设定下单价格。" : u8"卖一价为 0 ，请手工设定下单价格。";
    case kKeyLast:
        return u8"最新价为 0 ，请手工设定下单价格。";
    case kKeyLimitUp:
        return u8"涨停价为 0 ，请手工设定下单价格。";
    default:
        return u8"跌停价为 0 ，请手工设定下单价格。";
    }
}

} // namespace

bool TOrderEntry::Refuse(const std::string& text)
{
    ShowBox(panel.Panel7->Handle(), text, kCaption, MB_ICONWARNING | MB_TOPMOST);
    const int mode = Mode();
    TWinControl* price = mode == 1 ? static_cast<TWinControl*>(XPEdit2)
                         : mode == 2 ? static_cast<TWinControl*>(XPPriceEditF7)
                                     : static_cast<TWinControl*>(XPEdit1002);
    FocusPanelControl(mode == 1 ? Panel12 : mode == 2 ? PanelF24 : Panel1012, price);
    return false;
}

void TOrderEntry::ClickButtonPanel()
{
    const int mode = Mode();
    if (mode == 1)
        FocusPanelControl(OwnerDrawPanel1 ? OwnerDrawPanel1 : Panel12, nullptr);
    else
        FocusPanelControl(mode == 2 ? PanelF24 : Panel1012, nullptr);
}

bool TOrderEntry::SubmitManualOrder(bool buy, char offset, int volumeOverride)
{
    // A second press while a box waits would send what the first one shows.
    if (submitting_)
        return false;
    struct Guard {
        bool& flag;
        explicit Guard(bool& f) : flag(f) { flag = true; }
        ~Guard() { flag = false; }
    } guard(submitting_);

    const int mode = Mode();
    TComboBox* contractBox = mode == 1 ? ComboBox1 : mode == 2 ? XPComboBoxF1 : ComboBox1001;
    TEdit* priceField = mode == 1 ? static_cast<TEdit*>(XPEdit2)
                        : mode == 2 ? static_cast<TEdit*>(XPPriceEditF7)
                                    : static_cast<TEdit*>(XPEdit1002);
    TComboBox* priceType = mode == 1 ? ComboBox5 : mode == 2 ? nullptr : ComboBox1005;
    TEdit* volumeField = mode == 1 ? XPEdit1 : mode == 2 ? XPEditF19 : XPEdit1001;
    TUpDown* spin = mode == 1 ? UpDown1 : mode == 2 ? XPUpDownF13 : UpDown1001;
    if (!contractBox || !priceField || !volumeField)
        return false;

    const std::string code = contractBox->Text().substr(0, 32);
    if (code.empty())
        return false;
    const CContractInfo* contract = FindContractOf(code);
    if (!contract)
        return false;
    const std::string contractCode = CodeOf(*contract);
    const std::string exchange(contract->ExchangeId, strnlen(contract->ExchangeId, sizeof contract->ExchangeId));
    const NameTableEntry* entry = EntryOf(contract->Stock);
    const int decimals = entry ? entry->decimals : 2;
    // A tick of 0 or less has no grid and no steps.
    const double tick = contract->PriceTick > 0 ? contract->PriceTick : 0;

    // ---- price ----
    double price = 0, adjust = 0;
    const bool market = priceType && priceType->ItemIndex() == 1;
    if (!market) {
        const std::string text = priceField->Text();
        if (ExplicitPrice(text, price)) {
            if (!OnTickGrid(price, tick))
                return Refuse(TickRefusalText(tick, decimals));
        } else {
            const int keyword = PriceKeywordOf(text);
            if (keyword < 0)
                return Refuse(u8"请填入正确的下单价格。  "_gbk);
            // Only the contract's own instrument gives its quote.
            const RealQuoteRecord* quote = IsOrderInstrumentValid(contract->Stock) ? QuoteOf(contract->Stock) : nullptr;
            price = quote && entry ? KeywordQuotePrice(keyword, buy, *quote, entry->priceDivisor,
                                                       panel.Settings().UseLastClose)
                                   : 0;
            if (!(price > 0.0001))
                return Refuse(GbkLiteral(ZeroPriceMessage(keyword, buy)));
            // A limit price is the edge of the day's range: no tick goes past it.
            if (keyword <= kKeyLast) {
                adjust = engine.settings.AutoAdjustPrice * tick;
                if (panel.Settings().ManualOffset != 0)
                    price += (buy ? 1 : -1) * panel.Settings().ManualOffset * tick + 1e-7;
            }
        }
    }
    if (engine.settings.ExpressOrder)
        ShowExpressWarning();

    // ---- volume ----
    const int maxVolume = spin ? spin->Max : 32767;
    long typed = 0;
    const bool readable = ReadVolume(volumeField->Text(), typed);
    if (volumeOverride == 0 && (!readable || typed < 1 || typed > maxVolume))
        return Refuse(u8"请填入正确的下单数量。  "_gbk);
    if (volumeOverride < 0 || volumeOverride > maxVolume)
        return Refuse(u8"请填入正确的下单数量。  "_gbk);
    if (readable && spin && typed >= spin->Min && typed <= maxVolume)
        spin->SetPosition(int(typed));
    const int volume = volumeOverride != 0 ? volumeOverride : int(typed);

    if (!market)
        price += buy ? adjust : -adjust;
    // Ticks taken off a low price must not leave a limit order without one:
    // a price of 0 would go as a market order.
    if (!market && !(price > 0.0001))
        return Refuse(u8"请填入正确的下单价格。  "_gbk);
    // What the confirmation shows is what is sent.
    const int shownDecimals = std::clamp(decimals, 0, 8);
    if (!market) {
        const double scale = std::pow(10.0, shownDecimals);
        price = std::round(price * scale) / scale;
    }

    const char hedge = OrderHedgeFlag;
    engine.WriteTradeLog(kLogOrderInsert, Printf(u8"%s|%c|%c|%c|%.3f|%i|"_gbk + u8"手动"_gbk, contractCode.c_str(),
                                                 buy ? kBuy : kSell, offset, hedge, price, volume));
    if (offset == '3' && !NeedsCloseToday(exchange.c_str())) {
        offset = '1';
        engine.WriteTradeLog(kLogMessage, Printf(u8"0|市场%s无需使用转今，以转让代替"_gbk, exchange.c_str()));
    }

    // After a box the world may have moved: the contract table replaced, the
    // login gone or the panel locked. Nothing goes out then.
    auto stillTradable = [&]() {
        const CContractInfo* again = FindContractOf(contractCode);
        if (again && panel.Page() >= kPanelTrading && !panel.Locked() && TradeDll.OrderInsert)
            return true;
        ShowBox(panel.Panel7->Handle(), u8"交易已断开、锁定或商品已不可交易，委托未发出。  "_gbk, kCaption,
                MB_ICONWARNING | MB_TOPMOST);
        return false;
    };

    if (!engine.settings.ExpressOrder) {
        const std::string side = buy ? u8"买入"_gbk : u8"卖出"_gbk;
        std::string question;
        if (market)
            question = Printf(u8"%s %s %s %i手 价格: 市价（任意价），确认吗？  "_gbk, contractCode.c_str(), side.c_str(),
                              OffsetFlagName(offset), volume);
        else
            question = Printf(u8"%s %s %s %i手 价格: %.*f，确认吗？  "_gbk, contractCode.c_str(), side.c_str(),
                              OffsetFlagName(offset), volume, shownDecimals, price);
        const int answer = ShowBox(panel.Panel7->Handle(), question, u8"确认", MB_YESNO | MB_ICONQUESTION | MB_TOPMOST);
        if (answer != IDYES) {
            engine.WriteTradeLog(kLogMessage, u8"0|用户放弃下单"_gbk);
            ClickButtonPanel();
            return false;
        }
        ClickButtonPanel();
        if (!stillTradable())
            return false;
    }
    if (!TradeDll.OrderInsert)
        return false;

    OrderRequest request;
    request.code = contractCode;
    request.exchangeId = exchange;
    request.price = price;
    request.volume = volume;
    request.direction = buy ? kBuy : kSell;
    request.offset = offset;
    request.hedge = hedge;
    request.priceType = price == 0 ? kPriceMarket : kPriceLimit;
    request.origin = u8"手工下单"_gbk;
    std::string orderRef, error;
    const int result = TradeOrderInsert(request, orderRef, error);
    if (result == 0) {
        engine.WriteTradeLogPair(kLogOrderResult, "0|", Printf(u8"下单完毕，委托号-%s。"_gbk, orderRef.c_str()));
        return true;
    }

    error = CutServerMessage(error);
    engine.WriteTradeLogPair(kLogOrderResult, "1||", error);
    if (offset != '0')
        error = RefusalWithHint(error);
    bool kept = false;
    const bool closed = IsMarketClosedError(error);
    if (engine.settings.Autopending1 == 2 || !closed) {
        ShowBox(panel.Panel7->Handle(), error, u8"错误", MB_ICONWARNING | MB_TOPMOST);
    } else {
        error += u8"\r\n\r\n"_gbk + u8"是否将该委托保存，待开盘后自动发出？"_gbk;
        bool keep = engine.settings.Autopending1 == 1;
        if (!keep)
            keep = ShowBox(panel.Panel7->Handle(), error, kCaption, MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) == IDYES &&
                   stillTradable();
        if (keep) {
            SYSTEMTIME now{};
            GetLocalTime(&now);
            const std::string ref = engine.KeepOrderForOpening(exchange.c_str(), contractCode.c_str(), buy ? kBuy : kSell,
                                                               offset, hedge, price, volume, now, false);
            if (ref.empty()) {
                engine.WriteTradeLog(kLogMessage, u8"2|内存不足，添加开盘触发单失败"_gbk);
                ShowBox(panel.Panel7->Handle(), u8"内存不足，保存委托失败。  "_gbk, u8"错误", MB_ICONERROR | MB_TOPMOST);
            } else {
                engine.orders.SortByRef();
                engine.SavePendingOrders();
                panel.RefillList(PanelList::Orders);
                kept = true;
            }
        }
    }
    if (panel.Panel7->Visible())
        panel.Activate();
    return kept;
}
