#include "client/RealDataClnt.h"

#include "client/FrameLink.h"
#include "client/NormalClnt.h"
#include "client/PushDispatch.h"
#include "client/RequestRing.h"
#include "foundation/ConfigureMgr.h"
#include "marketdata/MarketLookup.h"
#include "platform/Ini.h"
#include "platform/Text.h"
#include "platform/Time.h"

#include <libdeflate.h>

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

void CopySetting(char (&field)[21], const std::string& value)
{
    std::memset(field, 0, sizeof field);
    std::memcpy(field, value.data(), std::min<size_t>(value.size(), sizeof field - 1));
}

} // namespace

// One decompressor per link: a payload is a whole zlib stream, decoded in one
// call without allocation.
struct TRealDataClnt::Inflater {
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    bool ready = decompressor != nullptr;
    Inflater() = default;
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    ~Inflater() { libdeflate_free_decompressor(decompressor); }
};

TRealDataClnt::TRealDataClnt()
    : decoder_(new (std::nothrow) LCompressLite), inflater_(new (std::nothrow) Inflater), lastActivity_(GetTickCount())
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
    if (!Attach(s)) {
        ws::closesocket(s);
        return 0;
    }

    uint8_t login[kLoginFrameSize] = {};
    FrameHeader header{};
    header.marker = kFrameMarker;
    header.command = CMD_REALTIME_LOGIN;
    header.partCount = 1;
    header.length = kLoginFrameSize - kFrameHeaderSize;
    std::memcpy(login, &header, kFrameHeaderSize);
    login[10] = 1;
    std::memcpy(login + 12, &g_LoginResults.loginId, 4);
    if (userName)
        std::memcpy(login + 16, userName, strnlen(userName, 15));
    if (Send(login, kLoginFrameSize) != kLoginFrameSize || !AsyncSelect(kLinkEvents)) {
        Close();
        return 0;
    }
    lastActivity_ = GetTickCount();
    return 1;
}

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
    if (queued_ + kFrameHeaderSize + kSubscriptionPayload > kSendQueueSize) {
        OnClose();
        return -1;
    }
    uint8_t payload[kSubscriptionPayload] = {};
    const int count = owned ? std::min(owned->GetSize(), kMaxSubscription) : 0;
    for (int i = 0; i < count; ++i) {
        STKMS entry = owned->GetData()[i];
        entry.market = static_cast<int16_t>(GetMarketId(static_cast<uint8_t>(entry.market)));
        std::memcpy(payload + 4 * i, &entry, 4);
    }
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
    for (;;) {
        if (received_ >= kReceiveBufferSize) {
            OnClose();
            return;
        }
        const int n = Receive(receive_ + received_, kReceiveBufferSize - received_);
        lastActivity_ = GetTickCount();
        if (n == 0) {
            OnClose();
            return;
        }
        if (n < 0) {
            if (GetLastError() == WSAEWOULDBLOCK)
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
    }
}

void TRealDataClnt::Drop(int count)
{
    std::memmove(receive_, receive_ + count, received_ - count);
    received_ -= count;
}

bool TRealDataClnt::TakeHeader(const uint8_t* data)
{
    std::memcpy(&header_, data, kFrameHeaderSize);
    if (!IsValidFrameHeader(header_, true))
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
    uint32_t now = GetTickCount();
    if (now == 0)
        now = 1;
    if (lastNoticeRequest_ != 0 && now - lastNoticeRequest_ < kNoticeInterval)
        return;
    lastNoticeRequest_ = now;
    const int32_t blocked = ConfigureMgr::Instance()->GetInt(kSettingKind, "Parameter", "Networkblocked", 0);
    SYSTEMTIME today;
    GetLocalTime(&today);
    if (blocked < today.wYear * 10000 + today.wMonth * 100 + today.wDay && CurrentRequestLink)
        CurrentRequestLink->RequestNetworkNotice();
}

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
    if (!TakeHeader(receive_)) {
        ProtocolTrace(u8"收到错误的包头 (MakeFrame)"_gbk.c_str());
        return 0;
    }
    if (received_ - kFrameHeaderSize < header_.length) {
        Drop(kFrameHeaderSize);
        waiting_ = 1;
        return 1;
    }
    const int used = MakeData(receive_ + kFrameHeaderSize, received_ - kFrameHeaderSize);
    if (used < 0)
        return 0;
    Drop(kFrameHeaderSize + used);
    return 1;
}

bool TRealDataClnt::TryLzw(const uint8_t* data, int length, int& size)
{
    return decoder_ && decoder_->Decompress(data, length, decoded_, sizeof decoded_, &size) == LCompressLite::kOk;
}

bool TRealDataClnt::TryZlib(const uint8_t* data, int length, int& size)
{
    if (!inflater_ || !inflater_->ready || length < 0)
        return false;
    // Bytes after the stream's end are left alone, as an inflate to its end leaves them.
    size_t used = 0, made = 0;
    if (libdeflate_zlib_decompress_ex(inflater_->decompressor, data, size_t(length), decoded_, sizeof decoded_, &used,
                                      &made) != LIBDEFLATE_SUCCESS)
        return false;
    size = static_cast<int>(made);
    return true;
}

bool TRealDataClnt::Expand(const uint8_t* data, int length, const uint8_t*& payload, int& size)
{
    payload = decoded_;
    switch (g_DecompressorChoice) {
    case DECODER_LZW:
        if (TryLzw(data, length, size))
            return true;
        if (TryZlib(data, length, size)) {
            g_DecompressorChoice = DECODER_ZLIB;
            return true;
        }
        ProtocolTrace(u8"解压失败2 (MakeData)"_gbk.c_str());
        return false;
    case DECODER_ZLIB:
        if (TryZlib(data, length, size))
            return true;
        if (TryLzw(data, length, size)) {
            g_DecompressorChoice = DECODER_LZW;
            return true;
        }
        ProtocolTrace(u8"解压失败3 (MakeData)"_gbk.c_str());
        return false;
    default:
        if (TryLzw(data, length, size)) {
            g_DecompressorChoice = DECODER_LZW;
            return true;
        }
        if (TryZlib(data, length, size)) {
            g_DecompressorChoice = DECODER_ZLIB;
            return true;
        }
        ProtocolTrace(u8"解压失败1 (MakeData)"_gbk.c_str());
        return false;
    }
}

int TRealDataClnt::MakeData(const uint8_t* data, int available)
{
    int consumed = 0;
    for (;;) {
        const uint8_t* payload = data + consumed;
        int size = header_.length;
        if ((header_.flags & kFrameCompressed) && !Expand(data + consumed, header_.length, payload, size))
            return -1;
        const unsigned closes = closes_;
        // A handler that closed the link has also emptied the buffer under us.
        if (DispatchPush(this, payload, size) < 0 || closes != closes_)
            return -1;
        consumed += header_.length;
        if (available - consumed < kFrameHeaderSize) {
            waiting_ = 0;
            return consumed;
        }
        if (!TakeHeader(data + consumed)) {
            ProtocolTrace(u8"收到错误的包头 (MakeData)"_gbk.c_str());
            return -1;
        }
        consumed += kFrameHeaderSize;
        if (available - consumed < header_.length) {
            waiting_ = 1;
            return consumed;
        }
    }
}
