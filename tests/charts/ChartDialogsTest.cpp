// The small chart dialogs: the period cycle order with the F8 step, big
// orders, the date picker and the spiral calendar.
#include "DialogTest.h"
#include "charts/dialogs/BigAmount.h"
#include "charts/dialogs/CycleOrder.h"
#include "charts/dialogs/DatePickerDlg.h"
#include "charts/dialogs/SpiralCalendar.h"
#include "controls/XPButton.h"
#include "controls/XPCheckBox.h"
#include "controls/XPCheckListBox.h"
#include "controls/XPEdit.h"
#include "controls/XPUpDown.h"
#include "foundation/DisplaySettings.h"
#include "platform/Ini.h"
#include "support/GdiCanvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Gives each test the period order and ticks as loaded from a fresh program folder. Both live in
// global tables that the dialog's OK and the F8 tests change, so they are copied before loading
// and written back afterwards.
class CycleOrderTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        std::memcpy(savedOrder_, CycleOrderTable, sizeof savedOrder_);
        std::memcpy(savedShown_, CycleShownTable, sizeof savedShown_);
        // Comes after the copies, which it would otherwise spoil, and after the base SetUp, which
        // provides the folder the setting is read from.
        LoadCycleOrder();
    }
    void TearDown() override
    {
        std::memcpy(CycleOrderTable, savedOrder_, sizeof savedOrder_);
        std::memcpy(CycleShownTable, savedShown_, sizeof savedShown_);
        DialogTest::TearDown();
    }
    // Puts each label and its tick into one string, + or -, so a single comparison covers both the
    // order and the ticks.
    static std::vector<std::string> Items(TCycleOrder& d)
    {
        std::vector<std::string> out;
        for (int i = 0; i < d.XPCheckListBox1->Count(); ++i)
            out.push_back(GbkToUtf8(d.XPCheckListBox1->Items()->Strings(i)) +
                          (d.XPCheckListBox1->Checked(i) ? "+" : "-"));
        return out;
    }
    // Reads the ini file itself rather than the tables, so it shows what was really saved; an
    // empty result means the key was not written.
    static std::string StoredOrder()
    {
        char text[128] = {};
        GetPrivateProfileString("Parameter", "CycleOrder", "", text, sizeof text, "..\\user\\Setting.ini");
        return text;
    }

private:
    uint8_t savedOrder_[kCycleCount], savedShown_[kCycleCount];
};

TEST_F(CycleOrderTest, TheDefaultOrderIsListedWithItsTicks)
{
    TCycleOrder d(nullptr);
    const std::vector<std::string> expected = {"闪电图-", "1分钟+", "3分钟+", "5分钟+",  "15分钟+",
                                               "30分钟+", "60分钟+", "120分钟+", "240分钟+", "任意分-",
                                               "日线+",   "周线+",   "月线+",   "季线+",   "任意天-"};
    EXPECT_EQ(Items(d), expected);
    EXPECT_FALSE(Shoot(d, "charts-cycle-order").empty());
}

TEST_F(CycleOrderTest, ItemsMoveWithTheirTicksAndStopAtTheEnds)
{
    TCycleOrder d(nullptr);
    const std::vector<std::string> start = Items(d);
    d.XPCheckListBox1->SetItemIndex(0);
    // XPButton1 moves the selected item up and XPButton2 moves it down; neither wraps round at the
    // ends, 0 and 14.
    d.XPButton1->Click();
    EXPECT_EQ(Items(d), start) << "the top item stays";
    d.XPCheckListBox1->SetItemIndex(14);
    d.XPButton2->Click();
    EXPECT_EQ(Items(d), start) << "the bottom item stays";
    d.XPCheckListBox1->SetItemIndex(9); // 任意分, unticked
    d.XPButton1->Click();
    d.XPButton1->Click();
    // Two steps up take the item from 9 to 7, and 120分钟, which stood at 7, slips to 8.
    EXPECT_EQ(Items(d)[7], "任意分-");
    EXPECT_EQ(Items(d)[8], "120分钟+");
    // The selection travels with the item; without that the second click would have moved a
    // different one.
    EXPECT_EQ(d.XPCheckListBox1->ItemIndex(), 7);
    d.XPButton2->Click();
    EXPECT_EQ(Items(d)[8], "任意分-");
    d.XPButton3->Click();
    EXPECT_EQ(d.ModalResult(), mrOk);
    // The table holds period numbers by position, and 3 is the number of 任意分.
    EXPECT_EQ(CycleOrderTable[8], 3);
    // Each entry is a tick digit followed by the period's code: 1120 is 120分钟 ticked, 0Y is 任意分
    // unticked.
    EXPECT_EQ(StoredOrder(), "0T,11,13,15,115,130,160,1120,0Y,1240,1D,1W,1M,1S,0X");
}

TEST_F(CycleOrderTest, FewerThanTwoTicksAreRefusedAndCancelKeepsTheOldOrder)
{
    TCycleOrder d(nullptr);
    // Leaves a single tick, on 15分钟, one short of the two a cycle needs.
    for (int i = 0; i < d.XPCheckListBox1->Count(); ++i)
        d.XPCheckListBox1->SetChecked(i, i == 4);
    d.XPCheckListBox1->SetItemIndex(4);
    // Changes the order as well, so Cancel has both a move and the ticks to throw away.
    d.XPButton1->Click();
    d.XPButton3->Click();
    EXPECT_EQ(d.ModalResult(), mrNone) << "the dialog stays open";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "请至少勾选 2 种周期，以实现周期的循环。  ");
    EXPECT_EQ(captions[0], "错误");
    EXPECT_EQ(types[0], UINT(MB_ICONWARNING | MB_TOPMOST));
    d.XPButton4->Click();
    EXPECT_EQ(d.ModalResult(), mrCancel);
    // Had the move been kept, 15分钟 would stand here instead of 5分钟, which is period 4.
    EXPECT_EQ(CycleOrderTable[3], 4) << "the order the dialog opened with";
    EXPECT_EQ(CycleShownTable[1], 1);
    // Neither the refused OK nor Cancel wrote the setting.
    EXPECT_EQ(StoredOrder(), "");
}

// The arguments and results are period numbers, not positions in the list: 日线 is 8 though it
// stands tenth in the default order.
TEST_F(CycleOrderTest, F8StepsToTheNextTickedPeriod)
{
    EXPECT_EQ(NextCyclePeriod(8, false), 9) << "日线 to 周线";
    EXPECT_EQ(NextCyclePeriod(14, false), 8) << "240分钟, then 任意分 unticked, then 日线";
    EXPECT_EQ(NextCyclePeriod(12, false), 1) << "任意天 is last: round to 1分钟 past 闪电图";
    EXPECT_EQ(NextCyclePeriod(1, true), 11) << "backwards past 闪电图 and 任意天 to 季线";
    EXPECT_EQ(NextCyclePeriod(3, false), 8) << "an unticked current period: the next ticked one";
    EXPECT_EQ(NextCyclePeriod(99, false), 1) << "unlisted: from the end of the order";
    std::memset(CycleShownTable, 0, sizeof CycleShownTable);
    // With nothing ticked the search has to end with -1 instead of going round for ever.
    EXPECT_EQ(NextCyclePeriod(8, false), -1);
}

class SmallDialogsTest : public DialogTest {};

TEST_F(SmallDialogsTest, BigOrderVolumeIsClampedToTheUpDownsRange)
{
    // Has no BigVol key, which is why the edit starts at 0 while the box is ticked.
    dir.Write("user/defui.ini", "[UI]\r\nBVEnabled=1\r\n");
    TBigAmount d(nullptr);
    EXPECT_TRUE(d.XPCheckBox1->Checked());
    EXPECT_EQ(d.Edit1->Text(), "0");
    d.Edit1->SetText("-5");
    // Volume() clamps what is typed into 0 to 32767: -5 gives 0 and 40000 gives 32767.
    EXPECT_EQ(d.Volume(), 0);
    d.Edit1->SetText("40000");
    EXPECT_EQ(d.Volume(), 32767);
    d.Edit1->SetText("150");
    EXPECT_EQ(d.Volume(), 150);
    d.Button1->Click();
    EXPECT_EQ(d.ModalResult(), mrOk);
    EXPECT_FALSE(Shoot(d, "charts-big-amount").empty());
}

TEST_F(SmallDialogsTest, TheDatePickerIsLaidOutAroundItsCalendar)
{
    TDatePickerDlg d(nullptr);
    d.Show();
    // Pending painting is finished before the positions are measured.
    GuiTest::DrawPending(d.Handle());
    const TMonthCalendar* c = d.MonthCalendar1;
    // The calendar sets the width: one 200 wide with frames of 4 gives 200 + 8 + 4 = 212.
    EXPECT_EQ(d.Width(), c->Width() + 2 * GetSystemMetrics(SM_CXFRAME) + 4);
    EXPECT_EQ(d.Button1->Top(), c->Top() + c->Height() + 7);
    // The buttons are placed from the right edge: Button2 ends 12 pixels before it, and Button1
    // ends 17 before Button2.
    EXPECT_EQ(d.Button2->Left() + d.Button2->Width(), d.ClientWidth() - 12);
    EXPECT_EQ(d.Button1->Left() + d.Button1->Width(), d.Button2->Left() - 17);
    // A fixed lower bound keeps the check independent of the day it runs on.
    EXPECT_GT(c->Date(), EncodeDate(2024, 1, 1)) << "today";
    d.Hide();
    EXPECT_FALSE(Shoot(d, "charts-date-picker").empty());
}

TEST(SpiralCalendar, CellsAreRootFibonacciMultiplesOfTheCycles)
{
    char text[16];
    // Dates are yyyymmdd integers. Row and column count from 0, and the first cell lies 25 days
    // after the start.
    SpiralDateText(text, SpiralCalendarCell(20110315, 0, 0));
    EXPECT_STREQ(text, "11-04-09");
    // The last cell: sqrt(55) x 87.97 = 652.4 days.
    const int last = SpiralCalendarCell(20110315, 8, 2);
    EXPECT_EQ(last, 20121226);
    // A day number past the month's end has to roll over: December 45 less 31 is January 14 of the
    // next year.
    SpiralDateText(text, 20111220 + 25);
    EXPECT_STREQ(text, "12-01-14");
    // February 35 in a leap year, less 29, is March 6; the same sum in 2011 takes off 28 and gives
    // March 7.
    SpiralDateText(text, 20120210 + 25);
    EXPECT_STREQ(text, "12-03-06");
    SpiralDateText(text, 20110210 + 25);
    EXPECT_STREQ(text, "11-03-07");
    EXPECT_EQ(SpiralCalendarCell(20110315, 12, 0), SpiralCalendarCell(20110315, 0, 0)) << "row outside: row 0";
}

TEST(SpiralCalendar, TheBoxFollowsTheFontHeight)
{
    // The tables count from 0 and the scheme's names from 1, so index 29 is COLOR30. Three
    // distinct colours let the pixel checks tell fill, frame and text apart.
    ColorTable[0] = 0x202020;
    ColorTable[12] = 0x808080;
    ColorTable[29] = 0x00FFFF;
    // The box takes its size from this font, so the expected 210 by 143 holds for a height of 12.
    FontTable[9] = FontEntry{0, {}, 12};
    std::strcpy(FontTable[9].face, u8"宋体"_gbk.c_str());
    GdiCanvas canvas(240, 170);
    canvas.Fill(0);
    RECT box{};
    SpiralCalendarBox(box, canvas.dc, 10, 10, 20110315.0);
    EXPECT_EQ(box.right - box.left, 210);
    EXPECT_EQ(box.bottom - box.top, 143);
    EXPECT_EQ(canvas.At(10, 10), COLORREF(0x808080)) << "framed";
    // The box spans rows 10 to 152, so this point lies just inside its lower left corner.
    EXPECT_EQ(canvas.At(12, 150), COLORREF(0x202020)) << "filled";
    EXPECT_GT(canvas.Count(0x00FFFF), 50) << "text in COLOR30";
    EXPECT_FALSE(SaveScreenshot(canvas.bmp, "charts-spiral-calendar").empty());
}

} // namespace
