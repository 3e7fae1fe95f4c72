// The link between the stand-in trading library and the broker simulator:
// frames of a 12-byte head (length of the body, a word, a flag) and a body.
// From the library the word is a request and the body its fields separated
// by kFieldSeparator; from the broker the word is the event word that the
// library posts, and the body the event's buffer (flag 0: no buffer).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tradesim {

constexpr char kFieldSeparator = '\x1f';
constexpr uint32_t kMaxBody = 1 << 20;

enum Request : uint32_t {
    kLogin = 1,
    kLogout,
    kInsert,
    kCancel,
    kQueryContracts,
    kQueryOrders,
    kQueryTrades,
    kQueryPositions,
    kQueryAccount,
    kQuerySettlement,
    kConfirmSettlement,
    kQueryNotice,
    kQueryMaxVolume,
    kQuerySinglePosition,
    kChangePassword,
    kQueryBanks,
    kQueryBankAccount,
    kQueryBankBalance,
    kQueryTransfers,
    kQueryTransferLimit,
    kTransferIn,
    kTransferOut,
    kQueryCfmmc,
    kQueryHistory,      // money history, trade statistics, position detail
    kQuerySingleOrder,
};

// Broker words that the library keeps for itself and never posts.
constexpr uint32_t kLoginInfo = 0xF0001;   // body: fields investor, name, date, system, short name, kind
constexpr uint32_t kEventFile = 0xF0002;   // body: fields word, file name, text; the library writes the file
                                            // and posts the word with its path (and the trailer after a NUL)

struct Frame {
    uint32_t word = 0;
    bool hasBody = false;
    std::string body;
};

std::string EncodeFrame(uint32_t word, const std::string* body);
// A frame once begun must be whole within this time.
constexpr int kFrameTimeoutMs = 10000;

// Blocking read of one frame; false when the link ended, the frame is bad, or
// a frame begun did not come whole within partTimeoutMs. A link may stay
// quiet between frames for as long as it likes.
bool ReadFrame(int fd, Frame& frame, int partTimeoutMs = kFrameTimeoutMs);
// Sends one frame at once: small frames are not held back for the peer's
// acknowledgement (no Nagle delay on the link).
bool WriteFrame(int fd, uint32_t word, const std::string* body);

std::vector<std::string> SplitFields(const std::string& body);
std::string JoinFields(const std::vector<std::string>& fields);

} // namespace tradesim
