/*
 * Checks the bytes a link sends for a request record against payloads written out by hand. A test
 * fills a ServerRequest, passes it to BuildRequestFrame on a ScriptedLink and compares what the
 * link sent with the header and payload the fixture builds. Market ids, blocks and credentials
 * come from fake services installed before each test, and some kinds also read files the test
 * writes first. The later tests turn to the send queue: sequence numbers, room, refused records,
 * partial sends and socket errors.
 */
#include "client/WireProtocol.h"
#include "client/WireServices.h"
#include "marketdata/Blocks.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketTypes.h"
#include "WireTestSupport.h"

#include <gtest/gtest.h>

#include "platform/File.h"
#include "platform/Time.h"
#include "support/TempFolder.h"

namespace {

// Fixed answers in place of the program's own tables, chosen so that an index sent unmapped shows
// in the bytes: market index 2 must come out as 1002.
WireServices FakeServices()
{
    WireServices s{};
    // An index of 5 or more gives 0; the out-of-range K-line case and the third entry of the
    // sorted list rely on that.
    s.marketId = [](int index) -> uint16_t { return index < 5 ? 1000 + index : 0; };
    // The index is added to the date so that a mix-up of markets shows: index 1 gives 0x0A0B0C01,
    // as the finance case expects.
    s.marketTradingDate = [](int index) -> uint32_t { return 0x0A0B0C00u + index; };
    // The three values are the market index, the kind and the group. Block 7 is the whole of
    // market 2, block 8 is group 5 of market 3, and block 9 has kind 2, which the request builder
    // refuses. Other ids return false and leave the output unwritten.
    s.findBlock = [](int id, SortedListBlock* out) {
        if (id == 7) *out = {2, 0, 0};
        else if (id == 8) *out = {3, 1, 5};
        else if (id == 9) *out = {3, 2, 0};
        else return false;
        return true;
    };
    // Both buffers are cleared in full before the copy, so the bytes after each string are zero
    // whatever the caller's buffers held.
    s.loginCredentials = [](char user[16], char password[12]) {
        std::memset(user, 0, 16);
        std::memset(password, 0, 12);
        std::strcpy(user, "pfxdemo");
        std::strcpy(password, "secret");
    };
    // These differ from the login pair so that the password case shows which of the two sources
    // its frame used.
    s.accountCredentials = [](char user[16], char password[12]) {
        std::memset(user, 0, 16);
        std::memset(password, 0, 12);
        std::strcpy(user, "demo");
        std::strcpy(password, "oldpw");
    };
    s.programVersion = []() -> uint32_t { return 30040123; };
    return s;
}

// Runs in a program folder: local files are read relative to bin/.
class RequestFrameTest : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        SetWireServices(FakeServices());
    }
    void TearDown() override
    {
        // The services are global state: fakes left installed would reach the tests that run after
        // this fixture.
        SetWireServices(WireServices{});
        ProgramFolderTest::TearDown();
    }

    // The record starts zeroed, so fields a test leaves alone are zero, and the code, cut to one
    // byte less than its field, keeps its terminator.
    static ServerRequest Request(uint8_t kind, uint16_t market = 0, const char* code = "")
    {
        ServerRequest r{};
        r.kind = kind;
        r.market = market;
        std::strncpy(r.code, code, sizeof(r.code) - 1);
        return r;
    }
    // The one frame a fresh link sends for the record.
    static std::string FrameOf(const ServerRequest& r)
    {
        // A new link for each call keeps the sequence number at 0, the value Frame writes.
        ScriptedLink link;
        EXPECT_GT(link.BuildRequestFrame(r), 0);
        return link.sent;
    }
    // Ten header bytes precede the payload: marker, command, 1, 0, the payload length, the
    // sequence number and two zero bytes. The sequence number is fixed at 0, so this suits the
    // first request of a link.
    static std::string Frame(uint8_t command, const std::string& payload)
    {
        return Bytes().u8('&').u8(command).u8(1).u8(0).u16(payload.size()).u16(0).u8(0).u8(0).raw(payload);
    }
};

} // namespace

TEST_F(RequestFrameTest, EveryKindIsLaidOutByteForByte)
{
    // Two records of 234 bytes. The id that the subtype 2 message request must send, 0x01020304,
    // opens the second; taking it from the first would send x characters.
    dir.Write("bin/RTMSG.TMP", std::string(234, 'x') + Bytes().u32(0x01020304).zeros(230).str());
    // The frames hold only the first 4 bytes of this file and the first 9 of the next one; the
    // text after them would show up if too much were read.
    dir.Write("cfg/Block/BlockType.idx", "TYPE-HEAD-AND-MORE");
    dir.Write("cfg/Block/Block6.idx", "INDEXHEAD9-and-rest");
    dir.Write("cfg/ctp.ini", std::string(1234, 'c'));
    // Written 2024-12-31 09:59 UTC: the stamp is 2024123109.
    const SYSTEMTIME written{2024, 12, 2, 31, 9, 59, 0, 0};
    int64_t micros = 0;
    // The write time is set by hand because the stamp is made from it. It stops at the hour, so
    // the 59 minutes are dropped and not rounded up to 10.
    ASSERT_TRUE(SystemTimeToFileTime(written, &micros));
    ASSERT_TRUE(SetFileWriteTime("..\\cfg\\ctp.ini", micros));

    // The payload is given without its header, which Frame adds when the row is compared.
    struct Case {
        const char* what;
        ServerRequest request;
        uint8_t command;
        std::string payload;
    };
    // Changes a copy of the record and returns it, so that a row can set further fields inside the
    // initializer.
    auto with = [](ServerRequest r, auto&& change) {
        change(r);
        return r;
    };
    // The first value of an entry is a market index, sent as its id, and the third is sent as it
    // stands; the middle one does not reach the frame, so {4, 3, 9} goes out as 1004 and 9.
    // Requests hold only the address of this list, so it must live until the loop below has run.
    const STKPTR list[3] = {{1, 0, 7}, {4, 3, 9}, {100, 0, 0xFFFF}};
    const uint8_t prepared[14] = {5, 1, 0, 0, 0, 0, 0, 6, 2, 0, 0, 0, 0, 0};
    const Case cases[] = {
        {"3 market info", with(Request(REQ_MARKET_INFO), [](auto& r) { r.from = 11; r.to = 22; }),
         CMD_MARKET_INFO, Bytes().u32(11).u32(22)},
        {"4 market list", Request(REQ_MARKET_LIST), CMD_MARKET_LIST, ""},
        {"5 code table", with(Request(REQ_CODE_TABLE, 2), [](auto& r) {
             r.stamp = 0x11223344; r.table[0] = 5; r.table[1] = 100; r.table[2] = 3000; r.table[3] = 2500; }),
         CMD_CODE_TABLE, Bytes().u32(0x11223344).u16(5).u16(1002).u16(100).u16(3000).u16(2500)},
        {"8 K-lines from a start only: 500 bars", with(Request(REQ_KLINES, 1, "IF2412"), [](auto& r) {
             // With only a start time set the frame asks for 500 bars; with both times or neither,
             // as in the next two rows, it asks for 200.
             r.select = 8; r.from = 0x12345678; }),
         CMD_KLINES, Bytes().u8(8).u16(1001).text("IF2412", 21).u32(500).u16(0).u32(0x12345678).u16(0).u32(0)},
        {"8 K-lines with both times: 200 bars", with(Request(REQ_KLINES, 1, "IF2412"), [](auto& r) {
             r.select = 4; r.from = 1; r.to = 2; }),
         CMD_KLINES, Bytes().u8(4).u16(1001).text("IF2412", 21).u32(200).u16(0).u32(1).u16(0).u32(2)},
        {"8 K-lines, market out of range: id 0", with(Request(REQ_KLINES, 77, "X"), [](auto& r) { r.select = 1; }),
         CMD_KLINES, Bytes().u8(1).u16(0).text("X", 21).u32(200).zeros(12)},
        {"9 trend", with(Request(REQ_TREND, 3, "600000"), [](auto& r) { r.table[1] = 241; }),
         CMD_TREND, Bytes().u16(1003).text("600000", 21).u16(241).u8(0)},
        {"10 second ticks", with(Request(REQ_SECOND_TICKS, 0, "cu2501"), [](auto& r) { r.from = 50; }),
         CMD_SECOND_TICKS, Bytes().u16(1000).text("cu2501", 21).u32(50)},
        {"12 weights", with(Request(REQ_WEIGHTS, 4, "000001"), [](auto& r) { r.from = 9; }),
         CMD_WEIGHTS, Bytes().u16(1004).u32(9).text("000001", 21)},
        {"13 ticks", with(Request(REQ_TICKS, 2, "rb2505"), [](auto& r) { r.from = 1234; }),
         CMD_TICKS, Bytes().u16(1002).text("rb2505", 21).u32(1234).u16(2000).u32(0)},
        {"15 login", Request(REQ_LOGIN), CMD_LOGIN,
         Bytes().text("pfxdemo", 16).text("secret", 12).u16(1).u32(30040123).text("KestClient", 11).u8(0)},
        {"18 version", Request(REQ_VERSION), CMD_VERSION, Bytes().u32(0)},
        {"20 messages, subtype 2 from the last stored id",
         with(Request(REQ_MESSAGES), [](auto& r) { r.sub = 2; }),
         CMD_MESSAGES, Bytes().u16(2).u16(2).u32(0x01020304).u32(0)},
        {"20 messages, subtype 2 variant 1", with(Request(REQ_MESSAGES, 1), [](auto& r) { r.sub = 2; }),
         CMD_MESSAGES, Bytes().u16(2).u16(1).u32(0).u32(0)},
        {"20 messages, other subtype", with(Request(REQ_MESSAGES), [](auto& r) { r.sub = 3; }),
         CMD_MESSAGES, Bytes().u16(3).u16(0).u32(0).u32(0)},
        {"22 sorted list of instruments", with(Request(REQ_SORTED_LIST, 1), [&](auto& r) {
             // A list of instruments has 0 in its second field and then the entry count; the block
             // rows below have 1 there and a single market and group. Column 87 is sent as 37, and
             // in those rows 45 becomes 0 and 70 becomes 14. A whole market has 0xFFFF for its
             // group.
             r.select = 87; r.to = reinterpret_cast<uintptr_t>(list); r.table[2] = 3; }),
         CMD_SORTED_LIST, Bytes().u8(37).u32(0).u16(3).u16(0).u16(1001).u16(7).u16(1004).u16(9).u16(0).u16(0xFFFF)},
        {"22 sorted whole market block", with(Request(REQ_SORTED_LIST), [](auto& r) { r.select = 45; r.table[2] = 7; }),
         CMD_SORTED_LIST, Bytes().u8(0).u32(1).u16(1002).u16(0xFFFF)},
        {"22 sorted group block", with(Request(REQ_SORTED_LIST), [](auto& r) { r.select = 70; r.table[2] = 8; }),
         CMD_SORTED_LIST, Bytes().u8(14).u32(1).u16(1003).u16(5)},
        {"25 password", with(Request(REQ_PASSWORD, 0, "newpassword1xyz"), [](auto&) {}),
         CMD_PASSWORD, Bytes().text("demo", 16).text("oldpw", 12).text("newpassword", 12)},
        {"26 file, local copy gives size and stamp", with(Request(REQ_FILE), [](auto& r) {
             std::strcpy(r.fileName, "ctp.ini"); }),
         CMD_FILE, Bytes().text("ctp.ini", 32).u32(1234).u32(2024123109).u32(0).u32(32768)},
        {"26 file resumed", with(Request(REQ_FILE), [](auto& r) {
             // The local file still has 1234 bytes, but the size, stamp and offset set in the
             // record go out in place of the file's own.
             std::strcpy(r.fileName, "ctp.ini"); r.select = 4096; r.from = 9000; r.stamp = 2025010100; }),
         CMD_FILE, Bytes().text("ctp.ini", 32).u32(9000).u32(2025010100).u32(4096).u32(32768)},
        {"26 file without a local copy", with(Request(REQ_FILE), [](auto& r) { std::strcpy(r.fileName, "new.ini"); }),
         CMD_FILE, Bytes().text("new.ini", 32).u32(0).u32(0).u32(0).u32(32768)},
        {"27 block types", Request(REQ_BLOCK_TYPES), CMD_BLOCK_TYPES, "TYPE"},
        {"28 block index held", with(Request(REQ_BLOCK_INDEX), [](auto& r) { r.select = 6; }),
         CMD_BLOCK_INDEX, "INDEXHEAD"},
        {"28 block index missing", with(Request(REQ_BLOCK_INDEX), [](auto& r) { r.select = 12; }),
         CMD_BLOCK_INDEX, Bytes().u8(12).zeros(8)},
        {"29 block files", with(Request(REQ_BLOCK_FILES), [&](auto& r) {
             // The address travels in select and the byte count in table[2]; the bytes are sent
             // unchanged.
             r.select = reinterpret_cast<uintptr_t>(prepared); r.table[2] = 14; }),
         CMD_BLOCK_FILES, std::string(reinterpret_cast<const char*>(prepared), 14)},
        {"30 history trend", with(Request(REQ_HISTORY_TREND, 1, "IF2412"), [](auto& r) { r.from = 0x55667700; }),
         CMD_HISTORY_TREND, Bytes().u16(1001).text("IF2412", 21).u32(0x55667700).u8(0)},
        {"31 trade codes", Request(REQ_TRADE_CODES, 2), CMD_TRADE_CODES, Bytes().u16(1002).u32(0)},
        {"32 finance", Request(REQ_FINANCE, 1), CMD_FINANCE, Bytes().u8(1).u16(1001).u32(0x0A0B0C01).u16(0)},
        {"34 bonds", with(Request(REQ_BONDS), [](auto& r) { r.sub = 0x0103; r.from = 77; }),
         CMD_BONDS, Bytes().u8(3).u32(77).zeros(23)},
        {"35 bond values, mode 1 takes the id as given", with(Request(REQ_BOND_VALUES, 2300), [](auto& r) { r.sub = 1; }),
         CMD_BOND_VALUES, Bytes().u8(1).u16(2300).zeros(21)},
        {"35 bond values, mode 2 maps the index", with(Request(REQ_BOND_VALUES, 3), [](auto& r) { r.sub = 2; }),
         CMD_BOND_VALUES, Bytes().u8(1).u16(1003).zeros(21)},
    };
    // FrameOf makes a link for each row, so no row depends on its place in the table.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FrameOf(c.request), Frame(c.command, c.payload));
    }
}

// Empty services make the lookups go through the global block and market tables. Their entries are
// overwritten and put back by hand at the end, so the checks in between are EXPECT: a failed
// ASSERT would return early and leave the tables changed for later tests.
TEST_F(RequestFrameTest, TheProgramsOwnServicesFindTheBlocksOfTheBlockTables)
{
    SetWireServices(WireServices{});
    const int savedCount = BlockCount;
    const BlockRecord saved[3] = {BlockTable[0], BlockTable[1], BlockTable[2]};
    BlockTable[0] = BlockRecord{};
    BlockTable[1] = BlockRecord{};
    BlockTable[1].inUse = 1;
    BlockTable[1].kind = BLOCK_GROUP;
    BlockTable[1].group = 5;
    // Slot 2 is a copy of slot 1 that differs in its kind alone, so its refusal can only come from
    // BLOCK_USER.
    BlockTable[2] = BlockTable[1];
    BlockTable[2].kind = BLOCK_USER;
    BlockCount = 3;
    // The block's market is the first of the table, whatever an earlier test
    // of this program loaded.
    const uint8_t savedMarkets = MarketCount;
    const uint16_t savedId = MarketInfoTable[0].id;
    MarketCount = 1;
    MarketInfoTable[0].id = 2100;

    ServerRequest group = Request(REQ_SORTED_LIST);
    group.select = 70;
    group.table[2] = 1;
    EXPECT_EQ(FrameOf(group), Frame(CMD_SORTED_LIST, Bytes().u8(14).u32(1).u16(2100).u16(5)));
    ServerRequest unused = group, user = group;
    unused.table[2] = 0;
    user.table[2] = 2;
    ScriptedLink link;
    EXPECT_EQ(link.BuildRequestFrame(unused), -1) << "a slot not in use";
    EXPECT_EQ(link.BuildRequestFrame(user), -1) << "a user block is no market or group";

    BlockCount = savedCount;
    std::copy(saved, saved + 3, BlockTable);
    MarketCount = savedMarkets;
    MarketInfoTable[0].id = savedId;
}

// The five records fail for different reasons: two kinds that have no frame, an unknown column, a
// missing block and a block of kind 2. Each returns -1 and queues nothing, yet the counter moves
// on, from 0 to 5.
TEST_F(RequestFrameTest, RefusedRecordsSendNothingButUseASequenceNumber)
{
    const STKPTR list[1] = {{1, 0, 0}};
    ServerRequest badColumn = Request(REQ_SORTED_LIST);
    badColumn.select = 9;
    badColumn.to = reinterpret_cast<uintptr_t>(list);
    badColumn.table[2] = 1;
    ServerRequest missingBlock = Request(REQ_SORTED_LIST);
    missingBlock.select = 45;
    missingBlock.table[2] = 99;
    ServerRequest userBlock = missingBlock;
    userBlock.table[2] = 9;

    const ServerRequest refused[] = {Request(7), Request(200), badColumn, missingBlock, userBlock};
    ScriptedLink link;
    for (const ServerRequest& r : refused)
        EXPECT_EQ(link.BuildRequestFrame(r), -1) << int(r.kind);
    EXPECT_EQ(link.sent, "");
    EXPECT_EQ(link.Queued(), 0);
    EXPECT_EQ(link.RequestCounter(), 5);
}

// A heartbeat carries sequence number 0 and takes none: the request before it has 0 and the one
// after it has 1.
TEST_F(RequestFrameTest, SequenceNumbersAndHeartbeat)
{
    ScriptedLink link;
    ASSERT_GT(link.BuildRequestFrame(Request(REQ_VERSION)), 0);
    ASSERT_EQ(link.SendHeartbeat(), 1);
    ASSERT_GT(link.BuildRequestFrame(Request(REQ_MARKET_LIST)), 0);
    const std::string expected = Bytes()
        .u8('&').u8(CMD_VERSION).u8(1).u8(0).u16(4).u16(0).u16(0).u32(0)
        .u8('&').u8(CMD_HEARTBEAT).u8(1).u8(0).u16(0).u16(0).u16(0)
        .u8('&').u8(CMD_MARKET_LIST).u8(1).u8(0).u16(0).u16(1).u16(0);
    EXPECT_EQ(link.sent, expected);
}

// A frame may take 2048 bytes, header included. For block files 2038 + 10 just fits. A sorted list
// needs 9 bytes and 4 for each entry, so 507 entries make 2037 + 10 = 2047, while 508 would make
// 2051.
TEST_F(RequestFrameTest, SendQueueRoomLimitsOneRequest)
{
    std::vector<uint8_t> prepared(2039, 0x5A);
    auto blockFiles = [&](uint16_t size) {
        ServerRequest r = Request(REQ_BLOCK_FILES);
        r.select = reinterpret_cast<uintptr_t>(prepared.data());
        r.table[2] = size;
        return r;
    };
    std::vector<STKPTR> list(508, STKPTR{0, 0, 1});
    auto sortedList = [&](uint16_t count) {
        ServerRequest r = Request(REQ_SORTED_LIST);
        r.select = 3;
        r.to = reinterpret_cast<uintptr_t>(list.data());
        r.table[2] = count;
        return r;
    };
    ScriptedLink link;
    EXPECT_EQ(link.BuildRequestFrame(blockFiles(2039)), -1);
    EXPECT_EQ(link.BuildRequestFrame(blockFiles(2038)), 2048);
    EXPECT_EQ(link.BuildRequestFrame(sortedList(508)), -1);
    EXPECT_EQ(link.BuildRequestFrame(sortedList(507)), 2047);
    // The second large frame found room only because the first had left the queue completely; the
    // refused ones added nothing.
    EXPECT_EQ(link.sent.size(), 2048u + 2047u);
    EXPECT_EQ(kMaxSortedListEntries, 507);
}

// The frame of 2030 + 10 bytes leaves 8 of the 2048 free, less than the 14 of a version request or
// the 10 of a heartbeat.
TEST_F(RequestFrameTest, BlockedSocketKeepsFramesQueued)
{
    std::vector<uint8_t> prepared(2030, 1);
    ServerRequest big = Request(REQ_BLOCK_FILES);
    big.select = reinterpret_cast<uintptr_t>(prepared.data());
    big.table[2] = 2030;

    ScriptedLink link;
    link.SetAsynchronous(true);
    // 10035 is WSAEWOULDBLOCK: the socket is busy, not broken, so the request returns 0 and its
    // frame stays queued.
    link.sendError = 10035;
    EXPECT_EQ(link.BuildRequestFrame(big), 0);
    EXPECT_EQ(link.Queued(), 2040);
    EXPECT_GE(link.rearms, 1);
    // No room for a further request; a heartbeat without room ends the link.
    EXPECT_EQ(link.BuildRequestFrame(Request(REQ_VERSION)), -1);
    EXPECT_EQ(link.closes, 0);
    EXPECT_EQ(link.SendHeartbeat(), 0);
    EXPECT_EQ(link.closes, 1);

    // A partial send leaves the rest queued for the writable event.
    ScriptedLink slow;
    slow.sendLimit = 6;
    // The frame is 14 bytes long, so the 6 sent leave 8.
    EXPECT_EQ(slow.BuildRequestFrame(Request(REQ_VERSION)), 6);
    EXPECT_EQ(slow.Queued(), 8);
    slow.sendLimit = 100;
    // The flush must go on at the seventh byte: the comparison below fails if a byte is repeated
    // or lost.
    slow.FlushSendQueue();
    EXPECT_EQ(slow.Queued(), 0);
    EXPECT_EQ(slow.sent, Frame(CMD_VERSION, Bytes().u32(0)));

    // A hard send error fails the request and a heartbeat closes the link.
    ScriptedLink broken;
    // 10054 is WSAECONNRESET, which no later writable event would cure, so the request returns -1
    // and not 0.
    broken.sendError = 10054;
    EXPECT_EQ(broken.BuildRequestFrame(Request(REQ_VERSION)), -1);
    EXPECT_EQ(broken.SendHeartbeat(), 0);
    EXPECT_EQ(broken.closes, 1);
}

// The payload holds a clock reading, so the frame cannot be compared whole. Its header is checked
// against that of a 32-byte payload, the first 16 bytes are read back as a SYSTEMTIME and the
// other 16 must be zero.
TEST_F(RequestFrameTest, ServerTimeRequestCarriesTheCurrentUtcTime)
{
    ServerRequest r = Request(REQ_SERVER_TIME);
    const std::string frame = FrameOf(r);
    ASSERT_EQ(frame.size(), 42u);
    EXPECT_EQ(frame.substr(0, 10), Frame(CMD_SERVER_TIME, std::string(32, '\0')).substr(0, 10));
    SYSTEMTIME sent;
    std::memcpy(&sent, frame.data() + 10, 16);
    EXPECT_EQ(frame.substr(26), std::string(16, '\0'));
    SYSTEMTIME now;
    // Read after the frame was built, so the difference is not negative unless the clock is set
    // back in between.
    GetSystemTime(&now);
    int64_t a = 0, b = 0;
    ASSERT_TRUE(SystemTimeToFileTime(sent, &a));
    ASSERT_TRUE(SystemTimeToFileTime(now, &b));
    EXPECT_LT(b - a, 5000000);
    EXPECT_GE(b - a, 0);
}
