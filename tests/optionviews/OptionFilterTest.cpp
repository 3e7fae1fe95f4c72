// The option filter against quote-sim: staged requests, each criterion, the
// result block, a stalled server, cancel and a damaged answer.
#include "optionviews/OptionFixture.h"

#include "controls/XPCheckBox.h"
#include "controls/XPCheckListBox.h"
#include "controls/XPEdit.h"
#include "controls/XPRadioButton.h"
#include "optionviews/KTProgressForm.h"
#include "optionviews/OptionFilterForm.h"

#include <mutex>
#include <set>

namespace {

// Presses the filter dialog's own button handler against the simulated server and reads the
// outcome in two places: the message box texts gathered in boxes, and the block stored under the
// name typed into the dialog. Form() makes the dialog on first use and hands back the same one
// afterwards, so criteria set through it still hold when Run presses the button. Resetting form
// gives the next call a new dialog. Tests that must not wait for a reply, or that need one to stay
// away, lower TimeoutLimit or replace the server's handler for command 101.
class OptionFilterTest : public OptionFixture {
protected:
    // A run of the dialog as the user starts it; the progress box closes by itself.
    TOptionFilterForm& Form()
    {
        if (!form) {
            form = std::make_unique<TOptionFilterForm>(nullptr);
            form->Show();
            GuiTest::DrawPending(form->Handle());
        }
        return *form;
    }
    void Run(const char* blockUtf8)
    {
        // Controls hold GBK text while the literals here are UTF-8, so the block name is converted
        // before it is typed.
        Form().XPComboBox1->SetText(Utf8ToGbk(blockUtf8));
        Form().XPButton1Click(nullptr);
    }
    static int AllOptions(const sim::SimMarket& market)
    {
        return static_cast<int>(market.Markets()[market.FindMarket(2400)].instruments.size());
    }
    void TearDown() override
    {
        // The clock offset belongs to the whole process; left in place it would shift the dates of
        // later tests.
        SetProcessClockOffset(0);
        // The dialog goes first, while the link, the markets and the message box hook it may use
        // still exist.
        form.reset();
        OptionFixture::TearDown();
    }
    int SortedListRequests() const
    {
        // The server's log is cumulative, so callers take this number before a run and compare it
        // afterwards.
        int n = 0;
        for (const auto& [command, sequence] : server->GetStats().requests)
            n += command == 101;
        return n;
    }
    std::unique_ptr<TOptionFilterForm> form;
};

TEST_F(OptionFilterTest, WithEveryCriterionOffEveryOptionIsStoredWithoutARequest)
{
    const int sent = SortedListRequests();
    Run("筛选结果");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "筛选到" + std::to_string(AllOptions(market)) + "个期权品种\r\n并成功存储到筛选结果板块");
    const BlockRecord* b = TBlockGroup::FindBlockByName(GbkLiteral(u8"筛选结果").c_str());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->memberCount, AllOptions(market));
    EXPECT_EQ(SortedListRequests(), sent);
    ASSERT_FALSE(frame.notices.empty());
    EXPECT_EQ(frame.notices.back(), std::make_pair(10, static_cast<int>(b->id)));
    // Again into the same block: no member twice.
    form.reset();
    // A new dialog writes to the block that already holds every option; the count staying the same
    // shows that members are merged, not appended.
    Run("筛选结果");
    EXPECT_EQ(TBlockGroup::FindBlockByName(GbkLiteral(u8"筛选结果").c_str())->memberCount, AllOptions(market));
}

TEST_F(OptionFilterTest, CriteriaCutTheOptions)
{
    // Neither calls nor puts.
    Form().XPCheckBox3->SetChecked(false);
    Form().XPCheckBox4->SetChecked(false);
    Run("无");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "筛选到的期权个数为0！");
    // Calls only, one level around the money: two strikes (or three when at one).
    boxes.clear();
    // This is still the dialog from above, so XPCheckBox4 stays off and only the calls come back.
    Form().XPCheckBox3->SetChecked(true);
    Form().XPCheckBox7->SetChecked(true);
    Form().XPEdit3->SetText("1");
    Run("平值看涨");
    ASSERT_EQ(boxes.size(), 1u);
    const BlockRecord* b = TBlockGroup::FindBlockByName(GbkLiteral(u8"平值看涨").c_str());
    ASSERT_NE(b, nullptr);
    const int series = static_cast<int>(market.OptionSeries().size());
    // The bounds scale with the number of series: 4 series would give 8 to 12 members.
    EXPECT_GE(b->memberCount, 2 * series);
    EXPECT_LE(b->memberCount, 3 * series);
    for (int i = 0; i < b->memberCount; ++i)
        EXPECT_NE(std::string(GetCodeRecord(b->members[i].Stk())->code).find("-C-"), std::string::npos);
}

TEST_F(OptionFilterTest, NearMonthsCountFromTheMarketsDayNotTheMachines)
{
    // The machine's calendar half a year on from the market's.
    SetProcessClockOffset(int64_t{183} * 24 * 3600 * 1000000);
    const int options = market.FindMarket(2400);
    // The date comes as yyyymmdd from the simulated market, so the expected sets do not depend on
    // the day the test is run.
    const uint32_t today = market.ClockDate(options);
    // The last expiry each range keeps: the market's day a month (or three) on,
    // the day cut to the month's length.
    auto monthsOn = [](uint32_t ymd, int months) {
        // Example: 20261130 and 3 months give month 14, which becomes February 2027; day 30 is cut
        // to 28, so the result is 20270228.
        int y = static_cast<int>(ymd / 10000), m = static_cast<int>(ymd / 100 % 100) + months;
        const int d = static_cast<int>(ymd % 100);
        y += (m - 1) / 12;
        m = (m - 1) % 12 + 1;
        static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        const int last = m == 2 && leap ? 29 : kDays[m - 1];
        return static_cast<uint32_t>(y * 10000 + m * 100 + std::min(d, last));
    };
    struct Case {
        // A pointer to member lets the table name a button before any dialog exists; each pass
        // applies it to its own new dialog.
        TXPRadioBase* TOptionFilterForm::*button;
        int months;
        const char* block;
    };
    const Case cases[] = {{&TOptionFilterForm::XPRadioButton2, 1, "近一月"},
                          {&TOptionFilterForm::XPRadioButton3, 3, "近三月"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        const uint32_t limit = monthsOn(today, c.months);
        std::set<std::string> wanted;
        // The series number of an instrument indexes OptionSeries(), and yyyymmdd numbers compare
        // in calendar order.
        for (const sim::SimInstrument& in : market.Markets()[options].instruments)
            if (market.OptionSeries()[static_cast<size_t>(in.series)].expiry <= limit)
                wanted.insert(in.code);
        ASSERT_FALSE(wanted.empty());
        // The range has to leave something out, or a filter that lets everything through would
        // pass as well.
        ASSERT_LT(static_cast<int>(wanted.size()), AllOptions(market));
        boxes.clear();
        (Form().*c.button)->SetChecked(true);
        Run(c.block);
        const BlockRecord* b = TBlockGroup::FindBlockByName(Utf8ToGbk(c.block).c_str());
        // If the block is missing, the failure shows the dialog's own message, provided there was
        // one.
        ASSERT_NE(b, nullptr) << (boxes.empty() ? "" : boxes[0]);
        std::set<std::string> got;
        for (int i = 0; i < b->memberCount; ++i)
            got.insert(GetCodeRecord(b->members[i].Stk())->code);
        EXPECT_EQ(got, wanted);
        form.reset();
    }
}

TEST_F(OptionFilterTest, VolumeAgainstTheUnderlyingIsFetchedFromTheServer)
{
    // With every loaded volume at 0, a volume above 0 after the run can only have arrived during
    // it. Market slots and their quotes may be null.
    for (int m = 0; m < MarketCount; ++m)
        for (int i = 0; Markets[m] && Markets[m]->quotes && i < Markets[m]->count; ++i)
            Markets[m]->quotes[i].volume = 0;
    const int sent = SortedListRequests();
    Form().XPCheckBox5->SetChecked(true);
    Form().XPEdit1->SetText("0");
    Run("放量");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_GT(SortedListRequests(), sent);
    // Only options with a volume above 0 passed.
    ASSERT_EQ(boxes[0].rfind("筛选到", 0), 0u) << boxes[0];
    const BlockRecord* b = TBlockGroup::FindBlockByName(GbkLiteral(u8"放量").c_str());
    ASSERT_NE(b, nullptr) << boxes[0];
    EXPECT_GT(b->memberCount, 0);
    for (int i = 0; i < b->memberCount; ++i)
            EXPECT_GT(double(Markets[b->members[i].market]->quotes[b->members[i].index].volume), 0);
}

TEST_F(OptionFilterTest, BadInputsStopBeforeTheRun)
{
    Form().XPComboBox1->SetText("");
    Form().XPButton1Click(nullptr);
    Form().XPComboBox1->SetText("1234567890123456"); // 16 bytes: one too many for the field
    Form().XPButton1Click(nullptr);
    Form().XPCheckBox7->SetChecked(true);
    Form().XPEdit3->SetText("0");
    Form().XPButton1Click(nullptr);
    // No valid name is typed before the third click, so the last text also shows that the level
    // count is checked ahead of the name.
    EXPECT_EQ(boxes, (std::vector<std::string>{"板块名称过长或为空！", "板块名称过长或为空！", "平直期权上下档位数输入错误！"}));
}

TEST_F(OptionFilterTest, WithNoProductTickedTheRunEndsAtOnceWithNoResult)
{
    // Nothing to ask the server for: no wait for an answer that cannot come.
    Form().TimeoutLimit = 30;
    for (int i = 0; i < Form().XPCheckListBox1->Items()->Count(); ++i)
        Form().XPCheckListBox1->SetChecked(i, false);
    Form().XPCheckBox7->SetChecked(true);
    Form().XPEdit3->SetText("1");
    Run("无品种");
    // A run that waited for a reply would end at the time limit with the request failure text
    // instead of this one.
    EXPECT_EQ(boxes, (std::vector<std::string>{"筛选到的期权个数为0！"}));
}

TEST_F(OptionFilterTest, AStalledServerEndsTheRunWithAMessage)
{
    // The handler takes the request and sends nothing back, so only the time limit can end the
    // run.
    server->SetHandler(101, [](sim::Session&, const sim::Frame&) {});
    Form().TimeoutLimit = 30;
    Form().XPCheckBox5->SetChecked(true);
    Run("超时");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "行情数据请求失败，筛选失败");
    EXPECT_EQ(TBlockGroup::FindBlockByName(GbkLiteral(u8"超时").c_str()), nullptr);
}

TEST_F(OptionFilterTest, CancelEndsTheRunSilentlyAndALateAnswerIsIgnored)
{
    server->SetHandler(101, [](sim::Session&, const sim::Frame&) {});
    Form().XPCheckBox6->SetChecked(true);
    // Run does not return while the progress box is modal, so the cancel has to come from a timer
    // served by the box's message loop.
    TTimer cancel(nullptr);
    cancel.SetInterval(50);
    // Ticks before the progress box is up do nothing; the timer keeps firing until it finds the
    // box modal.
    cancel.OnTimer = [&](TObject*) {
        if (Form().Progress && Form().Progress->Modal())
            Form().Progress->SetModalResult(mrCancel);
    };
    cancel.SetEnabled(true);
    Run("取消");
    cancel.SetEnabled(false);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(TBlockGroup::FindBlockByName(GbkLiteral(u8"取消").c_str()), nullptr);
    // An answer of the ended run is deleted unread.
    const std::string path = GetTempFolder() + "5.tmp";
    ASSERT_TRUE(WriteBytes(path, std::string(8, '\0')));
    // The 5 names the file 5.tmp, and a counter one below the current one marks the answer as
    // belonging to an earlier request.
    SendMessage(Form().Handle(), WM_USER_REPLY_FILE, 5, Form().RequestCounter - 1);
    EXPECT_FALSE(FileAccess(path, 0));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(OptionFilterTest, RequestsCarryAtMost500Instruments)
{
    // The server's handler fills counts while the test polls it, so both sides take this lock.
    std::mutex lock;
    std::vector<size_t> counts;
    server->SetHandler(101, [&](sim::Session&, const sim::Frame& f) {
        std::lock_guard<std::mutex> hold(lock);
        // The payload is 9 bytes followed by 4 per instrument: 2009 bytes make 500. Shorter
        // payloads count as 0 because the unsigned subtraction would wrap around.
        counts.push_back(f.payload.size() >= 9 ? (f.payload.size() - 9) / 4 : 0);
    });
    TOptionFilterForm& form = Form();
    const STKPTR u = Stk("000300");
    std::vector<STKPTR>& options = form.SeriesMap[u.ToInt()];
    const STKPTR o = Stk("IO2612-C-3900");
    // Only the number of entries matters here, so one option is repeated 599 times; ItemCount is
    // one higher, at 600.
    options.assign(599, o);
    form.ItemCount = 600;
    form.Batch = 0;
    form.RequestSeriesQuotes(7);
    form.Batch = 1;
    form.RequestSeriesQuotes(7);
    ASSERT_TRUE(GuiTest::PumpUntil([&] {
        std::lock_guard<std::mutex> hold(lock);
        return counts.size() >= 2;
    }));
    // Batch 0 takes the first 500 of the 600 items and batch 1 the remaining 100.
    EXPECT_EQ(counts[0], 500u);
    EXPECT_EQ(counts[1], 100u);
}

TEST_F(OptionFilterTest, ADamagedAnswerChangesNothing)
{
    TOptionFilterForm& f = Form();
    const STKPTR p = Stk("IO2612-C-3900");
    Markets[p.market]->quotes[p.index].volume = 5;
    std::string bytes(13, '\0'); // not a whole number of 12-byte records
    // A record is a 2-byte market id, a 2-byte index and an 8-byte double, 12 bytes in all.
    const uint16_t id = static_cast<uint16_t>(Markets[p.market]->marketId), index = p.index;
    const double v = 777;
    std::memcpy(&bytes[0], &id, 2);
    std::memcpy(&bytes[2], &index, 2);
    std::memcpy(&bytes[4], &v, 8);
    const std::string path = GetTempFolder() + "9.tmp";
    ASSERT_TRUE(WriteBytes(path, bytes));
    f.ReadReply(7, 9);
    // The first 12 bytes form a complete record with 777, yet the volume stays 5: a wrong length
    // rejects the whole answer, not just its tail.
    EXPECT_EQ(double(Markets[p.market]->quotes[p.index].volume), 5);
    EXPECT_FALSE(FileAccess(path, 0));
    // The same record whole is stored; one of an unknown market is skipped.
    bytes.resize(12);
    std::string unknown = bytes;
    const uint16_t nowhere = 9999;
    std::memcpy(&unknown[0], &nowhere, 2);
    // The unknown market comes first, so finding 777 afterwards proves that reading goes on past a
    // skipped record.
    ASSERT_TRUE(WriteBytes(path, unknown + bytes));
    f.ReadReply(7, 9);
    EXPECT_EQ(double(Markets[p.market]->quotes[p.index].volume), 777);
}

TEST_F(OptionFilterTest, TheFramesCommandShowsOneDialog)
{
    TForm owner(nullptr);
    TOptionFilterForm* first = ShowOptionFilter(&owner);
    ASSERT_NE(first, nullptr);
    // The second call must hand back the dialog already open, not make another.
    EXPECT_EQ(ShowOptionFilter(&owner), first);
    EXPECT_TRUE(first->Visible());
}

TEST_F(OptionFilterTest, Screenshot)
{
    Form().XPCheckBox5->SetChecked(true);
    GuiTest::DrawPending(Form().Handle());
    EXPECT_NE(SaveScreenshot(Form().Handle(), "option-filter"), "");
}

} // namespace
