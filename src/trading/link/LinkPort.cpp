/*
 * Serves one trading client over loopback UDP, with datagrams that open with a four-character tag.
 * A receive thread runs Loop and hands what arrives to Dispatch, which logs the client in, stores
 * its positions, orders and instrument list under lock_, and reports changes through Notify once
 * the lock is released. A nonzero peerPort_ marks a logged-in client; without one, SendQuote and
 * SendCode do nothing. Silence is measured from lastHeard_: probes go out first, then the client
 * is dropped. Stop joins the thread before it clears the shared buffers.
 */
#include "trading/link/LinkPort.h"

#include "foundation/ConfigureMgr.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketRecords.h"
#include "marketdata/SeriesSupport.h"
#include "platform/Module.h"
#include "platform/Socket.h"
#include "platform/Time.h"
#include "platform/Win.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

constexpr uint32_t kLoopback = 0x0100007F; // 127.0.0.1 in network order
// A full instrument list takes 4 + 64 * 44 = 2820 bytes, so it arrives whole.
constexpr int kDatagramRoom = 4096;

// Reads four bytes unchecked; Loop passes on nothing shorter.
bool Tag(const uint8_t* data, const char* tag)
{
    return std::memcmp(data, tag, 4) == 0;
}

template <size_t N>
void Terminate(char (&field)[N])
{
    field[N - 1] = '\0';
}

// Ignores case and stops at 32 characters, so a field without a terminator is not overrun. A null
// or empty code matches nothing, which lets a caller search for one code and leave the other out.
bool CodeIs(const char (&field)[32], const char* code)
{
    return code && *code && strncasecmp(field, code, sizeof field) == 0;
}

} // namespace

// Can be called again while running, since the old link is stopped first. The members the thread
// reads are set before it starts. On false no thread runs and the socket is closed.
bool LinkPort::Start(HWND frame, uint16_t port)
{
    Stop();
    frame_ = frame;
    ownId_ = GetCurrentProcessId();
    const SOCKET s = ws::socket(ws::SockType::Datagram);
    if (s == INVALID_SOCKET)
        return false;
    ws::setsockopt(s, ws::SockOpt::RecvBuffer, 65536);
    ws::setsockopt(s, ws::SockOpt::SendBuffer, 65536);
    // The receive gives up after half a second, so Loop can test for silence even when nothing
    // arrives.
    ws::setsockopt(s, ws::SockOpt::RecvTimeout, 500);
    // Only programs of this machine may link.
    ws::SockAddr at;
    at.ip = kLoopback;
    at.port = port;
    // Asks for the real port, which differs from the requested one when that was 0.
    ws::SockAddr bound;
    if (ws::bind(s, at) != 0 || ws::getsockname(s, &bound) != 0) {
        ws::closesocket(s);
        return false;
    }
    socket_ = s;
    port_ = bound.port;
    stopping_ = false;
    thread_ = std::thread([this] { Loop(); });
    return true;
}

// Does nothing harmful when called twice or before Start. It must not be called from the notify
// callback: that runs on the receive thread, which cannot join itself.
void LinkPort::Stop()
{
    if (socket_ != INVALID_SOCKET) {
        if (peerPort_)
            SendTo("ERR|", 4, uint16_t(peerPort_));
        // Set before the close, so that the woken receive finds it and Loop ends.
        stopping_ = true;
        ws::closesocket(socket_); // wakes the receive at once
    }
    if (thread_.joinable())
        thread_.join();
    socket_ = INVALID_SOCKET;
    port_ = 0;
    peerId_ = peerPort_ = lastHeard_ = 0;
    // Taken after the join; held earlier, it would block a Dispatch waiting for the lock, and the
    // join would not return.
    std::lock_guard<std::mutex> guard(lock_);
    positions_ = {};
    orders_ = {};
    list_.clear();
}

void LinkPort::Loop()
{
    uint8_t buffer[kDatagramRoom];
    while (!stopping_) {
        ws::SockAddr from;
        const int n = ws::recvfrom(socket_, buffer, sizeof buffer, &from);
        if (stopping_)
            break;
        if (n >= 4)
            Dispatch(buffer, n, from.ip, from.port);
        if (peerPort_) {
            // Unsigned subtraction survives the wrap of the tick count: heard at 0xFFFFFF00 and
            // now 0x100 gives 0x200, or 512 ms. Between the two limits a probe goes out on each
            // pass, about two a second on a quiet link.
            const uint32_t silent = GetTickCount() - lastHeard_;
            if (silent >= dropAfterMs)
                DropPeer();
            else if (silent >= checkAfterMs)
                SendCheck();
        }
    }
}

// Called without lock_ held, so a callback may read the buffers through the public methods. The
// record passed to the callback lives only for the duration of that call.
void LinkPort::Notify(int notice, const LinkCodeRecord* code)
{
    if (notify) {
        notify(notice, code);
        return;
    }
    if (!frame_)
        return;
    // The frame frees the copy with delete.
    LinkCodeRecord* copy = code ? new LinkCodeRecord(*code) : nullptr;
    // Ownership passes to the frame only if the post succeeds; otherwise the copy is freed here.
    if (!PostMessage(frame_, WM_USER + 1541, WPARAM(notice), reinterpret_cast<LPARAM>(copy)))
        delete copy;
}

void LinkPort::SendTo(const void* data, int length, uint16_t port)
{
    if (socket_ == INVALID_SOCKET || port == 0)
        return;
    ws::SockAddr to;
    to.ip = kLoopback;
    to.port = port;
    ws::sendto(socket_, data, length, to);
}

// Takes one record of a set; its first four bytes are the set's count and the record's index. True
// means the readable set changed and the caller should notify, which happens with the last record
// or with a count of 0, the form of an empty set.
bool LinkPort::StoreSetRecord(SetBuffer& set, const uint8_t* record, size_t size, bool orders)
{
    constexpr int kBlock = 64;
    uint16_t count, index;
    std::memcpy(&count, record, 2);
    std::memcpy(&index, record + 2, 2);
    std::lock_guard<std::mutex> guard(lock_);
    if (count == 0) {
        set.count = 0;
        return true;
    }
    if (index == 0) {
        set.count = 0;
        if (count > set.capacity) {
            // Rounds up to whole blocks: 70 records give (70 + 63) / 64 * 64 = 128.
            set.capacity = (count + kBlock - 1) / kBlock * kBlock;
            set.records.assign(size_t(set.capacity) * size, 0);
        }
        // Clears leftovers of the previous set, so a record lost on the way stays zero instead of
        // showing old data.
        std::memset(set.records.data(), 0, size_t(count) * size);
    }
    // Reached when the first record of a set larger than the present room was lost, as nothing has
    // grown the buffer.
    if (index >= set.capacity)
        return false;
    uint8_t* at = set.records.data() + size_t(index) * size;
    std::memcpy(at, record, size);
    reinterpret_cast<char*>(at + 16)[31] = '\0';
    if (index != count - 1)
        return false;
    // Never more than the buffer holds: the set's first record may have been lost.
    const int complete = std::min<int>(count, set.capacity);
    if (orders) {
        auto* first = reinterpret_cast<LinkOrderRecord*>(set.records.data());
        // Stable, so orders with equal references keep the order in which they were sent.
        std::stable_sort(first, first + complete,
                         [](const LinkOrderRecord& a, const LinkOrderRecord& b) { return a.reference < b.reference; });
    }
    set.count = complete;
    return true;
}

void LinkPort::Dispatch(const uint8_t* data, int length, uint32_t ip, uint16_t port)
{
    if (ip != kLoopback)
        return;
    const uint32_t now = GetTickCount();
    if (Tag(data, "LOG|")) {
        if (length < 8)
            return;
        uint32_t id;
        std::memcpy(&id, data + 4, 4);
        uint8_t answer[8];
        if (peerPort_ == 0) {
            peerId_ = id;
            lastHeard_ = now ? now : 1;
            // The first login takes the link. A repeated one from the same port and id is answered
            // again, which covers a lost answer.
            peerPort_ = port;
        } else if (peerPort_ != port || peerId_ != id) {
            SendTo("ERR|", 4, port); // one client at a time
            return;
        }
        lastHeard_ = now;
        std::memcpy(answer, "ACP|", 4);
        std::memcpy(answer + 4, &ownId_, 4);
        SendTo(answer, sizeof answer, port);
        return;
    }
    // Everything else only from the client that logged in.
    if (peerPort_ == 0 || port != peerPort_)
        return;
    if (Tag(data, "ASR|")) {
        lastHeard_ = now;
    } else if (Tag(data, "POS|")) {
        if (length != 4 + int(sizeof(LinkPositionRecord)))
            return;
        lastHeard_ = now;
        if (StoreSetRecord(positions_, data + 4, sizeof(LinkPositionRecord), false))
            Notify(kLinkMarksChanged);
    } else if (Tag(data, "ODR|")) {
        if (length != 4 + int(sizeof(LinkOrderRecord)))
            return;
        lastHeard_ = now;
        if (StoreSetRecord(orders_, data + 4, sizeof(LinkOrderRecord), true))
            Notify(kLinkMarksChanged);
    } else if (Tag(data, "SSB|")) {
        // Whole records only; a torn one at the end is not read.
        lastHeard_ = now;
        // With 100 bytes, 96 / 44 gives 2 records and 8 bytes are left over. A bare tag gives 0
        // and empties the list.
        const int n = std::min((length - 4) / int(sizeof(LinkListRecord)), kLinkListRoom);
        {
            std::lock_guard<std::mutex> guard(lock_);
            list_.assign(reinterpret_cast<const LinkListRecord*>(data + 4),
                         reinterpret_cast<const LinkListRecord*>(data + 4) + n);
            for (LinkListRecord& r : list_)
                Terminate(r.code);
        }
        Notify(kLinkListChanged);
    } else if (Tag(data, "ERR|")) {
        DropPeer();
    } else if (Tag(data, "COD|")) {
        if (length != 4 + int(sizeof(LinkCodeRecord)))
            return;
        lastHeard_ = now;
        LinkCodeRecord code;
        std::memcpy(&code, data + 4, sizeof code);
        Terminate(code.code);
        Terminate(code.shortCode);
        Notify(kLinkCodePicked, &code);
    }
}

// Clears the marks but keeps the instrument list, which stays until a new one arrives or Stop
// runs. Without a client it returns early, so no second notice is sent.
void LinkPort::DropPeer()
{
    if (peerPort_ == 0)
        return;
    peerId_ = peerPort_ = lastHeard_ = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        positions_ = {};
        orders_ = {};
    }
    Notify(kLinkMarksChanged);
}

void LinkPort::SendCheck()
{
    if (!peerPort_)
        return;
    uint8_t probe[8];
    std::memcpy(probe, "CHK|", 4);
    std::memcpy(probe + 4, &ownId_, 4);
    SendTo(probe, sizeof probe, uint16_t(peerPort_));
}

void LinkPort::SendCode(const char* code, const char* shortCode, uint8_t flag, uint8_t flag2, double price)
{
    if (!peerPort_)
        return;
    // Both texts are cut one short of their fields in a zeroed record, so they stay terminated; a
    // null text goes out empty.
    uint8_t datagram[4 + sizeof(LinkCodeRecord)] = {};
    LinkCodeRecord r{};
    std::strncpy(r.code, code ? code : "", sizeof r.code - 1);
    std::strncpy(r.shortCode, shortCode ? shortCode : "", sizeof r.shortCode - 1);
    r.flag = flag;
    r.flag2 = flag2;
    r.price = price;
    std::memcpy(datagram, "COD|", 4);
    std::memcpy(datagram + 4, &r, sizeof r);
    SendTo(datagram, sizeof datagram, uint16_t(peerPort_));
}

void LinkPort::SendQuote(STKPTR instrument, const RealQuoteRecord& q)
{
    if (!peerPort_)
        return;
    // Instruments without a trade code are skipped, as the client could not tell which one the
    // quote belongs to.
    TMarketData* m = SeriesMarket(instrument);
    if (!m || !m->tradeCodes || instrument.index >= m->capacity || m->tradeCodes[instrument.index].code[0] == '\0')
        return;
    LinkQuoteRecord r{};
    std::memcpy(r.code, m->tradeCodes[instrument.index].code, strnlen(m->tradeCodes[instrument.index].code, 20));
    r.prevClose = q.prevClose;
    r.prevSettlement = q.prevSettlement;
    r.open = q.open;
    r.high = q.high;
    r.low = q.low;
    r.last = q.last;
    r.upperLimit = q.upperLimit;
    r.lowerLimit = q.lowerLimit;
    r.average = r.average2 = q.averagePrice;
    // The 0.1 keeps truncation from losing a unit: 11.99 goes out as 12.
    r.volume = int32_t(q.volume + 0.1);
    r.openInterest = int32_t(q.openInterest);
    r.prevOpenInterest = int32_t(q.prevOpenInterest);
    r.amount = double(uint32_t(q.turnover + 0.1));
    for (int i = 0; i < 5; ++i) {
        r.bids[i][0] = q.bids[i].price;
        r.bids[i][1] = int32_t(q.bids[i].volume);
        r.asks[i][0] = q.asks[i].price;
        r.asks[i][1] = int32_t(q.asks[i].volume);
    }
    uint8_t datagram[4 + sizeof r];
    std::memcpy(datagram, "QTE|", 4);
    std::memcpy(datagram + 4, &r, sizeof r);
    SendTo(datagram, sizeof datagram, uint16_t(peerPort_));
}

std::vector<LinkListRecord> LinkPort::InstrumentList()
{
    std::lock_guard<std::mutex> guard(lock_);
    return list_;
}

// Copies the records matching either code, one matching both just once. No counts are returned and
// unused slots are left untouched, so the caller must clear the arrays beforehand.
void LinkPort::PositionsAndOrders(const char* code1, const char* code2, LinkPositionRecord* positions,
                                  int positionRoom, LinkOrderRecord* orders, int orderRoom)
{
    std::lock_guard<std::mutex> guard(lock_);
    const auto* p = reinterpret_cast<const LinkPositionRecord*>(positions_.records.data());
    for (int i = 0, out = 0; i < positions_.count && out < positionRoom; ++i)
        if (CodeIs(p[i].code, code1) || CodeIs(p[i].code, code2))
            positions[out++] = p[i];
    const auto* o = reinterpret_cast<const LinkOrderRecord*>(orders_.records.data());
    for (int i = 0, out = 0; i < orders_.count && out < orderRoom; ++i)
        if (CodeIs(o[i].code, code1) || CodeIs(o[i].code, code2))
            orders[out++] = o[i];
}

LinkPort& TradingLink()
{
    static LinkPort link;
    return link;
}

uint16_t LinkPortSetting()
{
    // Values outside 1 to 65535 fall back to the default, so a configured 0 does not let the
    // system choose a port.
    const int32_t port = ConfigureMgr::Instance()->GetInt(7, "Parameter", "Linkport", kDefaultLinkPort);
    return port > 0 && port < 65536 ? uint16_t(port) : kDefaultLinkPort;
}

bool StartLinkPort(HWND frame)
{
    return TradingLink().Start(frame, LinkPortSetting());
}

bool StopLinkPort()
{
    TradingLink().Stop();
    return true;
}

void SendLinkQuote(STKPTR instrument, const RealQuoteRecord& quote)
{
    TradingLink().SendQuote(instrument, quote);
}
