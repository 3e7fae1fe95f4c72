#include "trading/library/TradeDll.h"

#include "platform/MessageBox.h"
#include "platform/Module.h"
#include "platform/Text.h"

#include <cmath>
#include <cstring>

TradeDllSlots TradeDll;

namespace {

void* g_module = nullptr;

struct Export {
    const char* name;
    const char* fallback; // older libraries' name, or null
    bool optional;
    void** slot;
};

template <class F>
void** SlotOf(F& f)
{
    return reinterpret_cast<void**>(&f);
}

std::vector<Export> Exports(TradeDllSlots& t)
{
    return {
        {"GetTraderDllVersion", nullptr, false, SlotOf(t.GetTraderDllVersion)},
        {"TradeInitialize", "Initialize", false, SlotOf(t.TradeInitialize)},
        {"TradeFinalize", "Finalize", false, SlotOf(t.TradeFinalize)},
        {"GetServerCount", nullptr, false, SlotOf(t.GetServerCount)},
        {"GetServerName", "GetTradeServerName", false, SlotOf(t.GetServerName)},
        {"GetInvestor", nullptr, false, SlotOf(t.GetInvestor)},
        {"GetTradeDate", nullptr, false, SlotOf(t.GetTradeDate)},
        {"GetNameOfTradeSystem", nullptr, false, SlotOf(t.GetNameOfTradeSystem)},
        {"GetShortNameOfTradeSystem", nullptr, false, SlotOf(t.GetShortNameOfTradeSystem)},
        {"QueryBrokerNotice", nullptr, false, SlotOf(t.QueryBrokerNotice)},
        {"QuerySettlementInfo", nullptr, false, SlotOf(t.QuerySettlementInfo)},
        {"SettlementInfoConfirm", nullptr, false, SlotOf(t.SettlementInfoConfirm)},
        {"QueryContract", nullptr, false, SlotOf(t.QueryContract)},
        {"QueryOrder", nullptr, false, SlotOf(t.QueryOrder)},
        {"QueryTrade", nullptr, false, SlotOf(t.QueryTrade)},
        {"QueryInvestorPosition", nullptr, false, SlotOf(t.QueryInvestorPosition)},
        {"QueryTradingAccount", nullptr, false, SlotOf(t.QueryTradingAccount)},
        {"QuerySinglePosition", nullptr, false, SlotOf(t.QuerySinglePosition)},
        {"QueryMaxOrderVolume", nullptr, false, SlotOf(t.QueryMaxOrderVolume)},
        {"OrderInsert", nullptr, false, SlotOf(t.OrderInsert)},
        {"OrderAction", nullptr, false, SlotOf(t.OrderAction)},
        {"QuerySingleOrder", nullptr, false, SlotOf(t.QuerySingleOrder)},
        {"ProcessCloseToday", nullptr, false, SlotOf(t.ProcessCloseToday)},
        {"ChangePassword", nullptr, false, SlotOf(t.ChangePassword)},
        {"QueryMoneyHistory", nullptr, false, SlotOf(t.QueryMoneyHistory)},
        {"QueryTradeStatistics", nullptr, false, SlotOf(t.QueryTradeStatistics)},
        {"QueryInvestorPositionDetail", nullptr, false, SlotOf(t.QueryInvestorPositionDetail)},
        {"TraderDllFree", nullptr, false, SlotOf(t.TraderDllFree)},
        {"GetExchangeID", nullptr, true, SlotOf(t.GetExchangeID)},
        {"QueryCFMMC", nullptr, true, SlotOf(t.QueryCFMMC)},
        {"QueryBank", nullptr, true, SlotOf(t.QueryBank)},
        {"QueryBankAccount", nullptr, true, SlotOf(t.QueryBankAccount)},
        {"QueryBankBalance", nullptr, true, SlotOf(t.QueryBankBalance)},
        {"QueryBankTransferDetail", nullptr, true, SlotOf(t.QueryBankTransferDetail)},
        {"QueryFutureToBankLimit", nullptr, true, SlotOf(t.QueryFutureToBankLimit)},
        {"TransferBankToFuture", nullptr, true, SlotOf(t.TransferBankToFuture)},
        {"TransferFutureToBank", nullptr, true, SlotOf(t.TransferFutureToBank)},
    };
}

void RefuseLibrary(const std::string& text)
{
    TradeDll = TradeDllSlots{};
    MessageBox(nullptr, text.c_str(), u8"错误"_gbk.c_str(), MB_OK | MB_ICONERROR | MB_TOPMOST);
}

// A returned text is cut at its buffer's end and at the first NUL.
std::string TerminatedText(const char* buffer, size_t size)
{
    return std::string(buffer, strnlen(buffer, size));
}

} // namespace

bool BindTradeDll(const char* name)
{
    TradeDll = TradeDllSlots{};
    // The library expects its kernel, from its own folder, in the process before it loads.
    const std::string path = name;
    const size_t slash = path.find_last_of("\\/");
    const std::string kernel = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + kTradeKernelName;
    if (!GetModuleHandle(kernel.c_str()))
        LoadLibrary(kernel.c_str());
    void* module = GetModuleHandle(name);
    if (!module)
        module = LoadLibrary(name);
    if (!module)
        return false;
    g_module = module;
    TradeDllSlots bound;
    bool complete = true;
    for (const Export& e : Exports(bound)) {
        *e.slot = GetProcAddress(module, e.name);
        if (!*e.slot && e.fallback)
            *e.slot = GetProcAddress(module, e.fallback);
        complete = complete && (*e.slot != nullptr || e.optional);
    }
    if (!complete) {
        RefuseLibrary(u8"交易初始化失败，请重新安装本软件。  "_gbk);
        return false;
    }
    if (bound.GetTraderDllVersion() != kTraderDllVersion) {
        RefuseLibrary(u8"文件 sfittrader.dll 不匹配，交易初始化失败。  "_gbk);
        return false;
    }
    TradeDll = bound;
    return true;
}

void UnbindTradeDll()
{
    TradeDll = TradeDllSlots{};
    if (g_module)
        FreeLibrary(g_module);
    g_module = nullptr;
}

bool TradeDllBound()
{
    return TradeDll.GetTraderDllVersion != nullptr;
}

std::string CheckOrderRequest(const OrderRequest& r)
{
    if (r.code.empty())
        return u8"委托商品代码为空"_gbk;
    if (r.volume < 1)
        return u8"委托数量无效"_gbk;
    if (!IsDirection(r.direction) || !IsOffsetFlag(r.offset) || !IsHedgeFlag(r.hedge) || !IsPriceType(r.priceType))
        return u8"委托类型无效"_gbk;
    if (!std::isfinite(r.price) || r.price < 0)
        return u8"委托价格无效"_gbk;
    // A limit needs its price; a market order carries none.
    if ((r.priceType == '2' && r.price <= 0) || (r.priceType == '1' && r.price != 0))
        return u8"委托价格无效"_gbk;
    return {};
}

int TradeOrderInsert(const OrderRequest& r, std::string& orderRef, std::string& errorText)
{
    orderRef.clear();
    errorText.clear();
    if (!TradeDll.OrderInsert) {
        errorText = u8"交易接口未初始化"_gbk;
        return kTradeNotBound;
    }
    errorText = CheckOrderRequest(r);
    if (!errorText.empty())
        return kTradeBadRequest;
    char ref[kOrderRefBuffer] = {};
    char remark[kRemarkBuffer] = {};
    std::memcpy(remark, r.origin.data(), std::min(r.origin.size(), sizeof remark - 1));
    const int result = TradeDll.OrderInsert(r.code.c_str(), r.exchangeId.c_str(), r.price, r.volume, r.direction,
                                            r.offset, r.hedge, r.priceType, ref, remark);
    if (result != 0) {
        errorText = TerminatedText(remark, sizeof remark);
        return result;
    }
    orderRef = TerminatedText(ref, sizeof ref);
    return 0;
}

int TradeOrderAction(const CKestOrderField& order, std::string& errorText)
{
    errorText.clear();
    if (!TradeDll.OrderAction) {
        errorText = u8"交易接口未初始化"_gbk;
        return kTradeNotBound;
    }
    char remark[kRemarkBuffer] = {};
    const int result = TradeDll.OrderAction(&order, remark);
    if (result != 0)
        errorText = TerminatedText(remark, sizeof remark);
    return result;
}

std::string TradeGetInvestorId()
{
    if (!TradeDll.GetInvestor)
        return {};
    char id[64] = {};
    TradeDll.GetInvestor(nullptr, id, nullptr);
    return TerminatedText(id, 32);
}

std::string TradeGetTradeDate()
{
    if (!TradeDll.GetTradeDate)
        return {};
    char date[64] = {};
    TradeDll.GetTradeDate(date);
    return TerminatedText(date, 8);
}

std::string TradeGetServerName(int index)
{
    if (!TradeDll.GetServerName)
        return {};
    char name[256] = {};
    TradeDll.GetServerName(index, name, sizeof name);
    return TerminatedText(name, sizeof name);
}

int TradeProcessCloseToday(const char* exchangeId)
{
    if (!TradeDll.ProcessCloseToday || !exchangeId)
        return 0;
    return TradeDll.ProcessCloseToday(exchangeId);
}

void TradeFreeBuffer(void* buffer)
{
    if (buffer && TradeDll.TraderDllFree)
        TradeDll.TraderDllFree(buffer);
}
