// A program folder, made the working folder, holding the standard table with
// a futures market ("fut1") of the given instruments; Load() reads it. Put
// back when it goes: its owner lets go first of whatever points into it.
#pragma once

#include "foundation/UserFolder.h"
#include "marketdata/MarketFixture.h"
#include "marketdata/MarketLookup.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class FuturesMarketFolder {
public:
    // n instruments, code(i) and group(i) of the i-th; tradeCodes also writes
    // the codes as the market's trade codes.
    FuturesMarketFolder(int n, const std::function<std::string(int)>& code, const std::function<uint8_t(int)>& group,
                        bool tradeCodes)
    {
        using namespace fixture;
        std::filesystem::current_path(dir->Bin());
        ResetMarketState();
        UserFolder = "..\\user\\";
        WriteStandardTable(*dir);
        std::vector<MarketInfoRecord> markets = StandardMarkets();
        markets[0].capacity = uint16_t(n);
        dir->Write("cfg/mkinfo.cfg", MarketInfoFileBytes(markets));
        std::vector<NameTableEntry> names;
        std::vector<TradeCodeEntry> trade;
        for (int i = 0; i < n; ++i) {
            const std::string c = code(i);
            names.push_back(Instrument(group(i), c.c_str(), c.c_str()));
            TradeCodeEntry e{};
            std::strncpy(e.code, c.c_str(), sizeof e.code - 1);
            trade.push_back(e);
        }
        dir->Write(CacheFile("fut1", "nametbl"), Bytes(names));
        if (tradeCodes)
            dir->Write(CacheFile("fut1", "nametble"), Bytes(trade));
    }
    ~FuturesMarketFolder()
    {
        io.reset();
        fixture::ResetMarketState();
        std::filesystem::current_path(oldCwd);
    }

    void Load()
    {
        CurrentBarTime = MakeBarTime(2024, 3, 6, 2, 0);
        io = std::make_unique<TDataIO>(nullptr);
    }

    std::string oldCwd = std::filesystem::current_path().string();
    std::unique_ptr<TempFolder> dir = std::make_unique<TempFolder>();
    std::unique_ptr<TDataIO> io;
};
