// The drawing-tool palette and the two line dialogs.
#include "DialogTest.h"
#include "LineFrame.h"
#include "charts/lines/LinePropertyDlg.h"
#include "charts/lines/LineToolBox.h"
#include "charts/lines/LineToolHost.h"
#include "charts/lines/TextLineDlg.h"
#include "controls/XPButton.h"
#include "controls/XPCheckBox.h"
#include "controls/XPEdit.h"
#include "platform/Ini.h"
#include "platform/VclDialogs.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// What the palette asked of the main frame and the K-line pane.
struct RecordingHost : LineToolHost {
    // Tests clear this to act as if some other pane were active.
    bool kline = true;
    // Kept in the order of arrival, so tests can check the sequence as well as the calls
    // themselves.
    std::vector<std::string> calls;
    bool ActivePaneIsKLine() override { return kline; }
    void DeleteAllLines() override { calls.push_back("delete all"); }
    void SetSpiralCalendar(bool on) override { calls.push_back(on ? "spiral on" : "spiral off"); }
    void ClearDrawToolMenuItems() override { calls.push_back("clear menu items"); }
    void SetLineButtonUp() override { calls.push_back("line button up"); }
    void ActivateMainFrame() override { calls.push_back("activate frame"); }
};

// Gives each test a recording host and a palette that is built on first use. The host and the
// pending tool are globals, so they are set before and put back after every test; -1 means that no
// tool is pending.
class LineToolBoxTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        SetLineToolHost(&host);
        PendingLineTool = -1;
    }
    void TearDown() override
    {
        // The palette goes while the host is still installed, so that anything it asks for on its
        // way out has somewhere to go.
        box.reset();
        SetLineToolHost(nullptr);
        PendingLineTool = -1;
        DialogTest::TearDown();
    }
    TLineToolBox& Box()
    {
        // Built on demand rather than in SetUp, so that a test can drop the palette and have the
        // next call build a new one, as the snap test does. The global LineToolBox has to point at
        // the new palette each time.
        if (!box) {
            box = std::make_unique<TLineToolBox>(nullptr);
            LineToolBox = box.get();
        }
        return *box;
    }
    // Declared before the palette and therefore destroyed after it.
    RecordingHost host;
    std::unique_ptr<TLineToolBox> box;
};

TEST_F(LineToolBoxTest, ToolButtonsSetThePendingToolAndReleaseOnASecondPress)
{
    TLineToolBox& b = Box();
    b.Button(5)->Click();
    EXPECT_EQ(PendingLineTool, 5);
    b.Button(9)->Click();
    EXPECT_EQ(PendingLineTool, 9);
    EXPECT_FALSE(b.Button(5)->Down()) << "one tool at a time";
    // Pressing the button that is already down is the user's way to give a tool up: the button
    // rises and the pending tool returns to -1.
    b.Button(9)->Click();
    EXPECT_FALSE(b.Button(9)->Down());
    EXPECT_EQ(PendingLineTool, -1);
    // Releasing the pending tool's button keeps the tool itself.
    b.Button(18)->Click();
    // Unlike a second press, this lifts the button only. The chart still needs the tool number for
    // the line about to be placed.
    b.ReleaseToolButton();
    EXPECT_FALSE(b.Button(18)->Down());
    EXPECT_EQ(PendingLineTool, 18);
    EXPECT_EQ(b.Button(19)->Width(), 51);
    EXPECT_STREQ(GbkToUtf8(b.Button(13)->Hint()).c_str(), "线形回归带");
}

TEST_F(LineToolBoxTest, DeleteAllAsksFirstAndNeverStaysPending)
{
    TLineToolBox& b = Box();
    b.Button(3)->Click();
    // The answers are used up in order, No for the first question and Yes for the second.
    answers = {IDNO, IDYES};
    b.Button(19)->Click();
    // Tool 3 was pending before. Pressing the delete button drops it even though the question was
    // answered with No.
    EXPECT_EQ(PendingLineTool, -1);
    EXPECT_FALSE(b.Button(19)->Down());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "删除所有的自画线吗？  ");
    EXPECT_EQ(captions[0], "确认");
    EXPECT_EQ(types[0], UINT(MB_TOPMOST | MB_ICONQUESTION | MB_YESNO));
    EXPECT_TRUE(host.calls.empty()) << "No: nothing deleted";
    b.Button(19)->Click();
    EXPECT_EQ(host.calls, std::vector<std::string>{"delete all"});
    // Not on a K-line pane: no question, nothing deleted.
    host.kline = false;
    b.Button(19)->Click();
    // Still the two questions from before, and one recorded deletion. The host's pane check
    // therefore comes ahead of the message box.
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_EQ(host.calls.size(), 1u);
}

TEST_F(LineToolBoxTest, TheSpiralButtonTogglesThePanesCalendar)
{
    TLineToolBox& b = Box();
    b.Button(28)->Click();
    // Choosing a drawing tool must not lift the spiral button. If both shared a group, this click
    // would release it and the next press would switch the spiral on a second time.
    b.Button(5)->Click();
    EXPECT_TRUE(b.Button(28)->Down()) << "the spiral toggle is a group of its own";
    b.Button(28)->Click();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"spiral on", "spiral off"}));
}

TEST_F(LineToolBoxTest, ThePaletteNeverTakesTheFocus)
{
    TLineToolBox& b = Box();
    // The answer 3 is MA_NOACTIVATE: a mouse click reaches the button without making the palette
    // the active window. If it is activated in some other way, it hands the activation on to the
    // main frame.
    EXPECT_EQ(SendMessage(b.Handle(), WM_MOUSEACTIVATE, 0, 0), 3);
    EXPECT_EQ(SendMessage(b.Handle(), WM_ACTIVATE, WA_ACTIVE, 0), 0);
    EXPECT_EQ(host.calls, std::vector<std::string>{"activate frame"});
}

TEST_F(LineToolBoxTest, ClosingHidesAndReleasesTheLineButton)
{
    TLineToolBox& b = Box();
    b.Show();
    GuiTest::DrawPending(b.Handle());
    // Showing the palette may already have called the host. The list is emptied so that the check
    // at the end sees only what closing caused.
    host.calls.clear();
    b.Button(7)->Click();
    b.Close();
    GuiTest::DrawPending(b.Handle());
    EXPECT_FALSE(b.Visible());
    EXPECT_FALSE(b.Button(7)->Down());
    EXPECT_EQ(PendingLineTool, 7) << "the chart still uses it";
    EXPECT_EQ(host.calls, (std::vector<std::string>{"line button up", "clear menu items"}));
}

TEST_F(LineToolBoxTest, SnapStartsFromTheSettingAndWritesIt)
{
    EXPECT_TRUE(Box().SnapChecked()) << "no key: ticked";
    EXPECT_TRUE(LineSnapEnabled());
    Box().XPCheckBox1->SetChecked(false);
    EXPECT_FALSE(LineSnapEnabled());
    // The default of 9 tells a missing key from a written 0, so this proves that unticking reached
    // the file.
    EXPECT_EQ(GetPrivateProfileInt("UI", "LineSnap", 9, "..\\user\\defui.ini"), 0);
    box.reset();
    // The file still says 0 at this point, yet without a palette the answer is true: the setting
    // counts only through the palette's check box.
    EXPECT_TRUE(LineSnapEnabled()) << "without a palette lines snap";
    // The new palette would otherwise be able to read a cached value. With the caches emptied, its
    // unticked box must come from the file.
    ConfigureMgr::Instance()->ClearCaches();
    EXPECT_FALSE(Box().SnapChecked());
}

TEST_F(LineToolBoxTest, PaletteScreenshot)
{
    TLineToolBox& b = Box();
    b.Button(5)->Click();
    EXPECT_EQ(b.ClientWidth(), 115);
    EXPECT_EQ(b.ClientHeight(), 280);
    EXPECT_FALSE(Shoot(b, "charts-line-palette").empty());
}

class LineDialogTest : public DialogTest {
protected:
    LineFrame frame;
};

TEST_F(LineDialogTest, TheTextDialogKeeps255CharactersAndPicksAReadableColour)
{
    // The dialog has to choose a colour that shows on the background in ColorTable[0]: white on
    // black, black on white.
    for (COLORREF back : {0x000000u, 0xFFFFFFu}) {
        ColorTable[0] = back;
        std::unique_ptr<TLine> line(CreateLineObject(15));
        line->FontSize = 40;
        // The dialog gets pointers to the line's own fields and changes them while it is being
        // built. The size of 40 is set beforehand to show that it is replaced by 15.
        TTextLineDlg d(nullptr, line->Text, line->FontFace, &line->Color, &line->FontStyle, &line->FontSize,
                       line->TextSize);
        EXPECT_EQ(line->Color, back == 0 ? 0xFFFFFFu : 0u);
        EXPECT_EQ(line->FontSize, 15);
        EXPECT_TRUE(d.Edit1->Text().empty());
        d.Edit1->SetText(std::string(300, 'x'));
        d.Button1->Click();
        EXPECT_EQ(d.ModalResult(), mrOk);
        // 300 characters go in and 255 come out, so the longer text is cut and not refused.
        EXPECT_EQ(std::strlen(line->Text), 255u);
        EXPECT_GT(line->TextSize[0], 255);
        EXPECT_GT(line->TextSize[1], 0);
    }
    // The colour table is shared by all tests. The loop uses EXPECT only, so a failed check does
    // not leave the test before this line is reached.
    ColorTable[0] = LineFrame::kBack;
}

TEST_F(LineDialogTest, TheTextDialogOpensReadyForTyping)
{
    std::unique_ptr<TLine> line(CreateLineObject(15));
    TTextLineDlg d(nullptr, line->Text, line->FontFace, &line->Color, &line->FontStyle, &line->FontSize,
                   line->TextSize);
    d.Show();
    EXPECT_EQ(GetFocus(), d.Edit1->Handle());
}

TEST_F(LineDialogTest, AnEmptyTextEndsAsCancelAndTheFontDialogSetsStyleAndColour)
{
    std::unique_ptr<TLine> line(CreateLineObject(15));
    TTextLineDlg d(nullptr, line->Text, line->FontFace, &line->Color, &line->FontStyle, &line->FontSize,
                   line->TextSize);
    d.Button1->Click();
    // An empty text would give a line with nothing to see, so OK counts as Cancel here.
    EXPECT_EQ(d.ModalResult(), mrCancel);
    // The hook stands in for the common font dialog. It fills in the choice, and returning true
    // acts as if the user had confirmed it.
    SetCommonDialogHook([](TCommonDialog* c) {
        auto* f = static_cast<TFontDialog*>(c);
        f->Font()->SetName("Arial");
        f->Font()->SetHeight(-20);
        f->Font()->SetStyle(TFontStyles(fsBold) << fsItalic);
        f->Font()->SetColor(TColor(0x123456));
        return true;
    });
    d.Button3->Click();
    EXPECT_EQ(line->FontSize, -20);
    // Bold counts 1 and italic 2, which makes 3. The height above is taken over with its sign, as
    // -20.
    EXPECT_EQ(line->FontStyle, 3u);
    EXPECT_EQ(line->Color, 0x123456u);
    EXPECT_STREQ(line->FontFace, "Arial");
    d.Edit1->SetText("Ab");
    d.Button1->Click();
    EXPECT_EQ(line->TextSize[0] > 10, true) << "italic text is measured wider";
    EXPECT_FALSE(Shoot(d, "charts-text-line-dialog").empty());
}

TEST_F(LineDialogTest, ThePropertyDialogShowsOneOrTwoPointsAndMovesTheAnchors)
{
    auto one = frame.Placed(24, {LineFrame::Centre(10), 200});
    TLinePropertyDlg single(nullptr, nullptr, *one);
    EXPECT_EQ(single.PointCount, 1u);
    EXPECT_EQ(single.Height(), 158);
    EXPECT_FALSE(single.Edit2->Visible());
    EXPECT_EQ(single.XPButton2->Top(), 92);
    // Row 200 lies 220 pixels above the area's bottom at 420, and 4 pixels make one unit of price,
    // so the anchor stands at 55. In the same way row 140 gives 70 for the two-point line below.
    EXPECT_EQ(single.Edit1->Text(), "55.0000") << "no code record: 4 decimals";
    EXPECT_EQ(single.Points[0].Time, 0u) << "times cleared when built";
    EXPECT_FALSE(Shoot(single, "charts-line-property-one-point").empty());

    auto two = frame.Placed(2, {LineFrame::Centre(10), 300}, {LineFrame::Centre(30), 140});
    TLinePropertyDlg d(nullptr, nullptr, *two);
    EXPECT_EQ(d.PointCount, 2u);
    EXPECT_EQ(d.Edit2->Text(), "70.0000");
    EXPECT_FALSE(Shoot(d, "charts-line-property-two-points").empty());
    SetCommonDialogHook([](TCommonDialog* c) {
        // The top byte is filled on purpose, to show that the dialog keeps the low 24 bits only.
        static_cast<TColorDialog*>(c)->Color = TColor(0x7F00FF00);
        return true;
    });
    d.XPButton1->Click();
    EXPECT_EQ(d.Color, 0x00FF00u) << "masked to 24 bits";
    // A time between two bars moves to the later bar; a bad price reads 0.
    d.DateTimePicker3->SetDate(EncodeDate(2024, 2, 9));
    d.DateTimePicker4->SetTime(EncodeTime(12, 30, 0, 0));
    d.Edit1->SetText("abc");
    d.Edit2->SetText("66.5x");
    d.XPButton2->Click();
    EXPECT_EQ(d.ModalResult(), mrOk);
    EXPECT_FLOAT_EQ(d.Points[0].Price, 0.0f);
    EXPECT_FLOAT_EQ(d.Points[1].Price, 66.5f);
    // The dialog keeps the time as it was typed. The move to a bar happens later, in ApplyTo,
    // where the second anchor lands on bar 40.
    EXPECT_EQ(d.Points[1].Time, MakeBarTime(2024, 2, 9, 12, 30));
    d.ApplyTo(*two, false);
    EXPECT_EQ(two->Color, 0x00FF00u);
    EXPECT_EQ(two->Anchors[0].Time, frame.times[10]);
    EXPECT_EQ(two->Anchors[1].Time, frame.times[40]);
    EXPECT_EQ(two->Anchors[1].x, LineFrame::Centre(40));
    // x and y follow the new time and price at once: 66.5 times 4 is 266, so the anchor moves to
    // row 420 - 266 = 154.
    EXPECT_EQ(two->Anchors[1].y, LineFrame::Row(66.5));
}

TEST(LinePrice, FormatsWithClampedDecimals)
{
    EXPECT_EQ(FormatLinePrice(3.14159, 2), "3.14");
    EXPECT_EQ(FormatLinePrice(3.14159, 0), "3");
    // Decimals are held between 0 and 8. 200 becomes 8, and -3 becomes 0, where 1.5 is rounded to
    // 2.
    EXPECT_EQ(FormatLinePrice(1.5, 200), "1.50000000");
    EXPECT_EQ(FormatLinePrice(1.5, -3), "2");
}

} // namespace
