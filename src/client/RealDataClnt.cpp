/*
 * Keeps the real-time connection: it borrows a request link to connect, takes over the socket,
 * sends the login and then works from socket events. OnReceive fills one buffer, MakeFrame and
 * MakeData cut it into frames, and Deliver hands each payload on, compressed ones through the
 * expand threads when these run. Results leave that queue oldest first, and an uncompressed
 * payload waits until the queue is empty, which keeps arrival order. Outgoing frames gather in a
 * send queue that OnSend continues after a partial send. Handlers may close the link during a
 * dispatch, so the reader compares a close counter afterwards.
 */
#include "client/RealDataClnt.h"

#include "client/FrameLink.h"
#include "client/NormalClnt.h"
#include "client/PushDispatch.h"
#include "client/RequestRing.h"
#include "foundation/ConfigureMgr.h"
#include "marketdata/MarketLookup.h"
#include "platform/App.h"
#include "platform/Ini.h"
#include "platform/Module.h"
#include "platform/Text.h"
#include "platform/Time.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

int g_DecompressorChoice = DECODER_UNDECIDED;
TRealDataClnt* g_RealDataClnt = nullptr;

namespace {

constexpr long kLinkEvents = FD_READ | FD_WRITE | FD_CLOSE;
constexpr int kLoginFrameSize = 96;
constexpr uint8_t kSettingKind = 4;

// Opens the connection with the request link's own procedure (relay, proxy
// or direct) and then hands its socket over.
class Connector : public TNormalClnt {
public:
    Connector() : TNormalClnt(KeepLoginResults{}) {}
};

// Values longer than 20 bytes are cut; the cleared field keeps a zero behind them.
void CopySetting(char (&field)[21], const std::string& value)
{
    std::memset(field, 0, sizeof field);
    std::memcpy(field, value.data(), std::min<size_t>(value.size(), sizeof field - 1));
}

} // namespace

// One processor gives 0 threads, two give 1, and eight give 2, the upper limit.
int DefaultExpandThreads() { return std::clamp(int(GetProcessProcessorCount()) - 1, 0, kExpandThreads); }

TRealDataClnt::TRealDataClnt(int expandThreads) : expandThreadCount_(expandThreads), lastActivity_(GetTickCount())
{
    ConfigureMgr& settings = *ConfigureMgr::Instance();
    CopySetting(traceCode_, settings.GetString(kSettingKind, "Log", "Code", ""));
    testMarket_ = static_cast<uint16_t>(settings.GetInt(kSettingKind, "Log", "TestMarket", 7000));
    CopySetting(testCode_, settings.GetString(kSettingKind, "Log", "TestCode", "GOTZ"));
}

TRealDataClnt::~TRealDataClnt()
{
    OnClose(0);
    EnableSocketLock();
}

int TRealDataClnt::ConnectAndLogin(const char* userName)
{
    Close();
    SOCKET s = INVALID_SOCKET;
    const bool lockOn = IsSocketLockEnabled();
    {
        Connector connector;
        if (!connector.Create()) {
            std::snprintf(errorText_, sizeof errorText_, "%s", u8"网络初始化失败。"_gbk.c_str());
        } else {
            char address[64] = {};
            GetPrivateProfileString("Server", "dsAddr", "", address, sizeof address, ".\\server.ini");
            const int port = GetPrivateProfileInt("Server", "Port2", kDefaultRealTimePort, ".\\server.ini");
            const int result = connector.ConnectGreenChannel(address, static_cast<uint16_t>(port), nullptr);
            std::snprintf(errorText_, sizeof errorText_, "%s", connector.ErrorText());
            if (result == 0)
                s = connector.Detach();
            connector.Close();
        }
    }
    // The borrowed link's end must not change how the socket layer locks.
    if (!lockOn)
        DisableSocketLock();
    if (s == INVALID_SOCKET)
        return 0;
    // Until Attach succeeds no object here owns the socket, so a failure has to close it by hand.
    if (!Attach(s)) {
        ws::closesocket(s);
        return 0;
    }

    uint8_t login[kLoginFrameSize] = {};
    FrameHeader header{};
    header.marker = kFrameMarker;
    header.command = CMD_REALTIME_LOGIN;
    header.partCount = 1;
    // The header's length counts the payload alone, so the header's own size is taken off the 96
    // bytes.
    header.length = kLoginFrameSize - kFrameHeaderSize;
    std::memcpy(login, &header, kFrameHeaderSize);
    login[10] = 1;
    std::memcpy(login + 12, &g_LoginResults.loginId, 4);
    // At most 15 bytes are copied into the zeroed frame, which leaves a terminator in the
    // sixteenth.
    if (userName)
        std::memcpy(login + 16, userName, strnlen(userName, 15));
    // The login bypasses the send queue, so a partial send cannot be continued and counts as a
    // failure. Events are requested only once the login is out.
    if (Send(login, kLoginFrameSize) != kLoginFrameSize || !AsyncSelect(kLinkEvents)) {
        Close();
        return 0;
    }
    lastActivity_ = GetTickCount();
    return 1;
}

// Returns at once when the link is already closed, so nested calls from a handler and then the
// reader post one message. Emptying the buffers here invalidates payload positions the reader
// still holds; raising closes_ is how Dispatch finds out.
void TRealDataClnt::OnClose(int)
{
    if (!IsOpen())
        return;
    Close();
    waiting_ = 0;
    received_ = 0;
    queued_ = 0;
    ++closes_;
    PostWindowMessage(GetLinkServices().mainFrame(), WM_USER_LINK_EVENT, 0, 1);
}

void TRealDataClnt::ReArm()
{
    if (IsOpen())
        AsyncSelect(kLinkEvents);
}

// Whatever the socket did not take moves to the front: with 100 bytes queued and 60 sent, 40
// remain. A socket that would block counts as success with the queue untouched, and OnSend tries
// again later.
bool TRealDataClnt::SendQueue()
{
    const int sent = Send(sendQueue_, queued_);
    if (sent < 0)
        return GetLastError() == WSAEWOULDBLOCK;
    lastActivity_ = GetTickCount();
    std::memmove(sendQueue_, sendQueue_ + sent, queued_ - sent);
    queued_ -= sent;
    return true;
}

bool TRealDataClnt::QueueFrame(uint8_t command, const uint8_t* payload, int length)
{
    if (!IsOpen())
        return false;
    // A frame that does not fit closes the link instead of being left out.
    if (queued_ + kFrameHeaderSize + length > kSendQueueSize) {
        OnClose();
        return false;
    }
    FrameHeader header{};
    header.marker = kFrameMarker;
    header.command = command;
    header.partCount = 1;
    header.length = static_cast<uint16_t>(length);
    std::memcpy(sendQueue_ + queued_, &header, kFrameHeaderSize);
    if (length > 0)
        std::memcpy(sendQueue_ + queued_ + kFrameHeaderSize, payload, length);
    queued_ += kFrameHeaderSize + length;
    if (!SendQueue()) {
        OnClose();
        return false;
    }
    lastActivity_ = GetTickCount();
    ReArm();
    return true;
}

int TRealDataClnt::SendHeartbeat() { return QueueFrame(CMD_HEARTBEAT, nullptr, 0) ? 1 : 0; }

int TRealDataClnt::Subscribe(EArray<STKMS>* list, int newCount)
{
    std::unique_ptr<EArray<STKMS>> owned(list);
    // Tested before anything is replaced: on this path the new list is freed and the former
    // subscription stays.
    if (queued_ + kFrameHeaderSize + kSubscriptionPayload > kSendQueueSize) {
        OnClose();
        return -1;
    }
    uint8_t payload[kSubscriptionPayload] = {};
    const int count = owned ? std::min(owned->GetSize(), kMaxSubscription) : 0;
    for (int i = 0; i < count; ++i) {
        // The market is translated in a copy, so the list kept in subscription_ still has the
        // program's own market values.
        STKMS entry = owned->GetData()[i];
        entry.market = static_cast<int16_t>(GetMarketId(static_cast<uint8_t>(entry.market)));
        std::memcpy(payload + 4 * i, &entry, 4);
    }
    // The payload has a fixed size whatever the count: 256 entries of 4 bytes fill 0 to 1023, the
    // two counts follow at 1024 and 1026, and unused entries stay zero.
    const uint16_t counts[2] = {static_cast<uint16_t>(count), static_cast<uint16_t>(newCount)};
    std::memcpy(payload + 1024, counts, sizeof counts);
    subscription_ = std::move(owned);
    return QueueFrame(CMD_SUBSCRIBE, payload, kSubscriptionPayload) ? 0 : -1;
}

void TRealDataClnt::OnSend(int)
{
    if (queued_ == 0)
        return;
    if (!SendQueue()) {
        OnClose();
        return;
    }
    ReArm();
}

void TRealDataClnt::OnReceive(int)
{
    // At the fastest push the socket never runs dry: reading until it does
    // would starve the loop of its keys and frames.
    int64_t start = 0, frequency = 1;
    QueryPerformanceCounter(&start);
    QueryPerformanceFrequency(&frequency);
    // Milliseconds become counter ticks: at 10,000,000 ticks a second, 2 ms give 20,000.
    const int64_t turn = readTurnMs_ > 0 ? frequency * readTurnMs_ / 1000 : 0;
    for (;;) {
        // With the buffer full there is no room for another receive, so the payloads already
        // handed to the threads go out and the link closes.
        if (received_ >= kReceiveBufferSize) {
            DispatchPending();
            OnClose();
            return;
        }
        const int n = Receive(receive_ + received_, kReceiveBufferSize - received_);
        lastActivity_ = GetTickCount();
        // Zero bytes mean the other side has closed the connection in order.
        if (n == 0) {
            DispatchPending();
            OnClose();
            return;
        }
        if (n < 0) {
            // Everything received is dispatched before the link waits again.
            const int error = GetLastError();
            if (DispatchPending() && error == WSAEWOULDBLOCK)
                ReArm();
            else
                OnClose();
            return;
        }
        received_ += n;
        if (!MakeFrame()) {
            OnClose();
            return;
        }
        // A key or the mouse waiting in the queue goes before the rest of the
        // burst, which comes back behind it.
        int64_t now = 0;
        // A turn of 0 switches off the input test as well as the time limit. Since the test
        // follows a receive, each event reads at least once.
        if (turn > 0 && ((QueryPerformanceCounter(&now) && now - start >= turn) || InputWaiting())) {
            // The last receive asked for the next FD_READ.
            if (!DispatchPending())
                OnClose();
            return;
        }
    }
}

void TRealDataClnt::Drop(int count)
{
    std::memmove(receive_, receive_ + count, received_ - count);
    received_ -= count;
}

// Overwrites header_ while older payloads may still wait for dispatch; those go out with the
// header copy held in their job, not with this one.
bool TRealDataClnt::TakeHeader(const uint8_t* data, const char* badHeaderTrace)
{
    std::memcpy(&header_, data, kFrameHeaderSize);
    if (!IsValidFrameHeader(header_, true)) {
        // The payloads before a bad header are still dispatched.
        if (DispatchPending())
            ProtocolTrace(badHeaderTrace);
        return false;
    }
    // A slow-network marker may ask the request link for a notice: after the
    // requests of the payloads before it.
    if (header_.marker == kSlowFrameMarker && !DispatchPending())
        return false;
    NoteMarker();
    return true;
}

void TRealDataClnt::NoteMarker()
{
    if (header_.marker != kSlowFrameMarker) {
        slowNetwork_ = 0;
        return;
    }
    slowNetwork_ = 1;
    // Zero in lastNoticeRequest_ stands for no request yet, so a tick count of 0 is stored as 1.
    // The unsigned difference survives the counter's wrap: from 4294967000 to 500 it gives 796.
    uint32_t now = GetTickCount();
    if (now == 0)
        now = 1;
    if (lastNoticeRequest_ != 0 && now - lastNoticeRequest_ < kNoticeInterval)
        return;
    // Set before the date test, so a request held back by the setting also starts the interval.
    lastNoticeRequest_ = now;
    const int32_t blocked = ConfigureMgr::Instance()->GetInt(kSettingKind, "Parameter", "Networkblocked", 0);
    SYSTEMTIME today;
    GetLocalTime(&today);
    // The date is compared as one number, 5 March 2024 being 20240305. A stored value of that day
    // or later holds the request back.
    if (blocked < today.wYear * 10000 + today.wMonth * 100 + today.wDay && CurrentRequestLink)
        CurrentRequestLink->RequestNetworkNotice();
}

// Works in two states. With waiting_ set, the header has already been taken out of the buffer into
// header_ and the payload starts at receive_[0]; otherwise a header is expected there. Too few
// bytes is not an error: it returns 1 and the next receive continues.
int TRealDataClnt::MakeFrame()
{
    if (waiting_) {
        if (received_ < header_.length)
            return 1;
        const int used = MakeData(receive_, received_);
        if (used < 0)
            return 0;
        Drop(used);
        return 1;
    }
    if (received_ < kFrameHeaderSize)
        return 1;
    if (!TakeHeader(receive_, u8"收到错误的包头 (MakeFrame)"_gbk.c_str()))
        return 0;
    if (received_ - kFrameHeaderSize < header_.length) {
        Drop(kFrameHeaderSize);
        waiting_ = 1;
        return 1;
    }
    const int used = MakeData(receive_ + kFrameHeaderSize, received_ - kFrameHeaderSize);
    if (used < 0)
        return 0;
    // MakeData counts from behind the first header, so that header's size is added before the
    // bytes are dropped.
    Drop(kFrameHeaderSize + used);
    return 1;
}

// The global choice changes only after a success, so one bad payload leaves the preference as it
// was. The trace text depends on the choice in force at the failure.
bool TRealDataClnt::TakeDecoder(int decoder)
{
    if (decoder != DECODER_UNDECIDED) {
        g_DecompressorChoice = decoder;
        return true;
    }
    switch (g_DecompressorChoice) {
    case DECODER_LZW:
        ProtocolTrace(u8"解压失败2 (MakeData)"_gbk.c_str());
        break;
    case DECODER_ZLIB:
        ProtocolTrace(u8"解压失败3 (MakeData)"_gbk.c_str());
        break;
    default:
        ProtocolTrace(u8"解压失败1 (MakeData)"_gbk.c_str());
        break;
    }
    return false;
}

bool TRealDataClnt::Expand(const uint8_t* data, int length, const uint8_t*& payload, int& size)
{
    // All expansions on the link's thread share this buffer, so a payload is valid only until the
    // next one.
    payload = decoded_;
    return TakeDecoder(expander_.Expand(g_DecompressorChoice, data, length, decoded_, sizeof decoded_, size));
}

bool TRealDataClnt::StartExpandThreads()
{
    if (!expandThreads_ && expandThreadCount_ > 0) {
        try {
            expandThreads_ = std::make_unique<ExpandThreads>(expandThreadCount_);
        } catch (...) {
            // A count of 0 stops further attempts to start threads; from then on Deliver expands
            // compressed payloads itself.
            expandThreadCount_ = 0;
        }
    }
    return expandThreads_ != nullptr;
}

bool TRealDataClnt::Dispatch(const FrameHeader& header, const uint8_t* payload, int size)
{
    dispatched_ = header;
    const unsigned closes = closes_;
    // A handler that closed the link has also emptied the buffer under us.
    return DispatchPush(this, payload, size) >= 0 && closes == closes_;
}

bool TRealDataClnt::DispatchOldest()
{
    ExpandThreads::Job& job = expandThreads_->Oldest(expander_);
    const uint8_t* payload = job.output;
    int size = job.size;
    bool ok;
    // The job tried its decoders in the order of the choice when it was
    // submitted. When a payload before it changed which one goes first, its
    // result stands unless the decoder that worked was the one tried first:
    // the other might have taken the payload too.
    if (FirstTried(job.guess) != FirstTried(g_DecompressorChoice) && job.decoder == FirstTried(job.guess))
        ok = Expand(job.input, job.length, payload, size);
    else
        ok = TakeDecoder(job.decoder);
    ok = ok && Dispatch(job.header, payload, size);
    // The payload may lie in the job's own output, so the job is released only after the dispatch.
    expandThreads_->Release();
    return ok;
}

bool TRealDataClnt::DispatchPending()
{
    if (!expandThreads_)
        return true;
    while (expandThreads_->Pending() > 0)
        if (!DispatchOldest()) {
            // The link closes: the payloads after this one are dropped.
            expandThreads_->Drop();
            return false;
        }
    return true;
}

// A full queue first gives up its oldest payload to make room. Without compression, or without
// threads, everything queued must be dispatched before this payload, or it would overtake earlier
// ones.
bool TRealDataClnt::Deliver(const uint8_t* data)
{
    if ((header_.flags & kFrameCompressed) && StartExpandThreads()) {
        if (expandThreads_->Full() && !DispatchOldest()) {
            expandThreads_->Drop();
            return false;
        }
        expandThreads_->Submit(header_, data, g_DecompressorChoice);
        return true;
    }
    if (!DispatchPending())
        return false;
    const uint8_t* payload = data;
    int size = header_.length;
    if ((header_.flags & kFrameCompressed) && !Expand(data, header_.length, payload, size))
        return false;
    return Dispatch(header_, payload, size);
}

// The caller must have header_ filled and its whole payload present. For a payload of 100 bytes
// followed by a header announcing 80 and only 50 more bytes, it consumes the 100 and the header,
// sets waiting_ and leaves the 50 for the next call.
int TRealDataClnt::MakeData(const uint8_t* data, int available)
{
    int consumed = 0;
    for (;;) {
        if (!Deliver(data + consumed))
            return -1;
        consumed += header_.length;
        // A partial header is left unconsumed, so MakeFrame reads it again from its first byte
        // once more has arrived.
        if (available - consumed < kFrameHeaderSize) {
            waiting_ = 0;
            return consumed;
        }
        if (!TakeHeader(data + consumed, u8"收到错误的包头 (MakeData)"_gbk.c_str()))
            return -1;
        consumed += kFrameHeaderSize;
        if (available - consumed < header_.length) {
            waiting_ = 1;
            return consumed;
        }
    }
}
