// What the request builder needs from the rest of the program: market ids,
// blocks, the account and the version. The owners install their functions at
// start-up; tests install fakes.
#pragma once

#include <cstdint>

struct SortedListBlock {
    int marketIndex;
    int kind;   // 0 whole market, 1 one group; other kinds are refused
    int group;
};

struct WireServices {
    // The 16-bit id of the market at index (0-127); 0 when out of range.
    uint16_t (*marketId)(int marketIndex);
    // The market's trading date as a BarTime.
    uint32_t (*marketTradingDate)(int marketIndex);
    // The block with this id; false when there is none.
    bool (*findBlock)(int blockId, SortedListBlock* out);
    // User name (16) and password (12) of the login request.
    void (*loginCredentials)(char user[16], char password[12]);
    // User name (16) and current password (12) of the password change.
    void (*accountCredentials)(char user[16], char password[12]);
    // major * 10,000,000 + minor * 10,000 + build.
    uint32_t (*programVersion)();
};

// The installed services; every function is always callable. Defaults: market
// ids and dates from the market table, blocks from the block tables,
// credentials from the settings, version 0 (the program installs its own).
WireServices& GetWireServices();
void SetWireServices(const WireServices& services);
