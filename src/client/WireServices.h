// What the request builder needs from the rest of the program: market ids,
// blocks, the account, the version and local files. The owners install their
// functions at start-up; tests install fakes.
#pragma once

#include <cstdint>
#include <string>

struct SortedListBlock {
    int marketIndex;
    int kind;   // 0 whole market, 1 one group; other kinds are refused
    int group;
};

struct LocalFileFacts {
    uint32_t size;
    uint32_t stampYmdh;  // last-write time in UTC as yyyymmddhh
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
    // The current UTC time as a 16-byte SYSTEMTIME.
    void (*utcSystemTime)(uint8_t out[16]);
    // Up to count bytes of a file from offset; returns the bytes read, -1 when missing.
    int (*readFile)(const std::string& path, uint32_t offset, void* out, int count);
    // Size and stamp of a file; false when missing.
    bool (*fileFacts)(const std::string& path, LocalFileFacts* out);
};

// The installed services; every function is always callable (defaults answer
// "none": id 0, no block, empty credentials, no files).
WireServices& GetWireServices();
void SetWireServices(const WireServices& services);
