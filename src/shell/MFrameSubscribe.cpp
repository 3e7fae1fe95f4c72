// Which instruments the real-time link streams: at most 256, gathered in a
// fixed order of priority, and sent only when the set changed.
#include "shell/MFrame.h"

#include "client/NormalClnt.h"
#include "client/RealDataClnt.h"
#include "client/ServerLinks.h"
#include "marketdata/Bonds.h"
#include "marketdata/DataAgent.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "options/DataCenter.h"
#include "options/SBStockDataCenter.h"
#include "pages/MultiViewMain.h"
#include "shell/MFrameSubscribe.h"
#include "shell/FrameTrading.h"
#include "shell/QuoteBoard.h"
#include "views/AlarmServices.h"
#include "trading/records/TradeLists.h"

#include <string>

std::function<void(const EArray<STKMS>&, int)> SubscriptionObserver;

namespace {

constexpr int kCandidateCapacity = 384;

class Candidates {
public:
    explicit Candidates(EArray<STKMS>* list) : list_(list) {}

    bool Full() const { return list_->GetSize() >= kMaxSubscription; }
    // Appends unless an equal entry is there (most repeats are recent).
    void Add(STKMS e)
    {
        for (int i = list_->GetSize() - 1; i >= 0; --i)
            if (list_->GetData()[i] == e)
                return;
        list_->Add(e);
    }
    void AddAllowed(STKPTR p)
    {
        if (Allowed(p))
            Add(STKMS(p));
    }
    static bool Allowed(STKPTR p)
    {
        const NameTableEntry* entry = GetCodeRecord(p);
        return entry && HasGroupRight(p.market, STKPTR(*entry).group);
    }

private:
    EArray<STKMS>* list_;
};

bool Contains(const EArray<STKMS>& list, STKMS e)
{
    for (int i = 0; i < list.GetSize(); ++i)
        if (list.GetData()[i] == e)
            return true;
    return false;
}

}  // namespace

bool MapLinkCode(const std::string& code, STKPTR& found)
{
    std::string longer;
    if (code.size() == 5)
        longer = code.substr(0, 2) + '1' + code.substr(2);
    for (uint32_t i = 0; i < ContractMapList.count && i < kMaxMarkets; ++i) {
        const auto market = static_cast<uint8_t>(ContractMapList.markets[i]);
        const NameTableEntry* entry = MapTradeCode(code.c_str(), market);
        if (!entry && !longer.empty())
            entry = MapTradeCode(longer.c_str(), market);
        if (entry) {
            found = STKPTR(*entry);
            return true;
        }
    }
    return false;
}

int GetQuoteClientState()
{
    return (g_pNormalClnt ? 1 : 0) | (g_pRealDataClnt ? 2 : 0);
}

void GatherSubscription(TMultiViewMain* page, EArray<STKMS>& list)
{
    Candidates c(&list);
    for (const std::string& code : GetLinkInstrumentList()) {
        if (c.Full())
            break;
        STKPTR p;
        if (MapLinkCode(code, p))
            c.AddAllowed(p);
    }
    for (int i = 0; i < Positions.GetSize() && !c.Full(); ++i)
        if (Positions.GetData()[i].Stock.market != 255)
            c.AddAllowed(Positions.GetData()[i].Stock);
    const uint8_t bondMarket = FindMarketIndex(kBondFuturesMarketId);
    for (int i = 0; i < 4 && bondMarket != 255; ++i) {
        const char* code = GetBondFutureCode(i);
        if (const NameTableEntry* entry = code && *code ? FindCodeInMarket(code, bondMarket) : nullptr)
            c.Add(STKMS(STKPTR(*entry)));
    }
    for (int i = 0; i < ConditionOrders.GetSize() && !c.Full(); ++i)
        c.AddAllowed(ConditionOrders.GetData()[i].Stock);
    ForEachArmedAlarm([&](STKPTR p) {
        if (!c.Full())
            c.AddAllowed(p);
    });
    if (page)
        for (int i = page->Panes.GetSize() - 1; i >= 0; --i)
            if (TMultiViewChild* pane = page->Panes.GetAt(i))
                pane->CollectInstruments(&list);
    EArray<CDataAgent>& agents = DataAgents();
    for (int i = 0; i < agents.GetSize() && !c.Full(); ++i)
        if (agents.GetData()[i].IsActive())
            c.AddAllowed(agents.GetData()[i].instrument);
    if (auto* centre = dynamic_cast<SBStockDataCenter*>(DataCenter::Instance()->GetDataCenter(DataCenter::kStatusBar)))
        for (STKPTR p : centre->slotInstruments)
            if (p.IsValid())
                list.Add(STKMS(p));  // always streamed: no rights or repeat test
    if (QuoteBoardVisible())
        ForEachQuoteBoardMember([&](STKPTR p) {
            if (!c.Full())
                c.AddAllowed(p);
        });
    if (list.GetSize() > kMaxSubscription)
        list.SetSize(kMaxSubscription);
}

int ArrangeSubscription(const EArray<STKMS>* current, EArray<STKMS>& list)
{
    if (!current)
        return list.GetSize();
    EArray<STKMS> fresh(list.GetSize() + 1), kept(list.GetSize() + 1);
    for (int i = 0; i < list.GetSize(); ++i)
        (Contains(*current, list.GetData()[i]) ? kept : fresh).Add(list.GetData()[i]);
    if (fresh.GetSize() == 0)
        return kept.GetSize() >= current->GetSize() ? -1 : 0;
    list.SetSize(0);
    for (int i = 0; i < fresh.GetSize(); ++i)
        list.Add(fresh.GetData()[i]);
    for (int i = 0; i < kept.GetSize(); ++i)
        list.Add(kept.GetData()[i]);
    return fresh.GetSize();
}

void TMFrame::SubscribeQuotes(bool incremental)
{
    if (!g_pNormalClnt || !g_pRealDataClnt || !page_)
        return;
    auto* link = static_cast<TRealDataClnt*>(g_pRealDataClnt);
    auto list = std::make_unique<EArray<STKMS>>(kCandidateCapacity);
    GatherSubscription(page_, *list);
    const int newCount = ArrangeSubscription(incremental ? link->Subscription() : nullptr, *list);
    if (newCount < 0)
        return;  // unchanged: nothing to send
    if (SubscriptionObserver)
        SubscriptionObserver(*list, newCount);
    link->Subscribe(list.release(), newCount);
}
