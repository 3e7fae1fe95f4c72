// The market tables read at a reload: the first byte picks the file of the
// standard table that the rest of the input replaces.
#include "FuzzSupport.h"

#include "marketdata/MarketFixture.h"

namespace {

const char* const kFiles[] = {
    "cfg/mkinfo.cfg",
    "user/data/sh/nametbl.kt",
    "user/data/fut1/nametble.kt",
    "cfg/holiday.ini",
    "cfg/FridayEx.ini",
};
constexpr size_t kFileCount = sizeof kFiles / sizeof kFiles[0];

} // namespace

std::vector<std::string> FuzzSeeds()
{
    using namespace fixture;
    return {
        std::string(1, '\0') + MarketInfoFileBytes(StandardMarkets()),
        std::string(1, '\0') + MarketInfoFileBytes(StandardMarkets(), 200),
        std::string(1, '\1') + Bytes<NameTableEntry>({Instrument(0, "600000", "A"), Instrument(1, "000001", "B")}),
        std::string(1, '\2') + TradeCodes({"SR1405", "SR1409"}),
        std::string(1, '\3') + "[fut1-2024]\n01=1\n02=9,12,13\n",
        std::string(1, '\4') + "[fut1]\nFlag=1\nValue=230\n",
    };
}

void FuzzSetUp() {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    LoadStandardMarkets([&] { FuzzWrite(kFiles[data[0] % kFileCount], data + 1, size - 1); });
    return 0;
}
