// The framing half of the request link: the send queue with its request
// counter and heartbeat, the blocking reads of login and downloads, and the
// frame reader that reassembles frames from the asynchronous receives.
// The link class supplies the socket and the answer dispatcher.
#pragma once

#include "client/LCompressLite.h"
#include "client/WireProtocol.h"

#include <memory>

// Takes the protocol-error texts of the request link; keeps nothing.
void ProtocolTrace(const char* text);

class FrameLink {
public:
    FrameLink();
    virtual ~FrameLink();
    FrameLink(const FrameLink&) = delete;
    FrameLink& operator=(const FrameLink&) = delete;

    // Queues one request frame and sends the queue: the bytes the socket
    // took, 0 when it would block (the frame stays queued), -1 on failure.
    int BuildRequestFrame(const ServerRequest& request);
    // Queues an empty command-1 frame and sends the queue: 1, or 0 after
    // closing the link.
    int SendHeartbeat();
    // Sends what is queued once (the socket became writable).
    void FlushSendQueue();

    // Blocking reads, used before the link is asynchronous.
    void ClearHeader();
    bool ReadHeaderBlocking();
    int ReadBodyBlocking();

    // Receives until the socket would block, reassembling and dispatching
    // every complete frame; closes the link on a bad frame.
    void HandleReadable();
    bool AnalyzeInfoHead();
    int AnalyzeInfoBody(const uint8_t* source, int available);

    const FrameHeader& CurrentHeader() const { return header_; }
    const uint8_t* CurrentPayload() const { return payload_; }
    int CurrentLength() const { return payloadLength_; }
    int Queued() const { return queued_; }
    uint16_t RequestCounter() const { return counter_; }
    bool IsAsynchronous() const { return asynchronous_; }

protected:
    // The socket of the link. Results as of send and recv; the error of the
    // last failed call through LinkLastError (WSAEWOULDBLOCK: try later).
    virtual int LinkSend(const void* data, int length) = 0;
    virtual int LinkReceive(void* buffer, int size) = 0;
    virtual int LinkLastError() = 0;
    // Asks again for the read, write and close notifications.
    virtual void LinkReArm() = 0;
    // Closes the link and tells the owner (OnClose); must call ResetFraming.
    virtual void LinkClose() = 0;
    // Hands one whole payload to the answer handling; negative ends the link.
    virtual int DispatchPayload(const FrameHeader& header, const uint8_t* payload, int length) = 0;

    void SetAsynchronous(bool on) { asynchronous_ = on; }
    // Forgets partial frames and queued requests when the link closes.
    void ResetFraming();

    // The receive buffer is also the work area of the relay and proxy exchanges.
    uint8_t* ReceiveBuffer() { return receive_; }
    int& Received() { return received_; }

private:
    int SendQueue();
    // Decodes a compressed payload in place of the plain one; false on failure.
    bool TakePayload(const FrameHeader& header, const uint8_t* source, const uint8_t*& payload, int& length);

    bool asynchronous_ = false;
    FrameHeader header_{};
    bool waiting_ = false;
    uint8_t receive_[kReceiveBufferSize];
    int received_ = 0;
    // Counts ResetFraming calls: a dispatch that closed the link stops the reader.
    unsigned resets_ = 0;
    uint8_t sendQueue_[kSendQueueSize];
    int queued_ = 0;
    uint16_t counter_ = 0;
    uint8_t decoded_[kDecodeBufferSize];
    std::unique_ptr<LCompressLite> decoder_;
    const uint8_t* payload_ = nullptr;
    int payloadLength_ = 0;
    uint8_t work_[kMaxFramePayload];
};
