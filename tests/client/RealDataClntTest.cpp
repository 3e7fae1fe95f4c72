// The real-time link's frame reader, decompression, send queue and the
// slow-network marker, over a scripted socket.
#include "RealTimeTestSupport.h"

#include "client/RequestRing.h"
#include "foundation/ConfigureMgr.h"
#include "marketdata/MarketData.h"
#include "platform/Time.h"
#include "quote-sim/SimLzw.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

// A payload whose dispatch the main frame sees: one restart order.
const std::string kRestart = sim::SubRecord(40, sim::ServerCodeBody(12230));

// Each test starts with one freshly opened link, an empty request queue and no decoder chosen yet.
// Bytes fed to the link come back as messages on the recorder, as requests in the queue or as
// bytes in its sent buffer, and the helpers below count the first two.
class RealDataClntTest : public ProgramFolderTest {
protected:
    static void SetUpTestSuite() { GuiTest::SetUpTestSuite(); }
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        frame = std::make_unique<MainFrameRecorder>();
        dir.Write("cfg/Setting.ini", "[Parameter]\nEnableWebMsg=1\n");
        ResetRequestQueue();
        // This global points at a member of the fixture, so TearDown has to clear it before the
        // fixture is destroyed.
        CurrentRequestLink = &requestLink;
        g_DecompressorChoice = DECODER_UNDECIDED;
        link = std::make_unique<FedLink>();
        ASSERT_TRUE(link->Open());
    }
    void TearDown() override
    {
        // The link goes first, while the request link and the frame recorder it may still report
        // to exist.
        link.reset();
        CurrentRequestLink = nullptr;
        ResetRequestQueue();
        frame.reset();
        ProgramFolderTest::TearDown();
    }
    // Counts every push message without looking at its kind, which works because the payloads
    // dispatched here consist only of restart orders.
    int Restarts() { return static_cast<int>(frame->Posted(WM_USER_PUSH).size()); }
    // A loss is a link event with wParam 0 and lParam 1; other link events are not counted.
    int Losses()
    {
        int n = 0;
        for (const FrameMessage& m : frame->Posted(WM_USER_LINK_EVENT))
            n += m.wParam == 0 && m.lParam == 1;
        return n;
    }
    // Notice texts asked of the request link (kind 20, subtype 3).
    int NoticeRequests()
    {
        int n = 0;
        for (const ServerRequest& r : RequestRing.slots)
            n += r.kind == REQ_MESSAGES && r.sub == 3;
        return n;
    }
    std::unique_ptr<FedLink> link;
    std::unique_ptr<MainFrameRecorder> frame;
    TNormalClnt requestLink;
};

TEST_F(RealDataClntTest, FramesAreDispatchedWhenTheirLastByteArrives)
{
    // This local hides the fixture's recorder of the same name; Restarts() still reads the
    // recorder.
    const std::string frame = RawFrame(CMD_PUSH, kRestart);
    link->Feed(frame + frame);
    EXPECT_EQ(Restarts(), 2);

    // Byte by byte, and a header split from its payload.
    const std::string three = frame + frame + frame;
    // The loop stops one byte short of the end, so two of the three frames are complete and the
    // count goes from 2 to 4. The byte fed afterwards completes the third.
    for (size_t i = 0; i + 1 < three.size(); ++i)
        link->Feed(three.substr(i, 1));
    EXPECT_EQ(Restarts(), 4);
    link->Feed(three.substr(three.size() - 1));
    EXPECT_EQ(Restarts(), 5);
    EXPECT_TRUE(link->IsOpen());
}

// Each case spoils one header byte of an otherwise good frame. The length is stored low byte first
// in bytes 4 and 5, so that case needs both: 0x01 and 0x20 give 0x2001, or 8,193.
TEST_F(RealDataClntTest, BadHeadersCloseTheLink)
{
    struct Case {
        const char* what;
        int at;
        uint8_t value;
    } cases[] = {
        {"length 8,193", 5, 0x20}, {"marker X", 0, 'X'}, {"part index = part count", 3, 1}, {"no parts", 2, 0},
    };
    for (const Case& c : cases) {
        for (bool second : {false, true}) {
            link = std::make_unique<FedLink>();
            // Cleared once the previous link has been replaced, so nothing posted by the last case
            // or by that link's destruction is counted here.
            frame->Clear();
            ASSERT_TRUE(link->Open());
            std::string bad = RawFrame(CMD_PUSH, kRestart);
            if (c.at == 5)
                bad[4] = 0x01; // 0x2001
            bad[c.at] = static_cast<char>(c.value);
            // Alone, and behind a good frame in the same receive.
            link->Feed(second ? RawFrame(CMD_PUSH, kRestart) + bad : bad);
            EXPECT_FALSE(link->IsOpen()) << c.what;
            EXPECT_EQ(Losses(), 1) << c.what;
            // A good frame ahead of the bad one is still dispatched, although both came in the
            // same receive.
            EXPECT_EQ(Restarts(), second ? 1 : 0) << c.what;
        }
    }
}

TEST_F(RealDataClntTest, SlowNetworkFramesSetTheFlagAndAskForTheNoticeOnce)
{
    link->Feed(RawFrame(CMD_PUSH, kRestart, '#'));
    // The marker changes only the flag: the payload behind '#' is dispatched like any other.
    EXPECT_EQ(link->SlowNetwork(), 1);
    EXPECT_EQ(Restarts(), 1);
    EXPECT_EQ(NoticeRequests(), 1);
    link->Feed(RawFrame(CMD_PUSH, kRestart, '#') + RawFrame(CMD_PUSH, kRestart, '#'));
    EXPECT_EQ(NoticeRequests(), 1); // not again within 45 minutes
    link->Feed(RawFrame(CMD_PUSH, kRestart));
    EXPECT_EQ(link->SlowNetwork(), 0);
    EXPECT_EQ(Restarts(), 4);

    // Already shown today: no request.
    SYSTEMTIME now;
    GetLocalTime(&now);
    // The day is stored as one decimal number, so 11 December 2026 becomes 20261211.
    ConfigureMgr::Instance()->WriteInt(4, "Parameter", "Networkblocked", now.wYear * 10000 + now.wMonth * 100 + now.wDay);
    FedLink other;
    ASSERT_TRUE(other.Open());
    other.Feed(RawFrame(CMD_PUSH, kRestart, '#'));
    EXPECT_EQ(other.SlowNetwork(), 1);
    // Still the one request from the first link: the stored date holds back the notice, but not
    // the flag checked above.
    EXPECT_EQ(NoticeRequests(), 1);
    // The settings object is shared by the whole process, so the date is reset for later tests.
    ConfigureMgr::Instance()->WriteInt(4, "Parameter", "Networkblocked", 0);
}

std::string ZlibStream(const std::string& payload)
{
    // compressBound gives the worst-case size; compress then overwrites it with the real one, to
    // which the string is cut.
    uLongf size = compressBound(payload.size());
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(payload.data()), payload.size());
    out.resize(size);
    return out;
}

// Takes the payload as already packed, so a test can also pass a damaged stream.
sim::Frame CompressedFrame(std::string payload)
{
    sim::Frame f;
    f.command = CMD_PUSH;
    f.flags = sim::kCompressedFlag;
    f.payload = std::move(payload);
    return f;
}

// Both formats carry the same flag, so the header does not tell the link which decoder to use.
std::string Compressed(const std::string& payload, bool zlib)
{
    sim::Frame f = CompressedFrame(std::string());
    if (zlib) {
        f.payload = ZlibStream(payload);
    } else {
        const std::vector<uint8_t> packed = sim::LzwEncode(payload);
        f.payload.assign(packed.begin(), packed.end());
    }
    return sim::EncodeFrame(f);
}

TEST_F(RealDataClntTest, TheDecoderThatWorkedLastIsTriedFirst)
{
    std::string many;
    for (int i = 0; i < 300; ++i)
        many += kRestart;
    link->Feed(Compressed(many, true));
    EXPECT_EQ(g_DecompressorChoice, DECODER_ZLIB);
    EXPECT_EQ(Restarts(), 300);
    // Zlib is the remembered choice at this point, so the link has to fall back to LZW and then
    // remember that instead.
    link->Feed(Compressed(kRestart, false));
    EXPECT_EQ(g_DecompressorChoice, DECODER_LZW);
    link->Feed(Compressed(kRestart, false));
    EXPECT_EQ(g_DecompressorChoice, DECODER_LZW);
    EXPECT_EQ(Restarts(), 302);

    // Neither can expand it: the link closes.
    std::string broken = RawFrame(CMD_PUSH, "not compressed at all");
    // The flag is set on a finished plain frame, leaving a payload that neither decoder accepts.
    broken[8] = static_cast<char>(kFrameCompressed);
    link->Feed(broken);
    EXPECT_FALSE(link->IsOpen());
    EXPECT_EQ(Restarts(), 302);
}

// A zlib payload is one whole stream: bytes after its end are left alone,
// while a cut stream or a wrong checksum is no payload and closes the link.
TEST_F(RealDataClntTest, AZlibPayloadIsOneWholeStream)
{
    // Forty records in one stream: if a damaged stream were dispatched in part, the count would
    // fall between 0 and 40.
    std::string many;
    for (int i = 0; i < 40; ++i)
        many += kRestart;
    const std::string whole = ZlibStream(many);
    std::string wrongSum = whole;
    // A zlib stream ends with its checksum, so flipping a bit of the last byte leaves the
    // compressed data itself intact.
    wrongSum.back() = static_cast<char>(wrongSum.back() ^ 1);
    struct Case {
        const char* what;
        std::string payload;
        bool taken;
    };
    const Case cases[] = {
        {"bytes after the end", whole + "after", true},
        {"cut short", whole.substr(0, whole.size() - 6), false},
        {"wrong checksum", wrongSum, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The recorder is not cleared between cases, so each one is measured by the difference.
        const int before = Restarts();
        g_DecompressorChoice = DECODER_ZLIB;
        FedLink one;
        ASSERT_TRUE(one.Open());
        one.Feed(sim::EncodeFrame(CompressedFrame(c.payload)));
        EXPECT_EQ(Restarts() - before, c.taken ? 40 : 0);
        EXPECT_EQ(one.IsOpen(), c.taken);
    }
}

TEST_F(RealDataClntTest, SubscriptionAndHeartbeatFrames)
{
    // The market table is global; its first entry and the count are saved here and put back at the
    // end.
    const uint8_t markets = MarketCount;
    const uint16_t id = MarketInfoTable[0].id;
    MarketCount = 1;
    MarketInfoTable[0].id = 2100;
    auto* list = new EArray<STKMS>;
    list->Add(STKMS(0, 7));
    list->Add(STKMS(200, 3)); // no such market: id 0
    EXPECT_EQ(link->Subscribe(list, 1), 0);
    // The link keeps this very list rather than a copy, so the test must not delete it.
    EXPECT_EQ(link->Subscription(), list);
    EXPECT_EQ(link->SendHeartbeat(), 1);

    ASSERT_EQ(link->sent.size(), 10u + 1030u + 10u);
    sim::FrameReader reader;
    reader.Append(link->sent.data(), link->sent.size());
    const auto subscribe = reader.Next();
    ASSERT_TRUE(subscribe);
    EXPECT_EQ(+subscribe->command, CMD_SUBSCRIBE);
    ASSERT_EQ(subscribe->payload.size(), 1030u);
    EXPECT_EQ(sim::GetU16(subscribe->payload, 0), 2100u);
    EXPECT_EQ(sim::GetU16(subscribe->payload, 2), 7u);
    EXPECT_EQ(sim::GetU16(subscribe->payload, 4), 0u);
    // The entries take four bytes each, market id then instrument index, and fill the first 1,024
    // bytes, room for 256. The number used follows, then the second argument of Subscribe.
    EXPECT_EQ(sim::GetU16(subscribe->payload, 1024), 2u);
    EXPECT_EQ(sim::GetU16(subscribe->payload, 1026), 1u);
    EXPECT_EQ(+list->GetData()[1].market, 200); // the kept list keeps market indexes
    const auto heartbeat = reader.Next();
    ASSERT_TRUE(heartbeat);
    EXPECT_EQ(+heartbeat->command, CMD_HEARTBEAT);
    EXPECT_TRUE(heartbeat->payload.empty());
    // The heartbeat starts at 1,040, after the subscription's 10 header and 1,030 payload bytes.
    // The explicit length is needed because the expected text contains zero bytes.
    EXPECT_EQ(link->sent.substr(1040, 10), std::string("&\x01\x01\0\0\0\0\0\0\0", 10));
    MarketCount = markets;
    MarketInfoTable[0].id = id;
}

TEST_F(RealDataClntTest, AFullSendQueueClosesTheLink)
{
    link->sendError = WSAEWOULDBLOCK;
    // A busy socket is no failure: the call succeeds and the whole frame, 10 + 1,030 bytes, waits
    // in the queue.
    EXPECT_EQ(link->Subscribe(new EArray<STKMS>, 0), 0);
    EXPECT_EQ(link->Queued(), 1040);
    EXPECT_EQ(link->SendHeartbeat(), 1);
    EXPECT_EQ(link->Queued(), 1050);
    // Now more than 1,008 bytes wait: a second subscription cannot fit.
    EXPECT_EQ(link->Subscribe(new EArray<STKMS>, 0), -1);
    EXPECT_FALSE(link->IsOpen());
    EXPECT_EQ(Losses(), 1);
    EXPECT_EQ(link->SendHeartbeat(), 0);

    // The exact boundary: 1,008 queued bytes leave room for a subscription, 1,009 do not.
    for (const int queued : {1008, 1009}) {
        SCOPED_TRACE(queued);
        link = std::make_unique<FedLink>();
        ASSERT_TRUE(link->Open());
        link->sendError = WSAEWOULDBLOCK;
        // 102 heartbeats of 10 bytes queue 1,020 bytes. Letting 12 of them out leaves 1,008,
        // letting 11 out leaves 1,009; either way the socket stops in the middle of a frame.
        for (int i = 0; i < 102; ++i)
            ASSERT_EQ(link->SendHeartbeat(), 1);
        link->sendError = 0;
        link->sendLimit = 1020 - queued; // the socket takes a few bytes, then is busy again
        link->OnSend(0);
        ASSERT_EQ(link->Queued(), queued);
        link->sendError = WSAEWOULDBLOCK;
        // A subscription adds 1,040 bytes: 1,008 + 1,040 = 2,048 still fits, 2,049 does not, and
        // the refusal also closes the link.
        EXPECT_EQ(link->Subscribe(new EArray<STKMS>, 0), queued == 1008 ? 0 : -1);
        EXPECT_EQ(link->IsOpen(), queued == 1008);
    }

    // Bytes kept back by a busy socket go out when it is writable again.
    link = std::make_unique<FedLink>();
    ASSERT_TRUE(link->Open());
    link->sendError = WSAEWOULDBLOCK;
    EXPECT_EQ(link->SendHeartbeat(), 1);
    link->sendError = 0;
    link->OnSend(0);
    EXPECT_EQ(link->Queued(), 0);
    EXPECT_EQ(link->sent.size(), 10u);
    // Any other send error closes it.
    link->sendError = WSAECONNRESET;
    EXPECT_EQ(link->SendHeartbeat(), 0);
    EXPECT_FALSE(link->IsOpen());
}

} // namespace
