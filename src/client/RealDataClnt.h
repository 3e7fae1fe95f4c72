// The real-time link to the quote server: logs in after the request link,
// subscribes the instruments on screen and reads the stream of pushes, which
// it hands to the push dispatcher. Fixed buffers only: reading, decompressing
// and dispatching a frame allocates nothing. Compressed payloads are expanded
// on threads of their own while the ones before them are dispatched; every
// payload is dispatched on the link's thread, in the order it arrived.
#pragma once

#include "client/ExpandThreads.h"
#include "client/WireProtocol.h"
#include "foundation/EArray.h"
#include "foundation/ESock.h"
#include "marketdata/MarketTypes.h"

#include <cstdint>
#include <memory>

constexpr int kSubscriptionPayload = 1030;
constexpr int kMaxSubscription = 256;
constexpr uint16_t kDefaultRealTimePort = 13793;
// A notice text is asked for at most once in this time.
constexpr uint32_t kNoticeInterval = 2700000;

extern int g_DecompressorChoice;
// Threads that expand a burst's compressed payloads beside the link's own:
// one alone expands zlib payloads more slowly than the link dispatches them.
constexpr int kExpandThreads = 2;
// As many of them as the processors the program may run on leave beside the
// link's own: on one processor they would only take turns with it.
int DefaultExpandThreads();

class TRealDataClnt : public ESock {
public:
    // With 0 expand threads every payload is expanded where it is dispatched.
    explicit TRealDataClnt(int expandThreads = DefaultExpandThreads());
    // Reports an open link as lost, like a close.
    ~TRealDataClnt() override;

    // Connects to the server the request link is logged in to and sends the
    // login; 1 on success, 0 on failure (ErrorText then says why).
    int ConnectAndLogin(const char* userName);
    // 1, or 0 after the link was closed.
    int SendHeartbeat();
    // Sends the list (at most 256 entries, the newCount new ones first); the
    // link owns the list from the call on. 0, or -1 after closing the link.
    int Subscribe(EArray<STKMS>* list, int newCount);

    void OnReceive(int error) override;
    void OnSend(int error) override;
    void OnOOB(int) override {}
    void OnAccept(int) override {}
    void OnConnect(int) override {}
    // Closes an open link and tells the main frame (WM_USER+1503, 0, 1).
    void OnClose(int error = 0) override;

    // The frame reader: 0 when the link must close.
    int MakeFrame();
    // Handles the complete payload at data and the frames after it; the
    // bytes consumed, or -1 when the link must close. With expand threads a
    // compressed payload may still be on its way to the dispatcher:
    // OnReceive dispatches them all before it returns.
    int MakeData(const uint8_t* data, int available);

    // The header of the payload being dispatched.
    const FrameHeader& CurrentHeader() const { return dispatched_; }
    const char* TraceCode() const { return traceCode_; }
    uint16_t TestMarketId() const { return testMarket_; }
    const char* TestCode() const { return testCode_; }
    uint32_t LastActivity() const { return lastActivity_; }
    // How long one FD_READ reads before the loop gets its turn (keys, the
    // mouse, frames); what is left in the socket brings the next FD_READ.
    // 0 reads until the socket is empty.
    void SetReadTurn(int milliseconds) { readTurnMs_ = milliseconds; }
    int SlowNetwork() const { return slowNetwork_; }
    const EArray<STKMS>* Subscription() const { return subscription_.get(); }
    int Queued() const { return queued_; }
    const char* ErrorText() const { return errorText_; }

private:
    // Reads the header at data; false when it is bad (after the trace) or a
    // dispatch it waited for closed the link.
    bool TakeHeader(const uint8_t* data, const char* badHeaderTrace);
    void NoteMarker();
    // Expands a compressed payload into the decode buffer; false when neither decoder can.
    bool Expand(const uint8_t* data, int length, const uint8_t*& payload, int& size);
    // Sets the choice after a decoder's attempt; false (after the trace) when neither could.
    bool TakeDecoder(int decoder);
    // Hands the payload of the current header on: to the expand threads when
    // compressed, else to the dispatcher after those before it. False when the link must close.
    bool Deliver(const uint8_t* data);
    // Dispatches the oldest payload of the expand threads, and then every one.
    bool DispatchOldest();
    bool DispatchPending();
    bool Dispatch(const FrameHeader& header, const uint8_t* payload, int size);
    bool StartExpandThreads();
    // Appends a frame to the send queue and sends; false after closing the link.
    bool QueueFrame(uint8_t command, const uint8_t* payload, int length);
    // Sends the queue once: false on an error other than WSAEWOULDBLOCK.
    bool SendQueue();
    void Drop(int count);
    void ReArm();

    FrameHeader header_{};
    FrameHeader dispatched_{};
    int waiting_ = 0;
    char traceCode_[21] = {};
    uint16_t testMarket_ = 7000;
    char testCode_[21] = {};
    uint8_t receive_[kReceiveBufferSize];
    int received_ = 0;
    uint8_t sendQueue_[kSendQueueSize];
    int queued_ = 0;
    uint8_t decoded_[kDecodeBufferSize];
    PayloadExpander expander_;
    int expandThreadCount_;
    // Made at the first compressed payload; none when the threads could not start.
    std::unique_ptr<ExpandThreads> expandThreads_;
    uint32_t lastNoticeRequest_ = 0;
    uint32_t lastActivity_ = 0;
    int slowNetwork_ = 0;
    int readTurnMs_ = 2;
    std::unique_ptr<EArray<STKMS>> subscription_;
    char errorText_[256] = {};
    // Counts closes: a dispatch that closed the link stops the reader.
    unsigned closes_ = 0;
};

// The one real-time link, beside the request link; null while there is none.
extern TRealDataClnt* g_RealDataClnt;
