// The start-up downloads end to end: a login to quote-sim, every download
// step, and the market table built from what arrived.
#include "client/Downloads.h"
#include "client/NormalClnt.h"
#include "client/WireServices.h"
#include "foundation/UserFolder.h"
#include "foundation/WorkDayMgr.h"
#include "marketdata/DataIO.h"
#include "marketdata/MarketLookup.h"
#include "marketdata/MarketData.h"
#include "platform/App.h"
#include "platform/File.h"
#include "platform/Ini.h"
#include "platform/Text.h"
#include "quote-sim/QuoteSim.h"
#include "quote-sim/SimServices.h"
#include "support/MessageRecorder.h"
#include "support/SimServerTest.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

class DownloadsTest : public SimServerTest {
protected:
    void SetUp() override
    {
        SimServerTest::SetUp();
        dialog = posted.NewWindow();
        ASSERT_NO_FATAL_FAILURE(StartServer());
    }

    void TearDown() override
    {
        InstallQuoteLinkHooks(nullptr);
        DeleteAllMarkets();
        EXPECT_TRUE(posted.AllOnGuiThread());
        SimServerTest::TearDown();
    }

    // Login, the connect routine's downloads and the market table, as the
    // login thread runs them. The result of the downloads.
    int LoginAndDownload(bool relogin = false)
    {
        TNormalClnt link;
        EXPECT_EQ(link.ConnectAndLogin(dialog), 0) << link.ErrorText();
        const int result = RunStartupDownloads(link, dialog, relogin);
        if (result == 0 && !relogin) {
            InstallQuoteLinkHooks(&link);
            EXPECT_TRUE(ReloadMarkets(1, nullptr)) << MarketLoadError;
            InstallQuoteLinkHooks(nullptr);
        }
        error = link.ErrorText();
        return result;
    }

    std::vector<intptr_t> Steps()
    {
        std::vector<intptr_t> steps;
        for (const ReceivedMessage& p : posted.Log())
            if (p.message == WM_USER_DOWNLOAD_STEP && p.window == dialog)
                steps.push_back(p.lParam);
        return steps;
    }

    std::vector<uint8_t> Commands(size_t from = 0)
    {
        std::vector<uint8_t> commands;
        const auto requests = server->GetStats().requests;
        for (size_t i = from; i < requests.size(); ++i)
            if (requests[i].first != 1) // heartbeats come and go
                commands.push_back(requests[i].first);
        return commands;
    }

    std::string NameTableFile(int m) const
    {
        std::string expected;
        const std::string entries = market.CodeTableEntries(m);
        for (size_t i = 0; i * 52 < entries.size(); ++i) {
            expected += entries.substr(i * 52, 52);
            expected.push_back(static_cast<char>(m));
            expected.push_back(static_cast<char>(i & 0xFF));
            expected.push_back(static_cast<char>(i >> 8));
        }
        return expected;
    }

    MessageRecorder posted;
    HWND dialog = nullptr;
    std::string error;
};

TEST_F(DownloadsTest, LoginDownloadsEveryFileAsServedAndReloginOnlyTheDates)
{
    services->Options().fileChunk = 7000; // the large file comes in pieces and is resumed
    ASSERT_EQ(LoginAndDownload(), 0) << error;

    // The version check first, then the download list's keys 1 and 3-10 as steps 15 and 17-24.
    {
        const std::vector<ReceivedMessage>& log = posted.Log();
        auto first = std::find_if(log.begin(), log.end(), [](const ReceivedMessage& p) {
            return p.message == WM_USER_VERSION_CHECK || p.message == WM_USER_DOWNLOAD_STEP;
        });
        ASSERT_NE(first, log.end());
        EXPECT_EQ(first->message, WM_USER_VERSION_CHECK);
        EXPECT_EQ(first->wParam, 0u);
    }
    EXPECT_EQ(Steps(), (std::vector<intptr_t>{0, 1, 2, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 12, 13}));
    EXPECT_TRUE(dir.Read("cfg/mkinfo.cfg") == market.DescriptorFile());
    for (const auto& [name, file] : services->Files()) {
        if (name == "cmx_option.xml")
            continue;
        EXPECT_TRUE(dir.Read("cfg/" + name) == file.bytes) << name;
    }
    EXPECT_FALSE(dir.Exists("cfg/cmx_option.xml"));
    EXPECT_EQ(dir.Read("user/data/cmx/option.xml"), services->Files().at("cmx_option.xml").bytes);
    EXPECT_FALSE(dir.Exists("bin/updt.tmp"));

    EXPECT_EQ(dir.Read("cfg/Block/BlockType.idx"), services->BlockTypeFile());
    for (const sim::SimBlockType& t : services->Blocks()) {
        EXPECT_EQ(dir.Read("cfg/Block/Block" + std::to_string(t.code) + ".idx"), services->BlockIndexFile(t));
        EXPECT_FALSE(dir.Exists("cfg/Block/Block" + std::to_string(t.code) + ".idx.tmp"));
        for (const sim::SimBlock& b : t.blocks)
            EXPECT_EQ(dir.Read("cfg/Block/" + std::to_string(b.number) + ".dat"), sim::MarketServices::BlockMemberFile(b));
    }
    EXPECT_EQ(dir.Read("cfg/BondsInfo.dat"), services->BondInfoRecords());
    EXPECT_TRUE(dir.Read("cfg/BondValue.dat") ==
                services->BondValueRecords(1000) + services->BondValueRecords(2300) + services->BondValueRecords(1001));

    // The market table was built from the downloads, in batches.
    ASSERT_EQ(MarketCount, market.Markets().size());
    for (size_t m = 0; m < market.Markets().size(); ++m) {
        const std::string folder = "user/data/" + market.Markets()[m].folder + "/";
        EXPECT_EQ(dir.Read(folder + "nametbl.kt"), NameTableFile(static_cast<int>(m))) << folder;
        EXPECT_EQ(Markets[m]->count, market.Markets()[m].instruments.size());
        EXPECT_EQ(Markets[m]->state, market.State(static_cast<int>(m)));
        if (Markets[m]->tradeCodes) {
            // The trade-code halves of the served records, in name-table order.
            const std::string records = services->TradeCodeRecords(static_cast<int>(m));
            std::string tradeCodes;
            for (size_t at = 0; at < records.size(); at += 42)
                tradeCodes += records.substr(at + 21, 21);
            EXPECT_TRUE(dir.Read(folder + "nametble.kt") == tradeCodes) << folder;
        }
    }
    ASSERT_NE(Markets[1]->finance, nullptr);
    EXPECT_FLOAT_EQ(+Markets[1]->finance[2].netAssetsPerShare, static_cast<float>(1050 % 97) / 10.0f);

    // A file of 20,000 bytes in answers of 7,000: asked for three times.
    int fileRequests = 0;
    for (uint8_t c : Commands())
        fileRequests += c == 206;
    EXPECT_EQ(fileRequests, static_cast<int>(services->Files().size()) + 2);

    // A re-login asks for the market dates only.
    const size_t seen = server->GetStats().requests.size();
    ASSERT_EQ(LoginAndDownload(true), 0);
    EXPECT_EQ(Commands(seen), (std::vector<uint8_t>{3, 61}));
}

TEST_F(DownloadsTest, NightTradingBelongsToTheSimulatedTradingDayAfterTheDownloads)
{
    // The simulated trading day is a Friday and its night market has just
    // opened on the Thursday evening: the trading day is the Friday, the day
    // of the server's trend, ticks and bars.
    ASSERT_EQ(LoginAndDownload(), 0) << error;
    TMarketData* cmx = FindMarketById(2100);
    ASSERT_NE(cmx, nullptr);
    ASSERT_EQ(cmx->clock.DayOfWeek(), 4);
    const CTimeFields day = cmx->GetTradingDay();
    EXPECT_EQ(day.year * 10000 + day.month * 100 + day.day, 20261211);
    EXPECT_TRUE(cmx->IsInTradingWindow());
}

TEST_F(DownloadsTest, NoNightSessionOpensOnTheEveBeforeAServedHoliday)
{
    ASSERT_EQ(LoginAndDownload(), 0) << error;
    TMarketData* cmx = FindMarketById(2100);
    ASSERT_NE(cmx, nullptr);
    EXPECT_TRUE(CWorkdayMgr::Instance().IsHoliday(cmx->marketIndex, {2027, 1, 1}));
    // The evening of 31 December belongs to New Year's Day: closed. The
    // evening before it trades as usual.
    cmx->SetMarketTime({2026, 12, 31, 21, 5, 0});
    EXPECT_FALSE(cmx->IsTradingNow());
    cmx->SetMarketTime({2026, 12, 30, 21, 5, 0});
    EXPECT_TRUE(cmx->IsTradingNow());
}

TEST_F(DownloadsTest, SecondLoginFindsEverythingCurrent)
{
    ASSERT_EQ(LoginAndDownload(), 0) << error;
    const std::string config = dir.Read("cfg/mktcfgEx.ini");
    const size_t seen = server->GetStats().requests.size();
    posted.Clear();
    ASSERT_EQ(LoginAndDownload(), 0) << error;
    EXPECT_TRUE(dir.Read("cfg/mktcfgEx.ini") == config);
    EXPECT_TRUE(dir.Read("cfg/mkinfo.cfg") == market.DescriptorFile());
    // Current name tables are not fetched again: one code-table answer per market with no entries.
    int codeTables = 0;
    for (uint8_t c : Commands(seen))
        codeTables += c == 51;
    EXPECT_EQ(codeTables, 0) << "the market dates showed every table current";
}

// A damaged name-table cache whose header still matches the server's is not
// trusted: the next login drops it and fetches the whole table again.
TEST_F(DownloadsTest, ADamagedNameTableCacheIsFetchedAgainThoughItsHeaderIsCurrent)
{
    ASSERT_EQ(LoginAndDownload(), 0) << error;
    const int m = 0;
    const std::string file = "user/data/" + market.Markets()[m].folder + "/nametbl.kt";
    const std::string whole = NameTableFile(m);
    const size_t n = whole.size() / sizeof(NameTableEntry);
    ASSERT_GE(n, 4u);
    const struct {
        const char* name;
        std::function<void(std::string&)> damage;
    } cases[] = {
        {"cut inside a record", [&](std::string& b) { b.resize(sizeof(NameTableEntry) * (n / 2) + 20); }},
        {"cut to whole records", [&](std::string& b) { b.resize(sizeof(NameTableEntry) * (n / 2)); }},
        {"a code of garbage", [&](std::string& b) { std::memset(b.data() + sizeof(NameTableEntry) + 2, 0xB5, 21); }},
        {"a group beyond the market's", [&](std::string& b) { b[2 * sizeof(NameTableEntry)] = char(200); }},
        {"no price divisor", [&](std::string& b) { std::memset(b.data() + 44, 0, 4); }},
    };
    for (const auto& c : cases) {
        std::string bytes = dir.Read(file);
        ASSERT_EQ(bytes, whole);
        c.damage(bytes);
        dir.Write(file, bytes);
        ASSERT_EQ(LoginAndDownload(), 0) << error;
        EXPECT_TRUE(dir.Read(file) == whole) << c.name;
        EXPECT_EQ(Markets[m]->count, market.Markets()[m].instruments.size()) << c.name;
    }
}

TEST_F(DownloadsTest, InterruptedFileKeepsTheOldCopyAndTheNextLoginCompletesIt)
{
    dir.Write("cfg/mktcfgEx.ini", "old");
    services->Options().fileChunk = 0;
    services->AddFault({206, sim::FaultKind::Cut, 6}); // the seventh file: mktcfgEx.ini
    {
        TNormalClnt link;
        ASSERT_EQ(link.ConnectAndLogin(dialog), 0);
        EXPECT_EQ(RunStartupDownloads(link, dialog, false), 0) << "only the descriptors are vital";
    }
    EXPECT_EQ(dir.Read("cfg/mktcfgEx.ini"), "old");
    EXPECT_TRUE(dir.Exists("cfg/hs300w.ini")) << "files before the cut were kept";
    EXPECT_FALSE(dir.Exists("bin/updt.tmp"));

    ASSERT_EQ(LoginAndDownload(), 0) << error;
    EXPECT_TRUE(dir.Read("cfg/mktcfgEx.ini") == services->Files().at("mktcfgEx.ini").bytes);
}

TEST_F(DownloadsTest, AFailedTradeCodeDownloadKeepsTheStoredNameTable)
{
    ASSERT_EQ(LoginAndDownload(), 0) << error;
    int m = 0;
    while (m < MarketCount && !Markets[m]->tradeCodes)
        ++m;
    ASSERT_LT(m, MarketCount) << "the simulated market has trade codes";
    const std::string folder = "user/data/" + market.Markets()[m].folder + "/";
    ::unlink(dir.Path(folder + "nametbl.kt").c_str());
    ::unlink(dir.Path(folder + "ntblhead.kt").c_str());

    services->AddFault({34, sim::FaultKind::Drop, 0});
    TNormalClnt link;
    ASSERT_EQ(link.ConnectAndLogin(dialog), 0);
    EXPECT_EQ(link.DownloadNameTable(m), int(market.Markets()[m].instruments.size()));
    EXPECT_EQ(dir.Read(folder + "nametbl.kt"), NameTableFile(m));
}

TEST_F(DownloadsTest, DescriptorFailureEndsTheLoginAndOtherAnswersKeepTheOldFile)
{
    services->AddFault({60, sim::FaultKind::Refuse, 0});
    dir.Write("cfg/mkinfo.cfg", "previous");
    TNormalClnt link;
    ASSERT_EQ(link.ConnectAndLogin(dialog), 0);
    EXPECT_EQ(DownloadMarketInfo(link), 0) << "an error answer is not a descriptor answer";
    EXPECT_EQ(dir.Read("cfg/mkinfo.cfg"), "previous");

    // A count of zero fails the login with its text.
    server->SetHandler(60, [](sim::Session& s, const sim::Frame&) { s.Answer(60, std::string(10, '\0')); });
    EXPECT_EQ(DownloadConfigFiles(link, dialog), 2);
    EXPECT_EQ(std::string(link.ErrorText()), u8"市场信息下载失败"_gbk);

    // A link dropped instead of the market dates fails the step.
    services->AddFault({61, sim::FaultKind::Drop, 0});
    EXPECT_EQ(link.DownloadMarketDates(0), -1);
}

TEST_F(DownloadsTest, DescriptorGroupsBeyondTheRecordAreSkipped)
{
    // Market A with 33 groups, then market B: B's head must still be found.
    std::string answer;
    auto u16 = [&](uint32_t v) { answer += static_cast<char>(v), answer += static_cast<char>(v >> 8); };
    answer.append(8, '\1');
    u16(2);
    for (int m = 0; m < 2; ++m) {
        std::string head(54, '\0');
        head[0] = static_cast<char>(10 + m);
        head[37] = static_cast<char>(m == 0 ? 33 : 1);
        answer += head;
        for (int g = 0; g < (m == 0 ? 33 : 1); ++g) {
            std::string group(54, '\0');
            group[0] = static_cast<char>(g + 1);
            answer += group;
        }
    }
    server->SetHandler(60, [answer](sim::Session& s, const sim::Frame&) { s.Answer(60, answer); });
    TNormalClnt link;
    ASSERT_EQ(link.ConnectAndLogin(dialog), 0);
    ASSERT_EQ(DownloadMarketInfo(link), 2);
    const std::string file = dir.Read("cfg/mkinfo.cfg");
    ASSERT_EQ(file.size(), sizeof(MarketInfoFile));
    auto info = std::make_unique<MarketInfoFile>();
    std::memcpy(info.get(), file.data(), file.size());
    EXPECT_EQ(+info->records[0].groupCount, 32);
    EXPECT_EQ(+info->records[0].groups[31].type, 32);
    EXPECT_EQ(+info->records[1].id, 11);
    EXPECT_EQ(+info->records[1].groups[0].type, 1);
}

TEST_F(DownloadsTest, BlockFilesGoOutTenAtATimeAndDamagedOnesAreFetchedAgain)
{
    sim::SimBlockType type{7, u8"地区"_gbk, {}};
    for (uint32_t n = 0; n < 11; ++n)
        type.blocks.push_back({700 + n, "B" + std::to_string(n), 1, {{1000, "600000"}}});
    services->SetBlocks({type});
    auto blockRequests = [&](size_t from) {
        int n = 0;
        for (uint8_t c : Commands(from))
            n += c == 111;
        return n;
    };
    ASSERT_EQ(LoginAndDownload(), 0) << error;
    EXPECT_EQ(blockRequests(0), 2) << "ten in one request, the eleventh in the next";
    for (const sim::SimBlock& b : type.blocks)
        EXPECT_EQ(dir.Read("cfg/Block/" + std::to_string(b.number) + ".dat"), sim::MarketServices::BlockMemberFile(b));

    // Unchanged stamps: only the member file cut to six bytes is fetched again.
    dir.Write("cfg/Block/703.dat", std::string(6, '\0'));
    DeleteAllMarkets();
    const size_t seen = server->GetStats().requests.size();
    ASSERT_EQ(LoginAndDownload(), 0) << error;
    EXPECT_EQ(blockRequests(seen), 1);
    EXPECT_EQ(dir.Read("cfg/Block/703.dat"), sim::MarketServices::BlockMemberFile(type.blocks[3]));
}

TEST_F(DownloadsTest, ListedNamesMustBeBareFileNames)
{
    services->SetFile("sysdnlst.ini", "[SYSCFG]\r\n1=../escape.ini\r\n2=..\\up.ini\r\n3=holiday.ini\r\n"
                                      "4=C:evil.ini\r\n5=sysdnlst.ini\r\n6=a_very_long_file_name_of_32_chars\r\n"
                                      "7=../x_option.xml\r\n8=a_.._option.xml\r\n");
    services->SetFile("a_.._option.xml", "<options/>");
    services->SetFile("../escape.ini", "bad");
    services->SetFile("..\\up.ini", "bad");
    ASSERT_EQ(LoginAndDownload(), 0) << error;
    EXPECT_EQ(Steps(), (std::vector<intptr_t>{0, 1, 2, 17, 22, 12, 13}));
    EXPECT_FALSE(dir.Exists("cfg/a_.._option.xml")) << "an option file whose pieces are not names is dropped";
    EXPECT_FALSE(dir.Exists("user/data/a"));
    EXPECT_FALSE(dir.Exists("escape.ini"));
    EXPECT_FALSE(dir.Exists("up.ini"));
    EXPECT_TRUE(dir.Exists("cfg/holiday.ini"));
    for (uint8_t c : Commands())
        EXPECT_NE(c, 2);
}

TEST_F(DownloadsTest, VersionCheckStartsOnlyTheLocalUpdater)
{
    services->Options().version = 300;
    TNormalClnt link;
    ASSERT_EQ(link.ConnectAndLogin(dialog), 0);
    dir.Write("bin/version.txt", "300");
    EXPECT_EQ(link.CheckVersion(dialog), 0) << "equal versions: up to date";
    dir.Write("bin/version.txt", "299");
    EXPECT_EQ(link.CheckVersion(dialog), 2) << "no updater beside the program";

    dir.Write("bin/update", "#!/bin/sh\necho \"$@\" > ran.txt\n");
    ::chmod(dir.Path("bin/update").c_str(), 0755);
    EXPECT_EQ(link.CheckVersion(dialog), 1);
    // The shell makes the file before it writes the line: wait for the line's end.
    const auto written = [&] { return dir.Exists("bin/ran.txt") && dir.Read("bin/ran.txt").find('\n') != std::string::npos; };
    for (int i = 0; i < 500 && !written(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(dir.Read("bin/ran.txt"), "-Silently -runbykest\n");
}

} // namespace
