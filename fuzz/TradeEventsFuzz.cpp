// The trading library's events: any kind, any status, in any order, each
// with a buffer laid out as the library lays it out and exactly as large, so
// that a read past a record or a text is caught. Every buffer must come back
// through TraderDllFree exactly once.
//
// Input: a start page and flags, then events of four bytes (kind, status,
// length, path choice) followed by length bytes of payload.
#include "FuzzSupport.h"
#include "TradingFuzz.h"

#include "foundation/UserFolder.h"
#include "platform/File.h"
#include "platform/Win.h"
#include "support/GuiTest.h"
#include "trading/RecordingPanel.h"
#include "trading/engine/CTradeEngine.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// Buffers handed to the engine and not yet freed. Hand adds to the set, the TraderDllFree stub
// takes out, and each run ends by checking that it is empty, so a double free and a leak both
// abort.
std::set<void*> g_handed;
// One window serves all inputs: FuzzSetUp creates it, and the end of each run clears its log.
std::unique_ptr<TestWindow> g_window;
// Not owned. It is null outside a run, so the window handler drops trade events that arrive when
// no engine is there to take them.
CTradeEngine* g_engine = nullptr;
// Built once in FuzzSetUp. Every input gets its own copy through InstallContracts, so this list
// keeps its original values.
std::vector<CContractInfo> g_contracts;

// Allocates exactly as many bytes as it copies, so that a read past the end falls outside the
// block. An empty string still gets one byte, since malloc(0) may return null and null already
// means an event without a buffer.
void* Hand(const std::string& bytes)
{
    void* b = std::malloc(bytes.empty() ? 1 : bytes.size());
    std::memcpy(b, bytes.data(), bytes.size());
    g_handed.insert(b);
    return b;
}

// The files a path in an event may name: all in the investor's folder.
const char* const kPaths[] = {"..\\user\\8001\\fz0.txt", "..\\user\\8001\\fz1.txt", "..\\user\\8001\\missing.txt"};

// The choice is taken modulo 3: 4 gives index 1, fz1.txt, which is written with the content first.
// Index 2 returns a name that is never written here, so the engine also meets a path it cannot
// open.
std::string PathOf(uint8_t choice, const std::string& content)
{
    const char* path = kPaths[choice % 3];
    if (choice % 3 != 2)
        WriteFileAtomic(path, content);
    return path;
}

// Cuts the bytes at their first NUL and adds one back, so the buffer ends right at its terminator:
// "ab", NUL, "cd" becomes three bytes.
std::string Text(const std::string& bytes)
{
    return std::string(bytes.c_str()) + '\0';
}

// Cuts or pads with zeros to exactly the given size: for size 4 the bytes 10 27 become 10 27 00
// 00. A short payload therefore still gives a whole record.
std::string Record(const std::string& bytes, size_t size)
{
    std::string r = bytes.substr(0, size);
    r.resize(size, '\0');
    return r;
}

// Zero means that the kind has no fixed record, and Buffer goes on to the text and file layouts.
// It is asked only for events with status 0.
size_t RecordSize(int kind)
{
    switch (static_cast<TradeEvent>(kind)) {
    case TradeEvent::ContractRecord: return sizeof(CKestInstrumentField);
    case TradeEvent::PositionRecord:
    case TradeEvent::SinglePosition: return sizeof(CKestPositionField);
    case TradeEvent::TradeRecord:
    case TradeEvent::TradeReturn: return sizeof(CKestTradeField);
    case TradeEvent::OrderRecord:
    case TradeEvent::OrderReturn: return sizeof(CKestOrderField);
    case TradeEvent::MaxVolume: return sizeof(CKestMaxVolumeField);
    case TradeEvent::BankRecord:
    case TradeEvent::BankAccount:
    case TradeEvent::BankAccountNotice: return sizeof(CKestTransferBankField);
    case TradeEvent::BankBalance: return 24;
    case TradeEvent::BankTransferRecord: return sizeof(CKestTransferDetailField);
    case TradeEvent::CfmmcLogin: return 52;
    case TradeEvent::TransferLimit: return 4;
    default: return 0;
    }
}

// Tells whether lParam is a plain integer. For such an event nothing is allocated, so nothing may
// be freed either. Two kinds carry a number only when status is 0 and a text otherwise.
bool CarriesNumber(int kind, int status)
{
    switch (static_cast<TradeEvent>(kind)) {
    case TradeEvent::LinkState:
    case TradeEvent::ServerIndex:
    case TradeEvent::ExchangeState: return true;
    case TradeEvent::PasswordChanged:
    case TradeEvent::BrokerNotice: return status == 0;
    default: return kind < 2 || (kind >= 17 && kind <= 20) || (kind >= 31 && kind <= 34) || kind > 38;
    }
}

// The lParam of one event as the library would pass it.
LPARAM Buffer(int kind, int status, bool null, uint8_t choice, const std::string& payload)
{
    // This test comes before the null flag and the status, because a number is passed as it is
    // whatever those say.
    if (CarriesNumber(kind, status)) {
        int32_t n = 0;
        // The temporary record lives until the end of the statement, so its bytes are still there
        // while they are copied. A payload of four FF bytes gives -1.
        std::memcpy(&n, Record(payload, 4).data(), 4);
        return LPARAM(n);
    }
    // Nothing enters g_handed here, so the engine has to cope with a missing buffer without
    // freeing it: the stub aborts on a pointer it does not know.
    if (null)
        return 0;
    // A failed event carries a text whatever record its kind would have on success.
    if (status != 0) {
        // The reference of a refused cancel comes before its text.
        if (kind == int(TradeEvent::CancelError))
            return LPARAM(Hand(Record(Text(payload.substr(0, 12)), 13) + Text(payload.substr(std::min<size_t>(12, payload.size())))));
        return LPARAM(Hand(Text(payload)));
    }
    if (const size_t size = RecordSize(kind))
        return LPARAM(Hand(Record(payload, size)));
    switch (static_cast<TradeEvent>(kind)) {
    case TradeEvent::SettlementFile: return LPARAM(Hand(Text(PathOf(choice, payload))));
    case TradeEvent::LoginDone:
        // A 32-byte record with the path right behind it. With the top bit of the choice set the
        // path is empty and the buffer ends after 33 bytes.
        return LPARAM(Hand(Record(payload, 32) + Text(choice & 0x80 ? std::string() : PathOf(choice, payload))));
    case TradeEvent::FundsFile:
        // The other way round: the path comes first, so where the 16 bytes begin depends on its
        // length. The payload is used twice, as the file's content and as the record.
        return LPARAM(Hand(Text(PathOf(choice, payload)) + Record(payload, 16)));
    case TradeEvent::CancelError:
        // Up to twelve characters of reference fill a field of 13 bytes, which leaves room for the
        // NUL. substr throws when it starts past the end, hence the min: a payload of 5 bytes
        // starts at 5 and gives an empty text.
        return LPARAM(Hand(Record(Text(payload.substr(0, 12)), 13) + Text(payload.substr(std::min<size_t>(12, payload.size())))));
    default: return LPARAM(Hand(Text(payload)));
    }
}

void InstallLibrary()
{
    // Clearing has to come first, as it would wipe the entries that InstallInvestor and the lines
    // below put in.
    TradeDll = {};
    InstallInvestor();
    TradeDll.TraderDllFree = [](void* b) {
        // A buffer freed twice, or one the library never handed out, is a fault.
        if (!g_handed.erase(b))
            std::abort();
        // The address left the set before it is freed, so malloc may hand it out again and Hand
        // can register it anew.
        std::free(b);
    };
    TradeDll.TradeFinalize = [] {};
    TradeDll.GetShortNameOfTradeSystem = [](char* name) {
        if (name)
            std::strcpy(name, "SSEFC");
        return 1;
    };
    // The queries only return a code and send no event. What the engine receives is decided by the
    // input alone, in whatever order its bytes give.
    TradeDll.QueryBrokerNotice = [] { return 0; };
    TradeDll.QuerySettlementInfo = [](const char*, int, int) { return 0; };
    TradeDll.SettlementInfoConfirm = [] { return 0; };
    TradeDll.QueryContract = [] { return 0; };
    TradeDll.QueryOrder = [](int) { return 0; };
    TradeDll.QueryTrade = [](int, int, int) { return 0; };
    TradeDll.QueryInvestorPosition = [](int) { return 0; };
    TradeDll.QuerySinglePosition = [](const char*, char, char, int) { return 0; };
    TradeDll.QueryTradingAccount = [](const char*, int) { return 1; };
    TradeDll.QueryCFMMC = [] { return 0; };
    // No index is refused: even ones name CFFEX and odd ones SHFE.
    TradeDll.GetExchangeID = [](int index, char* id) {
        std::strcpy(id, index & 1 ? "SHFE" : "CFFEX");
        return 0;
    };
    // Every order gets the same reference, so the engine also sees several orders that share one.
    TradeDll.OrderInsert = [](const char*, const char*, double, int, char, char, char, char, char* ref, char*) {
        std::strcpy(ref, "77");
        return 0;
    };
    TradeDll.OrderAction = [](const CKestOrderField*, char*) { return 0; };
    TradeDll.QueryBank = [] { return 0; };
    TradeDll.QueryBankAccount = [](const CKestTransferBankField*) { return 0; };
    TradeDll.QueryFutureToBankLimit = [](const CKestTransferBankField*, const char*) { return 0; };
}

} // namespace

// Each seed is laid out as LLVMFuzzerTestOneInput reads it: a page byte, a flag byte, then events.
// The kinds are below 40 and so pass the modulo unchanged.
std::vector<std::string> FuzzSeeds()
{
    // A login answer, an order, its fill, a position, a bank and its notices.
    auto event = [](int kind, int statusByte, const std::string& payload, uint8_t choice = 0) {
        // The length field is one byte and counts up to 255 bytes of payload.
        return std::string{char(kind), char(statusByte), char(payload.size()), char(choice)} + payload;
    };
    CKestOrderField o{};
    std::strcpy(o.Code, "IF1405");
    std::strcpy(o.OrderRef, "12");
    std::strcpy(o.ExchangeId, "CFFEX");
    o.Direction = '0', o.OffsetFlag = '0', o.HedgeFlag = '1', o.PriceType = '2', o.Status = '3', o.SubmitStatus = '3';
    o.Price = 3900, o.Volume = 2;
    // The struct's raw bytes with an explicit length, because the zeros inside would end a C
    // string.
    const std::string order(reinterpret_cast<const char*>(&o), sizeof o);
    CKestTradeField t{};
    std::strcpy(t.Code, "cu2405");
    std::strcpy(t.OrderRef, "13");
    std::strcpy(t.TradeId, "1");
    t.Direction = '0', t.OffsetFlag = '0', t.HedgeFlag = '1', t.Price = 70000, t.Volume = 3;
    const std::string trade(reinterpret_cast<const char*>(&t), sizeof t);
    CKestPositionField p{};
    std::strcpy(p.Code, "cu2405");
    p.Direction = '2', p.HedgeFlag = '1', p.Volume = 5, p.OpenPrice = 70000, p.PositionPrice = 70000;
    const std::string position(reinterpret_cast<const char*>(&p), sizeof p);
    CKestTransferBankField b{};
    std::strcpy(b.Bytes, "01");
    std::strcpy(b.Bytes + 57, "6222020012");
    const std::string bank(b.Bytes, sizeof b.Bytes);
    const std::string login = event(9, 0, "10" + std::string(30, '\0'), 0);
    // In the first seed, page byte 10 picks kPageTrading and flag byte 0 leaves the switches off.
    // The status byte 0x81 later on decodes to status 1, a failure with a text.
    return {
        std::string{char(10), char(0)} + login + event(13, 0, order) + event(13, 0, "") + event(22, 0, trade) +
            event(11, 0, position) + event(11, 0, "") + event(38, 0x81, "02bank busy") + event(38, 0, bank),
        std::string{char(1), char(7)} + event(4, 0, "statement", 1) + event(5, 0, "") + event(8, 0, "") +
            event(30, 0, std::string("\x01\x00\x01\x00", 4)) + event(7, 0x83, "          12refused"),
        std::string{char(11), char(3)} + event(21, 0, order) + event(16, 0, position) + event(10, 0, "funds", 1) +
            event(23, 0, bank) + event(23, 0, "") + event(37, 0, bank) + event(37, 0, "") + event(36, 0, "\x10\x27"),
    };
}

void FuzzSetUp()
{
    LoadStandardMarkets([] { FuzzWrite("cfg/usersetting.ini", "[InOut]\r\nInOutPlatform=2\r\n"); });
    // Must follow the loading of the markets, because the contracts are mapped onto instruments of
    // those markets.
    g_contracts = StandardContracts();
    InstallLibrary();
    InstallLogger();
    g_window = std::make_unique<TestWindow>();
    // Trade events that reach the window as messages go to the current engine too, next to those
    // the run passes directly.
    g_window->handler = [](HWND, UINT msg, WPARAM w, LPARAM l, LRESULT*) {
        if (msg == WM_TRADE_EVENT && g_engine)
            g_engine->OnTradeEvent(w, l);
        return false;
    };
    if (!g_window->Create(WS_POPUP))
        std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const int kPages[] = {kPageLogin,     kPageWaiting,      kPageStatement,    kPageLoginNotice,
                                 kPageOrders,    kPageTrades,       kPagePositions,    kPageBrokerNotice,
                                 kPageSystemNotice, kPageAutoOrders, kPageTrading,     kPageOrderList,
                                 kPageTradeList, kPagePositionList, kPageQuery,        20};
    if (size < 2)
        return 0;
    std::error_code ec;
    // Files left by the previous input would change what this one does, so the folder starts
    // empty. The error_code form does not throw.
    std::filesystem::remove_all(FuzzRoot() + "/user/8001", ec);
    std::filesystem::create_directories(FuzzRoot() + "/user/8001/stoporder", ec);
    InstallContracts(g_contracts);

    auto engine = std::make_unique<CTradeEngine>(g_window->hwnd);
    RecordingPanel panel(*engine);
    engine->SetPanel(&panel);
    g_engine = engine.get();
    engine->page = kPages[data[0] % 16];
    // One bit for each switch, then two bits for uiMode (0 to 3). The top two bits are taken
    // modulo 3, so 0xC0 gives 3 and then list mode 0.
    engine->tradingReady = data[1] & 1;
    engine->stopOrderRight = data[1] & 2;
    engine->conditionOrderRight = data[1] & 4;
    engine->reLogin = data[1] & 8;
    panel.uiMode = (data[1] >> 4) & 3;
    panel.tradeListMode = (data[1] >> 6) % 3;
    engine->OpenTradeLog("8001", "20240306");

    // An event needs its whole four-byte head. Fewer bytes left at the end are ignored.
    for (size_t at = 2; at + 4 <= size;) {
        const int kind = data[at] % 40;
        const uint8_t s = data[at + 1];
        // With the top bit set the low six bits are the status, and the lowest is forced on so
        // that it cannot be zero: 0x80 gives 1 and 0x86 gives 7. Without the top bit the status is
        // 0.
        const int status = s & 0x80 ? (s & 0x3F) | 1 : 0;
        const bool null = s & 0x40;
        // Cut to what the input still holds: a length byte of 200 with 10 bytes left gives 10. The
        // loop condition keeps the subtraction from going below zero.
        const size_t length = std::min<size_t>(data[at + 2], size - at - 4);
        const uint8_t choice = data[at + 3];
        const std::string payload(reinterpret_cast<const char*>(data + at + 4), length);
        at += 4 + length;
        engine->OnTradeEvent(MakeTradeEventWord(kind, status), Buffer(kind, status, null, choice, payload));
        // Messages the event has posted are handled before the next event is built.
        ProcessMessages();
    }
    ProcessMessages();
    // What the charts then ask for: the marks of each contract.
    for (const CContractInfo& k : g_contracts) {
        LinkPositionRecord positions[4];
        LinkOrderRecord orders[4];
        int np = 0, no = 0;
        engine->GetInstrumentTradeMarks(k.Code, "", positions, 4, np, orders, 4, no, k.Stock);
    }
    // Cleared before the teardown, so that no message reaches an engine that is being taken apart.
    // The panel is detached and the stops are released while the engine still exists; the global
    // lists are emptied after it is gone.
    g_engine = nullptr;
    engine->SetPanel(nullptr);
    engine->ReleaseAllPositionStops();
    engine.reset();
    Positions.RemoveAll();
    ConditionOrders.RemoveAll();
    ReplaceContractTable(nullptr, 0);
    g_window->log.clear();
    // Every buffer handed out came back.
    if (!g_handed.empty())
        std::abort();
    return 0;
}
