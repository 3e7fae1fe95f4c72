#include "client/WireServices.h"

#include <chrono>
#include <cstring>

namespace {

void UtcNow(uint8_t out[16])
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const auto day = floor<days>(now);
    const year_month_day ymd(day);
    const hh_mm_ss<milliseconds> time(duration_cast<milliseconds>(now - day));
    const uint16_t fields[8] = {
        static_cast<uint16_t>(static_cast<int>(ymd.year())),
        static_cast<uint16_t>(static_cast<unsigned>(ymd.month())),
        static_cast<uint16_t>(weekday(day).c_encoding()),
        static_cast<uint16_t>(static_cast<unsigned>(ymd.day())),
        static_cast<uint16_t>(time.hours().count()),
        static_cast<uint16_t>(time.minutes().count()),
        static_cast<uint16_t>(time.seconds().count()),
        static_cast<uint16_t>(time.subseconds().count()),
    };
    for (int i = 0; i < 8; ++i) {
        out[2 * i] = static_cast<uint8_t>(fields[i]);
        out[2 * i + 1] = static_cast<uint8_t>(fields[i] >> 8);
    }
}

WireServices Defaults()
{
    WireServices s;
    s.marketId = [](int) -> uint16_t { return 0; };
    s.marketTradingDate = [](int) -> uint32_t { return 0; };
    s.findBlock = [](int, SortedListBlock*) { return false; };
    s.loginCredentials = [](char user[16], char password[12]) {
        std::memset(user, 0, 16);
        std::memset(password, 0, 12);
    };
    s.accountCredentials = s.loginCredentials;
    s.programVersion = []() -> uint32_t { return 0; };
    s.utcSystemTime = UtcNow;
    s.readFile = [](const std::string&, uint32_t, void*, int) { return -1; };
    s.fileFacts = [](const std::string&, LocalFileFacts*) { return false; };
    return s;
}

WireServices g_services = Defaults();

} // namespace

WireServices& GetWireServices() { return g_services; }

void SetWireServices(const WireServices& services)
{
    // A null entry keeps the default, so callers install only what they own.
    const WireServices d = Defaults();
    WireServices s = services;
    if (!s.marketId) s.marketId = d.marketId;
    if (!s.marketTradingDate) s.marketTradingDate = d.marketTradingDate;
    if (!s.findBlock) s.findBlock = d.findBlock;
    if (!s.loginCredentials) s.loginCredentials = d.loginCredentials;
    if (!s.accountCredentials) s.accountCredentials = d.accountCredentials;
    if (!s.programVersion) s.programVersion = d.programVersion;
    if (!s.utcSystemTime) s.utcSystemTime = d.utcSystemTime;
    if (!s.readFile) s.readFile = d.readFile;
    if (!s.fileFacts) s.fileFacts = d.fileFacts;
    g_services = s;
}
