/*
 * Turns a socket's byte stream into frames and back. Outgoing frames are appended to one send
 * queue, and SendQueue writes as much as the socket accepts and keeps the rest in order. Incoming
 * bytes take one of two paths that share the header and receive buffer: the blocking calls read
 * one header, then its body, while HandleReadable gathers whatever has arrived and hands complete
 * frames to DispatchPayload. Both paths pass payloads through TakePayload, which expands the
 * compressed ones.
 */
#include "client/FrameLink.h"

#include "platform/Socket.h"
#include "platform/Text.h"

#include <cstring>
#include <new>

void ProtocolTrace(const char*) {}

// A failed allocation leaves decoder_ null; uncompressed frames still work, and TakePayload
// refuses compressed ones.
FrameLink::FrameLink() : decoder_(new (std::nothrow) LCompressLite) {}

FrameLink::~FrameLink() = default;

void FrameLink::ResetFraming()
{
    waiting_ = false;
    received_ = 0;
    queued_ = 0;
    payloadLength_ = 0;
    // Lets AnalyzeInfoBody notice that a dispatch reset the framing beneath it.
    ++resets_;
}

// Returns the bytes sent, 0 when the socket would block (the queue stays whole), or -1 on any
// other error.
int FrameLink::SendQueue()
{
    const int sent = LinkSend(sendQueue_, queued_);
    if (sent < 0) {
        if (LinkLastError() != WSAEWOULDBLOCK)
            return -1;
        if (asynchronous_)
            LinkReArm();
        return 0;
    }
    // A partial send may end inside a frame, so the unsent tail moves to the front and must go out
    // before anything newer.
    std::memmove(sendQueue_, sendQueue_ + sent, queued_ - sent);
    queued_ -= sent;
    if (asynchronous_)
        LinkReArm();
    return sent;
}

int FrameLink::BuildRequestFrame(const ServerRequest& request)
{
    FrameHeader header{};
    header.marker = kFrameMarker;
    header.partCount = 1;
    // The number is used up even when the request is then refused.
    header.sequence = counter_++;

    const int length = BuildRequestPayload(request, work_, sizeof(work_), header.command);
    if (length < 0 || length + kFrameHeaderSize > kMaxFramePayload || queued_ + length + kFrameHeaderSize > kSendQueueSize)
        return -1;
    header.length = static_cast<uint16_t>(length);
    std::memcpy(sendQueue_ + queued_, &header, kFrameHeaderSize);
    std::memcpy(sendQueue_ + queued_ + kFrameHeaderSize, work_, length);
    queued_ += kFrameHeaderSize + length;
    return SendQueue();
}

// Returns 1 once the frame is queued, even if the socket took none of it yet; on failure it closes
// the link itself, unlike BuildRequestFrame.
int FrameLink::SendHeartbeat()
{
    if (queued_ + kFrameHeaderSize > kSendQueueSize) {
        LinkClose();
        return 0;
    }
    FrameHeader header{};
    header.marker = kFrameMarker;
    header.command = CMD_HEARTBEAT;
    header.partCount = 1;
    std::memcpy(sendQueue_ + queued_, &header, kFrameHeaderSize);
    queued_ += kFrameHeaderSize;
    if (SendQueue() < 0) {
        LinkClose();
        return 0;
    }
    return 1;
}

void FrameLink::FlushSendQueue()
{
    if (queued_ > 0 && SendQueue() < 0)
        LinkClose();
}

void FrameLink::ClearHeader()
{
    header_ = FrameHeader{};
    payload_ = nullptr;
    payloadLength_ = 0;
}

bool FrameLink::ReadHeaderBlocking()
{
    auto* p = reinterpret_cast<uint8_t*>(&header_);
    for (int got = 0; got < kFrameHeaderSize;) {
        const int n = LinkReceive(p + got, kFrameHeaderSize - got);
        if (n <= 0)
            return false;
        got += n;
    }
    if (!IsValidFrameHeader(header_, false)) {
        ProtocolTrace(u8"收到错误的包头 (ReadHeaderBlocking)"_gbk.c_str());
        return false;
    }
    return true;
}

int FrameLink::ReadBodyBlocking()
{
    for (int got = 0; got < header_.length;) {
        const int n = LinkReceive(receive_ + got, header_.length - got);
        if (n <= 0)
            return -1;
        got += n;
    }
    if (!TakePayload(header_, receive_, payload_, payloadLength_)) {
        ProtocolTrace(u8"解压失败1 (ReadBodyBlocking)"_gbk.c_str());
        return -1;
    }
    return payloadLength_;
}

// An uncompressed payload points into source and a compressed one into decoded_, so it holds only
// until that buffer is next changed.
bool FrameLink::TakePayload(const FrameHeader& header, const uint8_t* source, const uint8_t*& payload, int& length)
{
    if (!(header.flags & kFrameCompressed)) {
        payload = source;
        length = header.length;
        return true;
    }
    int count = 0;
    if (!decoder_ || decoder_->Decompress(source, header.length, decoded_, sizeof(decoded_), &count) != 0)
        return false;
    payload = decoded_;
    length = count;
    return true;
}

void FrameLink::HandleReadable()
{
    for (;;) {
        // A full buffer would make the next receive ask for 0 bytes, whose result of 0 would look
        // like the peer closing.
        if (received_ >= kReceiveBufferSize) {
            LinkClose();
            return;
        }
        const int n = LinkReceive(receive_ + received_, kReceiveBufferSize - received_);
        if (n == 0) {
            LinkClose();
            return;
        }
        if (n < 0) {
            // The loop reads until the socket is empty, and only then asks for the next
            // notification.
            if (LinkLastError() == WSAEWOULDBLOCK)
                LinkReArm();
            else
                LinkClose();
            return;
        }
        received_ += n;
        if (!AnalyzeInfoHead()) {
            LinkClose();
            return;
        }
    }
}

bool FrameLink::AnalyzeInfoHead()
{
    auto drop = [this](int count) {
        std::memmove(receive_, receive_ + count, received_ - count);
        received_ -= count;
    };
    // The header was already dropped from the buffer, so receive_ starts with the body that
    // header_ describes.
    if (waiting_) {
        if (received_ < header_.length)
            return true;
        const int consumed = AnalyzeInfoBody(receive_, received_);
        if (consumed < 0)
            return false;
        drop(consumed);
        return true;
    }
    if (received_ < kFrameHeaderSize)
        return true;
    std::memcpy(&header_, receive_, kFrameHeaderSize);
    if (!IsValidFrameHeader(header_, false)) {
        ProtocolTrace(u8"收到错误的包头 (AnalyzeInfoHead)"_gbk.c_str());
        return false;
    }
    if (received_ - kFrameHeaderSize < header_.length) {
        drop(kFrameHeaderSize);
        waiting_ = true;
        return true;
    }
    const int consumed = AnalyzeInfoBody(receive_ + kFrameHeaderSize, received_ - kFrameHeaderSize);
    if (consumed < 0)
        return false;
    drop(kFrameHeaderSize + consumed);
    return true;
}

// Needs the whole body of header_ at source. Returns the bytes used up, with waiting_ telling
// whether header_ already belongs to the next, incomplete frame. With bodies of 10 and 20 bytes
// and only 5 of the second received, it returns 10 + kFrameHeaderSize, and those 5 bytes stay.
int FrameLink::AnalyzeInfoBody(const uint8_t* source, int available)
{
    int consumed = 0;
    for (;;) {
        if (!TakePayload(header_, source + consumed, payload_, payloadLength_)) {
            ProtocolTrace(u8"解压失败1 (AnalyzeInfoBody)"_gbk.c_str());
            return -1;
        }
        const unsigned resets = resets_;
        // After a reset received_ is 0, so dropping the consumed bytes would give memmove a
        // negative count; -1 avoids that and makes HandleReadable close the link.
        if (DispatchPayload(header_, payload_, payloadLength_) < 0 || resets != resets_)
            return -1;
        consumed += header_.length;
        if (available - consumed < kFrameHeaderSize) {
            waiting_ = false;
            return consumed;
        }
        std::memcpy(&header_, source + consumed, kFrameHeaderSize);
        if (!IsValidFrameHeader(header_, false)) {
            ProtocolTrace(u8"收到错误的包头 (AnalyzeInfoBody)"_gbk.c_str());
            return -1;
        }
        consumed += kFrameHeaderSize;
        if (available - consumed < header_.length) {
            waiting_ = true;
            return consumed;
        }
    }
}
