// The link between the stand-in trading library and the broker simulator:
// frames of a 12-byte head (length of the body, a word, a flag) and a body.
// From the library the word is a request and the body its fields separated
// by kFieldSeparator; from the broker the word is the event word that the
// library posts, and the body the event's buffer (flag 0: no buffer).
#pragma once

#include <atomic>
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

// What the answers carry beyond their records' plain fields:
// - position (event 11) and single position (16): price form 0 (averages);
//   the first price is the average of the lots held at their own opening
//   prices, the second the position average with yesterday's lots at the
//   previous settlement and today's at their own prices. Today's lots close
//   oldest first among themselves, so the terminal's today part (its
//   opening fills less its close-today fills, first in first out) is the
//   broker's; on CFFEX a plain close takes today's lots first.
// - funds (event 10): after the file's path and its NUL, twelve doubles:
//   available, withdrawable (the two of the library's record), then dynamic
//   equity (动态权益), position profit at the last price (持仓盈亏), risk
//   (margin / equity, 风险度), margin (保证金), frozen margin, frozen fees,
//   closing profit marked to the market (平仓盈亏), fees (手续费), the
//   static balance (上日结存 with the day's transfers) and 上日结存.
// Broker words that the library keeps for itself and never posts.
constexpr uint32_t kLoginInfo = 0xF0001;   // body: fields investor, name, date, system, short name, kind
constexpr uint32_t kEventFile = 0xF0002;   // body: fields word, file name, text; the library writes the file
                                            // and posts the word with its path (and the trailer after a NUL)

// The error numbers of refusals, in an insert error's status and after the
// "Server message:" mark of its text, and the result of a refused call: the
// broker's own checks, then what the exchange refuses.
enum Refusal : int {
    kBadField = 15, kNoContract = 16, kNoSuchOrder = 25, kFinishedOrder = 26, kOverClose = 30, kNoMoney = 31,
    kOverCloseToday = 50, kOverCloseYesterday = 51,
    kExchangeClosed = 2001, kOffTick = 2002, kBeyondLimits = 2003, kTooManyLots = 2004, kNoMarketOrders = 2005,
    kPositionLimit = 2006, kExchangeRefused = 2007,
};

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
// quiet between frames for as long as it likes. Takes no byte of the next
// frame from the link.
bool ReadFrame(int fd, Frame& frame, int partTimeoutMs = kFrameTimeoutMs);

// Reads the frames of one link as ReadFrame does, through a buffer: one
// receive takes whatever the peer has sent, however many frames that is.
// The reader owns the link's incoming bytes from its first read on.
class FrameReader {
public:
    explicit FrameReader(int fd, int partTimeoutMs = kFrameTimeoutMs) : fd_(fd), partTimeoutMs_(partTimeoutMs) {}
    // With quietMs >= 0 the frame must begin within that time too.
    bool Read(Frame& frame, int quietMs = -1);
    // Keeps *partial true from a frame's first byte until it is whole.
    void WatchPart(std::atomic<bool>* partial) { partial_ = partial; }

private:
    struct Deadline;
    // Receives more bytes; false when the link ended or the deadline passed.
    bool Fill(const Deadline* deadline);
    size_t Held() const { return end_ - begin_; }

    int fd_;
    int partTimeoutMs_;
    std::vector<char> buffer_;
    size_t begin_ = 0, end_ = 0;
    std::atomic<bool>* partial_ = nullptr;
};

// Sends one frame: small frames are not held back for the peer's
// acknowledgement (no Nagle delay on the link). While a FrameBatch lives on
// the calling thread the frame is held by it instead.
bool WriteFrame(int fd, uint32_t word, const std::string* body);

// Holds the frames this thread writes while it lives and sends them when it
// ends, each link's in the order written, in one send a link: an answer of
// several frames leaves at once, not frame by frame. Only the outermost batch
// of a thread holds; the peer reads the same bytes either way.
class FrameBatch {
public:
    FrameBatch();
    ~FrameBatch();
    FrameBatch(const FrameBatch&) = delete;
    FrameBatch& operator=(const FrameBatch&) = delete;

private:
    friend bool WriteFrame(int fd, uint32_t word, const std::string* body);
    bool outermost_;
    std::vector<std::pair<int, std::string>> links_;
};

std::vector<std::string> SplitFields(const std::string& body);
std::string JoinFields(const std::vector<std::string>& fields);

} // namespace tradesim
