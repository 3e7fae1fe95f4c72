// The contract answer: one instrument per event, collected in a temporary
// file and read back, sorted and grouped once at its end.
#include "trading/engine/CTradeEngine.h"

#include "foundation/LatencyRecorder.h"
#include "marketdata/MarketLookup.h"
#include "platform/File.h"
#include "platform/Ini.h"
#include "platform/Text.h"
#include "trading/records/RecordTexts.h"
#include "trading/records/TradeCodeIndex.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <algorithm>
#include <new>

namespace {

// The recorder slot that OnContractRecord passes with each of its stamps.
constexpr unsigned kStampContracts = 4;
// Contracts reach the temporary file in blocks of about this many bytes.
constexpr size_t kContractBlock = 64 * 1024;

struct StopTicks {
    unsigned loss = 0, profit = 0, floatTicks = 0;
};

// Reads one "loss,profit,float" triple. Parts that are absent keep the zeros StopTicks starts
// with, so "10,20" gives 10, 20 and 0.
StopTicks ReadStopTicks(const char* section, const char* key, const std::string& consign)
{
    char text[65] = {};
    GetPrivateProfileString(section, key, "0,0,0", text, sizeof text, consign.c_str());
    StopTicks t;
    std::sscanf(text, "%u,%u,%u", &t.loss, &t.profit, &t.floatTicks);
    // Float ticks count only together with a stop loss: "0,20,5" becomes 0, 20 and 0.
    if (t.loss == 0)
        t.floatTicks = 0;
    return t;
}

// The investor's defaults of one product, read once per contract load.
ProductDefaults ReadProductDefaults(const std::string& product, const std::string& consign)
{
    const char* file = consign.c_str();
    ProductDefaults d;
    // A product without an entry gets an opening volume of 1; the closing volume and the hedge
    // flag fall back to 0.
    d.defVol = GetPrivateProfileInt("DefVol", product.c_str(), 1, file);
    d.defCloseVol = GetPrivateProfileInt("DefCloseVol", product.c_str(), 0, file);
    d.defaultHedge = GetPrivateProfileInt("DefaultHeage", product.c_str(), 0, file);
    const StopTicks buy = ReadStopTicks("AutoBuyStop", product.c_str(), consign);
    const StopTicks sell = ReadStopTicks("AutoSellStop", product.c_str(), consign);
    // Both arrays keep the order loss, profit, float ticks, and BuildContract reads them by these
    // same indexes.
    d.buy[0] = buy.loss;
    d.buy[1] = buy.profit;
    d.buy[2] = buy.floatTicks;
    d.sell[0] = sell.loss;
    d.sell[1] = sell.profit;
    d.sell[2] = sell.floatTicks;
    return d;
}

// The contract a library instrument becomes on the first market that knows it.
bool BuildContract(const CKestInstrumentField& in, const TradeCodeIndex& codes, const ProductDefaults& d,
                   CContractInfo& out)
{
    // The index has to be built before this call, and both callers do so with codeIndex_.Build().
    // On an unknown code the function returns false and leaves out untouched.
    NameTableEntry* entry = codes.Find(in.Code);
    if (!entry)
        return false;
    out = CContractInfo{};
    std::memcpy(out.Code, in.Code, sizeof out.Code);
    // The whole field is copied, so the last byte is forced to be the terminator; a code keeps at
    // most 31 characters, and the exchange id below at most 7.
    out.Code[31] = '\0';
    std::memcpy(out.ExchangeId, in.ExchangeId, sizeof out.ExchangeId);
    out.ExchangeId[7] = '\0';
    out.VolumeMultiple = in.VolumeMultiple;
    out.PriceTick = in.PriceTick;
    out.DefVol = d.defVol;
    out.DefCloseVol = d.defCloseVol;
    out.DefaultHeage = d.defaultHedge;
    out.BuyStopLossTicks = d.buy[0];
    out.BuyTakeProfitTicks = d.buy[1];
    out.BuyFloatTicks = d.buy[2];
    out.SellStopLossTicks = d.sell[0];
    out.SellTakeProfitTicks = d.sell[1];
    out.SellFloatTicks = d.sell[2];
    out.Stock = STKPTR(*entry);
    return true;
}

// Neighbouring contracts with one display name form a group.
void RebuildContractGroups()
{
    // Each name is compared only with the one before it, so ContractTable has to be sorted
    // already. The names A, A, B give two groups, rows 0 to 1 and row 2. Groups hold row numbers,
    // so they must be rebuilt whenever the table is replaced.
    ContractGroups.RemoveAll();
    const bool twice = SelectContractTwice();
    char previous[32] = {};
    for (int i = 0; i < ContractCount; ++i) {
        char name[32] = {};
        FormatContractDisplayName(ContractTable[i], name, twice);
        if (i > 0 && std::strcmp(name, previous) == 0)
            continue;
        // A new name at row i means the group before it ended at row i - 1.
        if (ContractGroups.GetSize() > 0)
            ContractGroups.GetData()[ContractGroups.GetSize() - 1].Last = i - 1;
        ContractNameList group{};
        std::memcpy(group.Name, name, sizeof group.Name);
        group.First = i;
        group.Last = i;
        ContractGroups.Add(group);
        std::memcpy(previous, name, sizeof previous);
    }
    // No further name follows to close the last group, so it is closed here; an empty table has no
    // group to close.
    if (ContractGroups.GetSize() > 0)
        ContractGroups.GetData()[ContractGroups.GetSize() - 1].Last = ContractCount - 1;
}

} // namespace

// Takes one call per instrument, then a call with status 0 and a null record that ends the load. A
// status other than 0 ends the login, and record then points to an error text instead of an
// instrument.
void CTradeEngine::OnContractRecord(int status, CKestInstrumentField* record)
{
    TimeRecorder& recorder = *TimeRecorder::Instance();
    recorder.Stamp(kStampContracts, 1, 0);
    // Records that outlive a failed or ended load start nothing.
    if (!contractLoadRunning_)
        return;
    // The first call of a load, even if it is already the end mark, opens the file and clears what
    // an earlier load collected. FinishContractLoad therefore always has a handle to work with.
    if (contractFile_ < 0) {
        const std::string path = InvestorFile("Contract.dat");
        contractFile_ = path.empty() ? -1 : FileOpen(path, kFileWrite | kFileCreate);
        // The file must start empty, since FinishContractLoad compares its size with the number of
        // contracts and leftover bytes would fail that check.
        if (contractFile_ < 0 || !FileTruncate(contractFile_, 0)) {
            if (contractFile_ >= 0)
                FileClose(contractFile_);
            contractFile_ = -1;
            contractLoadRunning_ = false;
            FailLogin(u8"查询商品失败，临时文件写入失败。"_gbk);
            return;
        }
        collecting.clear();
        contractPending_.clear();
        codeIndex_.Build();
        productDefaults_.clear();
    }
    recorder.Stamp(kStampContracts, 0, 1);
    if (status != 0) {
        FileClose(contractFile_);
        // The -1 keeps LogoutByUser, which FailLogin calls, from closing the same handle a second
        // time.
        contractFile_ = -1;
        contractLoadRunning_ = false;
        FailLogin(record ? std::string(reinterpret_cast<const char*>(record)) : u8"查询商品失败，系统内存不足。"_gbk);
        return;
    }
    if (!record) {
        FinishContractLoad();
        return;
    }
    recorder.Stamp(kStampContracts, 0, 2);
    if (record->Tradable == 0)
        return;
    // The instrument is kept even if no market knows its code yet, so RebuildContractTable can try
    // it again with a newer index.
    collecting.push_back(*record);
    recorder.Stamp(kStampContracts, 0, 3);
    char code[32];
    CopyField(code, record->Code);
    const std::string product = GetProductKey(code);
    auto defaults = productDefaults_.find(product);
    // The ini file is read only for the first instrument of a product; later ones find the product
    // in the map.
    if (defaults == productDefaults_.end())
        defaults = productDefaults_.emplace(product, ReadProductDefaults(product, InvestorFile("Consign.ini"))).first;
    recorder.Stamp(kStampContracts, 0, 4);
    CContractInfo contract;
    bool writeFailed = false;
    const bool mapped = BuildContract(*record, codeIndex_, defaults->second, contract);
    recorder.Stamp(kStampContracts, 0, 5);
    if (mapped) {
        // The contract goes to the file as its raw bytes and is read back into an array the same
        // way, so CContractInfo has to stay plain data without owning members.
        contractPending_.append(reinterpret_cast<const char*>(&contract), sizeof contract);
        // A failed flush changes only the status text here. The load runs on, and the size check
        // in FinishContractLoad rejects the short file.
        if (contractPending_.size() >= kContractBlock)
            writeFailed = !FlushContracts();
        // Counts every mapped contract, also those of a block that could not be written; that
        // difference is what reveals the loss at the end.
        ++contractLoadCount_;
    }
    recorder.Stamp(kStampContracts, 0, 6);
    char text[64];
    std::snprintf(text, sizeof text, u8"更新商品列表...%i"_gbk.c_str(), contractLoadCount_);
    recorder.Stamp(kStampContracts, 0, 7);
    Ui().SetText(PanelText::LoginStatus, writeFailed ? u8"写入临时文件失败。"_gbk : std::string(text));
    recorder.Stamp(kStampContracts, 0, 8);
}

// Builds the table anew from the instruments of the last load, without asking the library. The
// index and the product defaults are renewed first, so changed markets and ini entries take
// effect.
void CTradeEngine::RebuildContractTable()
{
    codeIndex_.Build();
    productDefaults_.clear();
    const std::string consign = InvestorFile("Consign.ini");
    std::vector<CContractInfo> built;
    for (const CKestInstrumentField& in : instruments) {
        char code[32];
        CopyField(code, in.Code);
        const std::string product = GetProductKey(code);
        auto defaults = productDefaults_.find(product);
        if (defaults == productDefaults_.end())
            defaults = productDefaults_.emplace(product, ReadProductDefaults(product, consign)).first;
        CContractInfo contract;
        if (BuildContract(in, codeIndex_, defaults->second, contract))
            built.push_back(contract);
    }
    // If the memory is not there, table stays null and the count below becomes 0, so the contract
    // table ends up empty instead of half filled.
    CContractInfo* table = built.empty() ? nullptr : new (std::nothrow) CContractInfo[built.size()];
    if (table)
        std::copy(built.begin(), built.end(), table);
    const int count = table ? int(built.size()) : 0;
    // RebuildContractGroups relies on this order to find equal names side by side.
    if (count > 0)
        std::qsort(table, size_t(count), sizeof(CContractInfo), CompareContractByInstrument);
    ReplaceContractTable(table, count);
    std::vector<std::string> codes;
    for (int i = 0; i < ContractCount; ++i)
        codes.emplace_back(ContractTable[i].Code);
    // The pickers still hold the old codes here; in FinishContractLoad OnSettlementConfirmed has
    // already cleared them.
    Ui().ClearContractPickers();
    Ui().FillContractPickers(codes);
    RebuildContractGroups();
}

// Writes the pending bytes in one piece and reports whether all of them arrived; an empty buffer
// counts as written. The buffer is cleared in either case, so a failed block is not tried again
// and leaves the file short.
bool CTradeEngine::FlushContracts()
{
    const bool written = contractPending_.empty() ||
                         FileWrite(contractFile_, contractPending_.data(), contractPending_.size()) ==
                             int64_t(contractPending_.size());
    contractPending_.clear();
    return written;
}

void CTradeEngine::FinishContractLoad()
{
    // From here on, records that still arrive are ignored by OnContractRecord.
    contractLoadRunning_ = false;
    // The collected list becomes the current one, and the clear below drops the list it replaced.
    instruments.swap(collecting);
    collecting.clear();
    FlushContracts(); // a short file fails the size check below
    FileClose(contractFile_);
    contractFile_ = -1;
    // The count is taken out before the member is reset, so the next load starts from 0.
    const int count = contractLoadCount_;
    contractLoadCount_ = 0;
    const std::string path = InvestorFile("Contract.dat");
    if (count < 1) {
        DeleteFile(path);
        FailLogin(u8"没有可以交易的商品。"_gbk);
        return;
    }
    // Common way out once the file has been written: it removes the file and ends the login. It
    // neither closes h nor frees table, so each path does that before calling it.
    auto fail = [&](const char8_t* utf8) {
        DeleteFile(path);
        FailLogin(GbkLiteral(utf8));
        LogAutoStopSettings();
    };
    const int h = FileOpen(path, kFileRead);
    if (h < 0)
        return fail(u8"读取临时文件失败。");
    // The file must hold exactly count contracts; with a count of 3, anything but three times the
    // size of CContractInfo means that a write failed.
    if (FileSize(h) != int64_t(count) * int64_t(sizeof(CContractInfo))) {
        FileClose(h);
        return fail(u8"写入临时文件失败。");
    }
    CContractInfo* table = new (std::nothrow) CContractInfo[count];
    if (!table) {
        FileClose(h);
        return fail(u8"内存不足。");
    }
    if (FileRead(h, table, size_t(count) * sizeof(CContractInfo)) != int64_t(count) * int64_t(sizeof(CContractInfo))) {
        delete[] table;
        FileClose(h);
        return fail(u8"读取临时文件失败。");
    }
    FileClose(h);
    DeleteFile(path);
    // The file has the contracts in order of arrival; sorting comes before the table is replaced
    // because the groups are formed from neighbours.
    std::qsort(table, size_t(count), sizeof(CContractInfo), CompareContractByInstrument);
    ReplaceContractTable(table, count);
    std::vector<std::string> codes;
    codes.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        codes.emplace_back(ContractTable[i].Code);
    Ui().FillContractPickers(codes);
    LoadShortcutContracts(InvestorFolder());
    RebuildContractGroups();
    const std::string date = TradeGetTradeDate();
    LoadPendingOrders();
    LoadConditionOrders(date);
    // OnOrderRecord recognises the login chain by this page, so it is set before the orders are
    // requested.
    page = kPageOrders;
    Ui().ShowPage(page);
    ChainStep(PanelList::Orders);
    LogAutoStopSettings();
}
