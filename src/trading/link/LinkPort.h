// The UDP link with a trading client on the same machine: the client logs
// in, sends its positions, orders and instrument list, gets a quote per push
// and trades instrument picks both ways. One receive thread; the GUI thread
// sends and reads the buffers under the link's lock.
#pragma once

#include "marketdata/LinkRecords.h"
#include "marketdata/MarketTypes.h"
#include "platform/WinTypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

struct RealQuoteRecord;

#pragma pack(push, 1)
struct LinkListRecord {
    uint8_t reserved[12];
    char code[32];
};
static_assert(sizeof(LinkListRecord) == 44);

struct LinkCodeRecord {
    uint8_t reserved[12];
    char code[32];
    char shortCode[8];
    uint8_t flag;
    uint8_t flag2;
    double price;
};
static_assert(sizeof(LinkCodeRecord) == 62);

struct LinkQuoteRecord {
    uint8_t kind = 1, version = 3;
    uint8_t reserved[2] = {};
    char code[36] = {};
    int32_t prevClose, prevSettlement, open, high, low, last, upperLimit, lowerLimit, average, average2;
    int32_t volume;
    int32_t openInterest, prevOpenInterest;
    double amount;
    int32_t bids[5][2];
    int32_t asks[5][2];
    int32_t closing = -4096;
};
static_assert(sizeof(LinkQuoteRecord) == 184);
#pragma pack(pop)

constexpr int kLinkListRoom = 64;
constexpr uint16_t kDefaultLinkPort = 13159;
// wParam of WM_USER+1541 from the link.
enum LinkNotice : int { kLinkMarksChanged = 0, kLinkCodePicked = 1, kLinkListChanged = 2 };

class LinkPort {
public:
    LinkPort() = default;
    ~LinkPort() { Stop(); }
    LinkPort(const LinkPort&) = delete;
    LinkPort& operator=(const LinkPort&) = delete;

    // Binds 127.0.0.1 at port (0: the system chooses) and starts the thread.
    bool Start(HWND frame, uint16_t port);
    void Stop();
    uint16_t Port() const { return port_; }
    bool Linked() const { return peerPort_ != 0; }

    void SendQuote(STKPTR instrument, const RealQuoteRecord& quote);
    void SendCode(const char* code, const char* shortCode, uint8_t flag, uint8_t flag2, double price);
    void SendCheck();
    void DropPeer();

    std::vector<LinkListRecord> InstrumentList();
    void PositionsAndOrders(const char* code1, const char* code2, LinkPositionRecord* positions, int positionRoom,
                            LinkOrderRecord* orders, int orderRoom);

    // Where notices go; unset: WM_USER+1541 to the frame (wParam 1 carries a
    // heap copy of the code record, freed with delete by the receiver).
    std::function<void(int notice, const LinkCodeRecord* code)> notify;
    // Milliseconds of silence before a probe and before the client is dropped.
    uint32_t checkAfterMs = 3000, dropAfterMs = 15000;

private:
    // The client's records: a set's first record empties them, its last one
    // makes them readable; one that comes late lands in place.
    struct SetBuffer {
        std::vector<uint8_t> records; // room for whole blocks of 64
        int capacity = 0;
        int count = 0;                // readable records
    };
    void Loop();
    void Dispatch(const uint8_t* data, int length, uint32_t ip, uint16_t port);
    void Notify(int notice, const LinkCodeRecord* code = nullptr);
    void SendTo(const void* data, int length, uint16_t port);
    bool StoreSetRecord(SetBuffer& set, const uint8_t* record, size_t size, bool orders);

    HWND frame_ = nullptr;
    uintptr_t socket_ = ~uintptr_t(0);
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    uint16_t port_ = 0;
    uint32_t ownId_ = 0;
    std::atomic<uint32_t> peerId_{0}, peerPort_{0}, lastHeard_{0};
    std::mutex lock_;
    SetBuffer positions_, orders_;
    std::vector<LinkListRecord> list_;
};

// The program's link, started after the quote login and stopped at close.
LinkPort& TradingLink();
bool StartLinkPort(HWND frame);
bool StopLinkPort();
void SendLinkQuote(STKPTR instrument, const RealQuoteRecord& quote);
// The port of usersetting.ini [Parameter] Linkport.
uint16_t LinkPortSetting();
