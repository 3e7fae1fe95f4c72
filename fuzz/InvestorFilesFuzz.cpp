// The per-investor files a trading login reads: the input becomes one of
// them, which is then loaded, shown in the rows and texts that use it, and
// written back.
//
// Input: one byte that chooses the file, then its bytes.
#include "FuzzSupport.h"
#include "TradingFuzz.h"

#include "foundation/UserFolder.h"
#include "platform/File.h"
#include "platform/Win.h"
#include "trading/engine/CTradeEngine.h"
#include "trading/records/RecordTexts.h"
#include "trading/records/Shortcuts.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Setup lets a trade engine write a day's files into this folder, adds some by hand, and FuzzSeeds
// turns those present into seeds. Each input then empties the folder, puts back one file and takes
// a new engine through loading, listing, a fill, an order event and saving. The engine works on
// the global contract, position and condition tables, so contracts are installed before it runs
// and the tables are emptied after it. FuzzSeeds must run after FuzzSetUp and before the first
// input, which deletes what it reads.
constexpr const char* kFolder = "..\\user\\8001\\";

// The files the input may become, in the investor's folder.
const char* const kFiles[] = {"Pending.dat",        "DEALLIST.SET", "Dealed.dat",    "stoporder\\IF140521.sto",
                              "stoporder\\cu240531.sto", "stopordr.ini", "OptionShortcut.dat", "Consign.ini",
                              "scriptorder.ini",    "ordrtime.ini"};
constexpr int kFileCount = int(sizeof kFiles / sizeof kFiles[0]);

// Built once in setup and installed again for each input, because every full run ends by emptying
// the contract table.
std::vector<CContractInfo> g_contracts;

// TradeDll is reset first; a reset further down would wipe the TraderDllFree entry set here.
void InstallLibrary()
{
    TradeDll = {};
    InstallInvestor();
    TradeDll.TraderDllFree = [](void*) {};
    InstallLogger();
}

// Contracts must be installed before this is called, since the row takes its Stock from the
// contract table. A code not found there still gives a row, with an empty STKPTR.
void AddPosition(const char* code, char direction, uint8_t part, int volume)
{
    InvestorPosition_Lite row{};
    std::strcpy(row.Code, code);
    row.Direction = direction;
    row.HedgeFlag = '1';
    row.Part = part;
    row.Volume = volume;
    row.OpenAvgPrice = row.PositionAvgPrice = 100;
    row.Stock = FindContract(code) ? FindContract(code)->Stock : STKPTR();
    Positions.Add(row);
}

// One login's reading of the investor's files, then what shows them and
// writes them back.
void ReadAndWriteBack(CTradeEngine& engine)
{
    engine.settings = LoadTradeSettings(kFolder);
    LoadShortcutContracts(kFolder);
    LoadOptionShortcuts(kFolder);
    char mode = 0;
    int32_t value = 0;
    GetOptionShortcut(5, &mode, &value);
    SetOptionShortcut(kFolder, 9, '1', 5);
    engine.LoadPendingOrders();
    engine.LoadConditionOrders("20240306");
    // The rows go in before LoadStopOrders and the loop over Positions below, so both have
    // positions to work on: one of IF1405, and cu2405 split into parts 1 and 2.
    AddPosition("IF1405", '2', 0, 3);
    AddPosition("cu2405", '3', 1, 2);
    AddPosition("cu2405", '3', 2, 1);
    engine.LoadStopOrders(20240306);
    for (int i = 0; i < Positions.GetSize(); ++i) {
        double stop = 0, profit = 0;
        int stopVolume = 0, profitVolume = 0;
        engine.SummarizePositionStops(Positions.GetData()[i], stop, stopVolume, profit, profitVolume);
    }
    engine.ListAutoOrders();
    engine.ConditionOrderRows(0);
    engine.ConditionOrderRows(1);
    engine.LogAutoStopSettings();
    engine.NextPendingOrderRef();
    // A fill of an order with stops attached in scriptorder.ini; a day's
    // order without its time, which ordrtime.ini gives.
    Trade_Lite fill{};
    std::strcpy(fill.Code, "IF1405");
    std::strcpy(fill.OrderRef, "7");
    fill.Direction = '0';
    fill.OffsetFlag = '0';
    fill.HedgeFlag = '1';
    fill.Price = 3900;
    fill.Volume = 1;
    engine.ApplyTradeToPositions(fill);
    CKestOrderField o{};
    std::strcpy(o.Code, "IF1405");
    // The reference is padded with blanks, while the key in the seeded ordrtime.ini is a bare 7.
    std::strcpy(o.OrderRef, "  7");
    o.Direction = '0', o.OffsetFlag = '0', o.HedgeFlag = '1', o.Status = '3', o.Volume = 1;
    void* record = &o;
    // The event carries the address of the local order, so o has to stay alive until the call
    // returns.
    engine.OnTradeEvent(MakeTradeEventWord(int(TradeEvent::OrderRecord), 0), reinterpret_cast<LPARAM>(record));
    engine.SavePendingOrders();
    engine.SaveConditionOrders();
    engine.SaveStopOrders(nullptr, true);
    SaveShortcutContracts(kFolder);
    SaveOptionShortcuts(kFolder);
}

} // namespace

std::vector<std::string> FuzzSeeds()
{
    // A login on files the program wrote itself: every file of the folder
    // becomes one seed.
    std::vector<std::string> seeds;
    const std::string folder = FuzzRoot() + "/user/8001/";
    for (int i = 0; i < kFileCount; ++i) {
        std::string name = kFiles[i];
        for (char& c : name)
            if (c == '\\')
                c = '/';
        std::string bytes;
        // The first byte is the index in kFiles, which the target's modulo gives back unchanged: 8
        // stands for scriptorder.ini both here and there. A file that is not there yields no seed.
        if (ReadFileWhole(folder + name, bytes))
            seeds.push_back(std::string(1, char(i)) + bytes);
    }
    return seeds;
}

void FuzzSetUp()
{
    LoadStandardMarkets();
    g_contracts = StandardContracts();
    InstallLibrary();

    // Files of every kind, as a trading day leaves them: the seeds.
    std::error_code ec;
    std::filesystem::create_directories(FuzzRoot() + "/user/8001/stoporder", ec);
    InstallContracts(g_contracts);
    CTradeEngine engine;
    engine.OpenTradeLog("8001", "20240306");
    engine.KeepOrderForOpening("CFFEX", "IF1405", '0', '1', '1', 3900.2, 2, SYSTEMTIME{}, true);
    engine.SavePendingOrders();
    ConditionOrder c{};
    std::strcpy(c.Code, "IF1405");
    c.Direction = '0', c.OffsetFlag = '0', c.HedgeFlag = '1', c.TriggerKind = 0, c.ConfirmTicks = 2, c.PriceKind = 2;
    const double trigger = 3900;
    // The trigger price is stored as the raw bytes of a double, hence the copy rather than an
    // assignment.
    std::memcpy(c.TriggerValue, &trigger, sizeof trigger);
    c.OrderPrice = 3901, c.StopPrice = 3880, c.ProfitPrice = 3950, c.Volume = 1, c.CancelSeconds = -1;
    ConditionOrders.Add(c);
    c.TriggerKind = 3;
    ConditionOrders.Add(c);
    // Both orders, alike but for trigger kinds 0 and 3, are saved before one is fired, so firing
    // cannot alter what the file holds.
    engine.SaveConditionOrders();
    engine.FireConditionOrder(1, FindContract("IF1405"));
    AddPosition("IF1405", '2', 0, 3);
    AddPosition("cu2405", '3', 1, 2);
    AddPosition("cu2405", '3', 2, 1);
    // The indexes follow the order of the AddPosition calls above: 0 is the IF1405 row, 1 the
    // first cu2405 row.
    engine.AddPositionStop(Positions.GetData()[0], 2, 3880, 5, 3950, 3900, true, 20240306);
    engine.AddPositionStop(Positions.GetData()[1], 2, 70500, 0, 69000, 0, false, 0);
    engine.SaveStopOrders(nullptr, false);
    // Stops are released while their rows are still in Positions; the target keeps the same order.
    engine.ReleaseAllPositionStops();
    Positions.RemoveAll();
    ConditionOrders.RemoveAll();
    // These texts are written after the engine's save calls, so they replace anything those calls
    // left under the same names.
    WriteFileAtomic(std::string(kFolder) + "stopordr.ini", "[Stop]\r\nIF140521=3880,5,3950,3900,\r\n");
    WriteFileAtomic(std::string(kFolder) + "Consign.ini",
                    "[ShortCut]\r\nsc1=if,IF1405\r\nsc2=cu,cu2405\r\n[Config]\r\nPending=10000009\r\n"
                    "[AutoBuyStop]\r\nIF=5,10,2\r\n[AutoSellStop]\r\ncu=3,0,1\r\n[Script]\r\nStopTrigger=3\r\n");
    WriteFileAtomic(std::string(kFolder) + "scriptorder.ini", "[Order]\r\n7=3880.000,5.000,3950.000\r\n");
    WriteFileAtomic(std::string(kFolder) + "ordrtime.ini", "[Insert]\r\n7=09:30:00\r\n");
    LoadOptionShortcuts(kFolder);
    ReplaceContractTable(nullptr, 0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An empty input has no byte to choose a file with.
    if (size < 1)
        return 0;
    // Only the chosen file exists, as the input gives it.
    const std::string folder = FuzzRoot() + "/user/8001/";
    std::error_code ec;
    // Files from setup or from the save calls of the previous input would otherwise be loaded too,
    // and a result would depend on what ran before.
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder + "stoporder", ec);
    // Any byte picks a file: with ten names, 8, 18 and 28 all choose scriptorder.ini.
    std::string name = kFiles[data[0] % kFileCount];
    for (char& c : name)
        if (c == '\\')
            c = '/';
    // An input of one byte gives an empty file, which the loaders must also cope with.
    FuzzWrite("user/8001/" + name, data + 1, size - 1);

    InstallContracts(g_contracts);
    {
        // The inner block destroys the engine before the tables it worked on are emptied.
        CTradeEngine engine;
        engine.stopOrderRight = true;
        engine.OpenTradeLog("8001", "20240306");
        ReadAndWriteBack(engine);
        engine.ReleaseAllPositionStops();
    }
    Positions.RemoveAll();
    ConditionOrders.RemoveAll();
    ReplaceContractTable(nullptr, 0);
    ProcessMessages(); // the lists' change notices
    return 0;
}
