// Framing shared by both quote-server links: the 10-byte header, the command
// codes, and the request record of the request link with its kinds.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct FrameHeader {
    uint8_t marker;     // '&', or '#' on the real-time link (slow network)
    uint8_t command;    // QuoteCommand
    uint8_t partCount;  // frames of this answer, at least 1
    uint8_t partIndex;  // 0 .. partCount - 1
    uint16_t length;    // payload bytes after the header
    uint16_t sequence;  // request counter in request frames, else 0
    uint8_t flags;      // kFrameCompressed
    uint8_t reserved;
};
#pragma pack(pop)
static_assert(sizeof(FrameHeader) == 10);
static_assert(offsetof(FrameHeader, length) == 4);
static_assert(offsetof(FrameHeader, sequence) == 6);
static_assert(offsetof(FrameHeader, flags) == 8);

constexpr uint8_t kFrameMarker = '&';
constexpr uint8_t kSlowFrameMarker = '#';
constexpr uint8_t kFrameCompressed = 0x80;
constexpr int kFrameHeaderSize = 10;
constexpr int kMaxFramePayload = 8192;
constexpr int kDecodeBufferSize = 16384;
constexpr int kSendQueueSize = 2048;
constexpr int kReceiveBufferSize = kFrameHeaderSize + kMaxFramePayload;

// A header is valid when its marker is known, its length fits and its part
// index lies below its part count. Only the real-time link accepts '#'.
bool IsValidFrameHeader(const FrameHeader& header, bool acceptSlowMarker);

enum QuoteCommand : uint8_t {
    CMD_HEARTBEAT = 1,
    CMD_ERROR = 2,
    CMD_LOGIN = 3,
    CMD_PUSH = 8,
    CMD_TREND = 10,
    CMD_SECOND_TICKS = 11,
    CMD_KLINES = 12,
    CMD_FINANCE = 14,
    CMD_WEIGHTS = 18,
    CMD_TICKS = 20,
    CMD_PASSWORD = 30,
    CMD_HISTORY_TREND = 31,
    CMD_TRADE_CODES = 34,
    CMD_CODE_TABLE = 51,
    CMD_LOGIN_NOTICE = 52,
    CMD_MARKET_INFO = 60,
    CMD_MARKET_LIST = 61,
    CMD_VERSION = 70,
    CMD_SUBSCRIBE = 100,
    CMD_SORTED_LIST = 101,
    CMD_REALTIME_LOGIN = 103,
    CMD_BLOCK_FILES = 111,
    CMD_BLOCK_TYPES = 113,
    CMD_BLOCK_INDEX = 114,
    CMD_MESSAGES = 120,
    CMD_BONDS = 121,
    CMD_SERVER_TIME = 122,
    CMD_BOND_VALUES = 123,
    CMD_FILE = 206,
};

enum RequestKind : uint8_t {
    REQ_MARKET_INFO = 3,
    REQ_MARKET_LIST = 4,
    REQ_CODE_TABLE = 5,
    REQ_KLINES = 8,
    REQ_TREND = 9,
    REQ_SECOND_TICKS = 10,
    REQ_WEIGHTS = 12,
    REQ_TICKS = 13,
    REQ_LOGIN = 15,
    REQ_VERSION = 18,
    REQ_MESSAGES = 20,
    REQ_SORTED_LIST = 22,
    REQ_PASSWORD = 25,
    REQ_FILE = 26,
    REQ_BLOCK_TYPES = 27,
    REQ_BLOCK_INDEX = 28,
    REQ_BLOCK_FILES = 29,
    REQ_HISTORY_TREND = 30,
    REQ_TRADE_CODES = 31,
    REQ_FINANCE = 32,
    REQ_SERVER_TIME = 33,
    REQ_BONDS = 34,
    REQ_BOND_VALUES = 35,
};

// One request of the request link. Fields a kind does not use stay zero.
struct ServerRequest {
    uint8_t kind;
    uintptr_t select;   // 8: period; 22: column code; 26: resume offset; 28: block type; 29: payload address
    uint16_t sub;       // 20: message subtype; 34, 35: mode (low byte)
    uint16_t market;    // market index (low byte); 20: variant; 22: reply mode; 35 mode 1: market id
    char code[24];      // instrument code; 25: the new password (12 bytes)
    uint32_t from;
    uintptr_t to;       // 3: second stamp; 8: end time; 22: the owned list (STKPTR array)
    uint32_t stamp;
    uint16_t table[4];  // 5: second stamp, first wanted, capacity, total; 9: [1] first minute; 22, 29: [2] count
    uint32_t tag;
    char fileName[80];
    void* window;       // requesting window, 0 when none
    uint32_t tick;
};

// Column codes of the sorted list map to the server's sort codes; -1 refuses.
int ServerSortCode(uint32_t columnCode);

// Encodes the payload of one request into work (capacity bytes) and sets its
// command. Returns the payload length, or -1 when the kind is unknown, the
// record is refused or the payload does not fit.
int BuildRequestPayload(const ServerRequest& request, uint8_t* work, int capacity, uint8_t& command);

// Longest list a kind-22 request can carry in one request frame.
constexpr int kMaxSortedListEntries = (kSendQueueSize - kFrameHeaderSize - 9) / 4;
