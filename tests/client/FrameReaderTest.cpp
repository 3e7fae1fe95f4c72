/*
 * Runs frames built by the quote simulator, and hand-made bad ones, through a client link whose
 * receives are scripted, and checks what is dispatched and when the link closes. Most tests push
 * bytes in with Feed and look at `dispatched` and `closes`; the last one pulls each header and
 * then its body with the blocking reads. A header takes ten bytes, and the cut positions in the
 * tests are counted from that.
 */
#include "WireTestSupport.h"
#include "quote-sim/SimFrame.h"
#include "quote-sim/SimLzw.h"

#include <gtest/gtest.h>

namespace {

std::string SimFrameBytes(uint8_t command, const std::string& payload, uint8_t partCount = 1, uint8_t partIndex = 0)
{
    sim::Frame f;
    f.command = command;
    f.partCount = partCount;
    f.partIndex = partIndex;
    f.payload = payload;
    return sim::EncodeFrame(f);
}

// Writes the ten header bytes directly, so a test can state values that contradict each other,
// such as part index 2 of 2 parts. The two last 16-bit fields stay zero, and no payload follows
// unless the caller appends one.
std::string RawHeader(uint8_t marker, uint8_t partCount, uint8_t partIndex, uint16_t length)
{
    return Bytes().u8(marker).u8(60).u8(partCount).u8(partIndex).u16(length).u16(0).u16(0);
}

// The values repeat only every 251 bytes, so a lost byte or a repeated block of 256 shows up as a
// mismatch.
std::string Pattern(size_t n, int seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>((i * 31 + seed) % 251);
    return s;
}

} // namespace

TEST(FrameReader, ReassemblesFramesWhateverTheReceivesCut)
{
    // 8,192 bytes is the longest payload a frame may carry; 8,193 is refused in
    // BadFramesEndTheLink. With their headers the four frames end at bytes 310, 8,512, 8,527 and
    // 8,537, which is what the fixed cuts below aim at.
    const std::string a = Pattern(300, 1), b = Pattern(8192, 2), c = Pattern(5, 3);
    const std::string stream = SimFrameBytes(60, a, 3, 0) + SimFrameBytes(60, b, 3, 1) + SimFrameBytes(60, c, 3, 2) +
                               SimFrameBytes(61, "");
    // Cut points: one receive, header split, one byte at a time near frame edges.
    const std::vector<std::vector<size_t>> cuts = {
        {},
        {4},
        {4, 9, 200},
        {310, 311, 312, 313, 4000, 8512},
        {stream.size() - 11, stream.size() - 1},
    };
    for (const auto& cut : cuts) {
        SCOPED_TRACE(::testing::PrintToString(cut));
        ScriptedLink link;
        size_t from = 0;
        for (size_t to : cut) {
            link.Feed(stream.substr(from, to - from));
            from = to;
        }
        link.Feed(stream.substr(from));
        ASSERT_EQ(link.dispatched.size(), 4u);
        EXPECT_EQ(link.closes, 0);
        EXPECT_EQ(link.dispatched[0].payload, a);
        EXPECT_EQ(link.dispatched[1].payload, b);
        EXPECT_EQ(link.dispatched[2].payload, c);
        EXPECT_EQ(link.dispatched[3].payload, "");
        EXPECT_EQ(+link.dispatched[2].header.partIndex, 2);
        EXPECT_EQ(+link.dispatched[2].header.partCount, 3);
        EXPECT_EQ(+link.dispatched[3].header.command, 61);
    }
}

TEST(FrameReader, FrameSplitOverThreeReceivesIsDispatchedOnceAtItsLastByte)
{
    // The frame is 10 + 12 = 22 bytes. The first receive ends inside the header, the second leaves
    // two payload bytes after it, and the third brings the other ten.
    const std::string frame = SimFrameBytes(10, "trend-points");
    ScriptedLink link;
    link.Feed(frame.substr(0, 3));
    link.Feed(frame.substr(3, 9));
    EXPECT_TRUE(link.dispatched.empty());
    link.Feed(frame.substr(12));
    ASSERT_EQ(link.dispatched.size(), 1u);
    EXPECT_EQ(link.dispatched[0].payload, "trend-points");
}

TEST(FrameReader, CompressedAnswersAreDecodedBeforeDispatch)
{
    std::string answer;
    for (int i = 0; i < 600; ++i)
        answer += "600000,10.25,10.30,10.20;";
    ScriptedLink link;
    std::string stream;
    for (const std::string& f : sim::EncodeAnswer(51, answer, true))
        stream += f;
    // Without this check the test would also pass on an answer sent uncompressed. The plain text
    // is 600 × 25 = 15,000 bytes.
    ASSERT_LT(stream.size(), answer.size());
    link.Feed(stream);
    std::string joined;
    for (const auto& d : link.dispatched)
        joined += d.payload;
    EXPECT_EQ(joined, answer);
    EXPECT_EQ(link.closes, 0);
}

TEST(FrameReader, BadFramesEndTheLink)
{
    // One byte more than the 16,384 a payload may decode to. The pattern repeats, so the packed
    // form is much shorter than the text.
    std::string tooLong = Pattern(16385, 4);
    auto packed = sim::LzwEncode(tooLong);
    sim::Frame overflow;
    overflow.command = 12;
    overflow.flags = sim::kCompressedFlag;
    overflow.payload.assign(packed.begin(), packed.end());
    // Keeps the compressed flag, so the payload goes to the decoder and fails there on its first
    // bytes.
    sim::Frame notLzw = overflow;
    notLzw.payload = "ZZZ15abc";

    struct Case {
        const char* what;
        std::string bytes;
        size_t dispatchedBefore;
    };
    const std::string good = SimFrameBytes(60, "ok");
    const Case cases[] = {
        {"part index equal to the count", RawHeader('&', 2, 2, 0), 0},
        {"slow-network marker", RawHeader('#', 1, 0, 0), 0},
        {"length 8,193", RawHeader('&', 1, 0, 8193), 0},
        {"zero part count", RawHeader('&', 0, 0, 0), 0},
        {"bad header after a good frame", good + RawHeader('&', 1, 1, 0), 1},
        {"bad header after a waited-for payload", RawHeader('&', 1, 0, 2) + "ab" + RawHeader('X', 1, 0, 0), 1},
        {"decodes past 16,384 bytes", sim::EncodeFrame(overflow), 0},
        {"compressed without the magic", sim::EncodeFrame(notLzw), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedLink link;
        link.Feed(c.bytes);
        EXPECT_EQ(link.closes, 1);
        EXPECT_EQ(link.dispatched.size(), c.dispatchedBefore);
    }
}

TEST(FrameReader, DispatcherRefusalOrPeerCloseEndsTheLink)
{
    ScriptedLink refusing;
    // The refused frame is still recorded, but the frame behind it in the same receive must not be
    // dispatched.
    refusing.dispatchResult = -1;
    refusing.Feed(SimFrameBytes(52, "1234") + SimFrameBytes(60, "later"));
    EXPECT_EQ(refusing.closes, 1);
    EXPECT_EQ(refusing.dispatched.size(), 1u);

    ScriptedLink ended;
    ended.endAfterScript = true;
    ended.Feed(SimFrameBytes(60, "last"));
    EXPECT_EQ(ended.dispatched.size(), 1u);
    EXPECT_EQ(ended.closes, 1);
}

TEST(FrameReader, BlockingReadsFollowTheParts)
{
    const std::string part0 = Pattern(100, 5), part1 = Pattern(9000, 6).substr(0, 8000);
    ScriptedLink link;
    link.endAfterScript = true;
    const auto frames = sim::EncodeAnswer(206, part0 + part1, true, 100);
    std::string stream;
    for (const auto& f : frames)
        stream += f;
    // Deliver in awkward pieces: blocking reads repeat until complete.
    for (size_t at = 0; at < stream.size(); at += 7)
        link.chunks.push_back(stream.substr(at, 7));

    std::string joined;
    int parts = 0;
    do {
        link.ClearHeader();
        ASSERT_TRUE(link.ReadHeaderBlocking());
        // Returns the number of decoded bytes at CurrentPayload, or -1 on failure; zero is a valid
        // length. The payload is copied out before the next read.
        const int n = link.ReadBodyBlocking();
        ASSERT_GE(n, 0);
        joined.append(reinterpret_cast<const char*>(link.CurrentPayload()), n);
        ++parts;
    } while (link.CurrentHeader().partIndex < link.CurrentHeader().partCount - 1);
    EXPECT_EQ(parts, static_cast<int>(frames.size()));
    EXPECT_EQ(joined, part0 + part1);

    // The stream ends: the next header cannot be read.
    EXPECT_FALSE(link.ReadHeaderBlocking());

    ScriptedLink bad;
    bad.endAfterScript = true;
    bad.chunks.push_back(RawHeader('#', 1, 0, 0));
    EXPECT_FALSE(bad.ReadHeaderBlocking());
    ScriptedLink cut;
    cut.endAfterScript = true;
    // The header promises 20 bytes and the stream ends after five, so the header read succeeds and
    // the body read fails.
    cut.chunks.push_back(RawHeader('&', 1, 0, 20) + "short");
    ASSERT_TRUE(cut.ReadHeaderBlocking());
    EXPECT_EQ(cut.ReadBodyBlocking(), -1);
}
