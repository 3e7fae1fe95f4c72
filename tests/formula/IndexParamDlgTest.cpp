// The parameter and reference-line dialogs of a chart's indicator.
#include "IndexDialogFixture.h"

#include "controls/XPButton.h"
#include "controls/XPCheckBox.h"
#include "controls/XPEdit.h"
#include "controls/XPMemo.h"
#include "controls/XPStringGrid.h"
#include "formula/IndexParamDlg.h"
#include "formula/IndexRefLineDlg.h"

namespace {

using ParamDlgTest = IndexDialogTest;

// Makes a compiled MACD with three parameters, owned by the caller. LONG currently has 30 but a
// default of 26, so a test can tell whether a box shows the value or the default.
std::unique_ptr<CKtIndex> TwoParams()
{
    auto k = std::make_unique<CKtIndex>();
    std::strcpy(k->name, "MACD");
    const struct {
        const char* name;
        double min, max, def, value;
    } rows[] = {{"SHORT", 1, 100, 12, 12}, {"LONG", 1, 50, 26, 30}, {"M", 1, 100, 9, 9}};
    for (const auto& r : rows) {
        CKtIndexParam p{};
        std::strcpy(p.name, r.name);
        p.min = r.min, p.max = r.max, p.defaultValue = r.def, p.step = 1, p.value = r.value;
        k->AddParam(p);
    }
    // The parameters must be added before this, as the formula refers to them by name.
    EXPECT_TRUE(k->Compile("DIF:EMA(C,SHORT)-EMA(C,LONG);DEA:EMA(DIF,M);", true));
    k->SetNotes("MACD usage");
    return k;
}

TEST_F(ParamDlgTest, LaysOutOneRowPerParameterPairUnderACaptionWithThePeriod)
{
    std::unique_ptr<CKtIndex> k = TwoParams();
    // Period 8 has a name that goes into the caption; 15, further down, has none, and the brackets
    // are dropped with it.
    TIndexParamDlg d(k.get(), nullptr, 8);
    d.Show();
    EXPECT_EQ(GbkToUtf8(d.Caption()), "MACD 指标参数（日线）");
    EXPECT_EQ(d.Labels[0]->Caption(), "SHORT:");
    EXPECT_EQ(d.Edits[1]->Text(), "30");
    EXPECT_TRUE(d.Edits[2]->Visible());
    // The boxes exist beyond the number of parameters; those not needed are hidden.
    EXPECT_FALSE(d.Edits[3]->Visible());
    EXPECT_FALSE(d.Labels[3]->Visible());
    // Left and right columns: each edit starts 3 pixels past the widest label.
    const int widest = std::max({d.Labels[0]->Width(), d.Labels[1]->Width(), d.Labels[2]->Width()});
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(d.Edits[i]->Left() - d.Labels[i]->Left(), widest + 3) << i;
    EXPECT_EQ(d.Edits[0]->Top(), d.Edits[1]->Top());
    // Two parameters share a row, so the third starts the second row, 28 pixels further down.
    EXPECT_EQ(d.Edits[2]->Top() - d.Edits[0]->Top(), 28);
    EXPECT_EQ(d.CheckBox1->Top(), d.Edits[2]->Top() + d.Edits[2]->Height() + 11);
    EXPECT_EQ(d.Memo1->Top(), d.CheckBox1->Top() + 27);
    EXPECT_EQ(d.Button1->Top(), d.Memo1->Top() + d.Memo1->Height() + 8);
    EXPECT_EQ(d.Memo1->Lines()->Strings(0), "MACD usage");
    EXPECT_FALSE(Shot(&d, "formula-index-params").empty());

    TIndexParamDlg unnamed(k.get(), nullptr, 15);
    EXPECT_EQ(GbkToUtf8(unnamed.Caption()), "MACD 指标参数");
}

// Opened from the chart's menu, the box names no control: a value typed at
// once goes into the first parameter's box.
TEST_F(ParamDlgTest, AValueTypedAtOnceGoesIntoTheFirstParameter)
{
    std::unique_ptr<CKtIndex> k = TwoParams();
    // Static because a timer callback is a plain function pointer, and a lambda converts to one
    // only if it captures nothing.
    static TIndexParamDlg* shown;
    static std::string typed;
    TIndexParamDlg d(k.get(), nullptr, 8);
    shown = &d;
    // Contains no 9, so the test fails if the reading timer never gets its turn.
    typed = "unread";
    // Both timers run inside the message loop of ShowModal: at 10 ms the key is pressed, at 300 ms
    // the box is read and the dialog closed. Each stops itself on its first tick.
    const UINT_PTR type = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        // Real keyboard input goes to whatever has the focus, which is the very thing being
        // tested; a message sent to the box would prove nothing.
        keybd_event('9', 0, 0, 0);
        keybd_event('9', 0, KEYEVENTF_KEYUP, 0);
    });
    const UINT_PTR read = SetTimer(nullptr, 0, 300, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        typed = shown->Edits[0]->Text();
        shown->SetModalResult(mrCancel);
    });
    EXPECT_EQ(d.ShowModal(), mrCancel);
    KillTimer(nullptr, type);
    KillTimer(nullptr, read);
    EXPECT_NE(typed.find('9'), std::string::npos) << typed;
}

TEST_F(ParamDlgTest, WithoutParametersOnlyTheNoticeAndOkShow)
{
    CKtIndex k;
    std::strcpy(k.name, "VOL");
    ASSERT_TRUE(k.Compile("V1:VOL;", true));
    TIndexParamDlg d(&k, nullptr, 0);
    d.Show();
    EXPECT_EQ(GbkToUtf8(d.Labels[0]->Caption()), "此指标无需设置参数。");
    EXPECT_FALSE(d.Edits[0]->Visible());
    EXPECT_FALSE(d.CheckBox1->Visible());
    EXPECT_FALSE(d.Memo1->Visible());
    EXPECT_FALSE(d.Button2->Visible());
    EXPECT_FALSE(d.Button3->Visible());
    EXPECT_TRUE(d.Button1->Visible());
    // Centred: the space on the left equals that on the right.
    EXPECT_EQ(d.Button1->Left() * 2 + d.Button1->Width(), d.ClientWidth());
    d.Button1->Click();
    EXPECT_EQ(d.ModalResult(), mrOk);
    EXPECT_FALSE(Shot(&d, "formula-index-params-none").empty());
}

TEST_F(ParamDlgTest, ValuesOutOfRangeAreCorrectedOrLeftForTheUserAndEmptyOnesStop)
{
    std::unique_ptr<CKtIndex> k = TwoParams();
    TIndexParamDlg d(k.get(), nullptr, 8);
    d.Show();
    d.Edits[0]->SetText("200");
    d.Edits[1]->SetText("0.5");
    d.Edits[2]->SetText("abc");   // not a number: 0, below the minimum
    // No lets the program correct the value, so 200 becomes 100 and 0.5 becomes 1. Yes leaves
    // "abc" for the user to change and keeps the dialog open.
    answers = {IDNO, IDNO, IDYES};
    d.Button1->Click();
    EXPECT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0], "参数 1 超出了允许的取值范围，是否进行修改？如果点击“否”程序将自动修正。");
    EXPECT_EQ(captions[0], "警告");
    EXPECT_EQ(d.Edits[0]->Text(), "100");
    EXPECT_EQ(d.Edits[1]->Text(), "1");
    EXPECT_EQ(d.Edits[2]->Text(), "abc");
    EXPECT_EQ(d.ModalResult(), mrNone);

    // An empty value stops at it, after correcting what came before.
    boxes.clear();
    // 500 is corrected to 100 before the empty second box ends the check; the "abc" in the third
    // is not reached.
    d.Edits[0]->SetText("500");
    d.Edits[1]->SetText("");
    answers = {IDNO};
    d.Button1->Click();
    EXPECT_EQ(boxes.back(), "参数值不能留空。  ");
    EXPECT_EQ(d.Edits[0]->Text(), "100");
    EXPECT_EQ(d.ModalResult(), mrNone);

    // Restores the defaults, so LONG becomes 26 and not its current 30. The invalid third box is
    // replaced too, which is why OK now succeeds.
    d.Button3->Click();
    EXPECT_EQ(d.Edits[0]->Text(), "12");
    EXPECT_EQ(d.Edits[1]->Text(), "26");
    d.Button1->Click();
    EXPECT_EQ(d.ModalResult(), mrOk);
    // The dialog never writes into the indicator.
    EXPECT_EQ(double(k->params[1].value), 30);
}

TEST_F(ParamDlgTest, ReferenceCellsAreReadUpToTheirFirstNumber)
{
    // Text before the number is skipped and reading stops at the first character that does not
    // fit: "1,000" gives 1, and "2.50.1" gives 2.5 with two decimals, the trailing zero counted.
    // "+-3" counts as found, with the value 0.
    struct Case {
        const char* cell;
        bool found;
        double value;
        int decimals;
    } cases[] = {
        {"80", true, 80, 0},   {" -20", true, -20, 0}, {"abc50.5x", true, 50.5, 1}, {"1,000", true, 1, 0},
        {"+-3", true, 0, 0},   {"", false, 0, 0},      {"abc", false, 0, 0},        {"2.50.1", true, 2.5, 2},
        {".25", true, 0.25, 2},
    };
    for (const Case& c : cases) {
        double value = -1;
        int decimals = -1;
        EXPECT_EQ(TIndexRefLineDlg::ParseCell(c.cell, &value, &decimals), c.found) << c.cell;
        if (c.found) {
            EXPECT_DOUBLE_EQ(value, c.value) << c.cell;
            EXPECT_EQ(decimals, c.decimals) << c.cell;
        }
    }
}

TEST_F(ParamDlgTest, ReferenceLinesComeFromBothGridsInOrder)
{
    CKtIndex k;
    std::strcpy(k.name, "RSI");
    ASSERT_TRUE(k.Compile("R:C;REFLINE:20,50,80;", true));
    {
        // In a scope of its own, so that this dialog is gone, without OK, before the count is
        // checked.
        TIndexRefLineDlg d(&k, nullptr);
        d.Show();
        EXPECT_EQ(GbkToUtf8(d.Caption()), "参考线");
        EXPECT_EQ(d.StringGrid1->Cells(1, 1), "20");
        EXPECT_EQ(d.StringGrid1->Cells(1, 3), "80");
        // The second grid carries on the numbering of the first, rows 9 to 16.
        EXPECT_EQ(d.StringGrid2->Cells(0, 1), "   9");
        EXPECT_EQ(d.StringGrid2->Cells(0, 8), "  16");
        EXPECT_FALSE(Shot(&d, "formula-index-reflines").empty());
        // Cancel changes nothing.
        d.StringGrid1->SetCells(1, 1, "");
    }
    EXPECT_EQ(k.refLineCount, 3u);

    TIndexRefLineDlg d(&k, nullptr);
    for (int r = 1; r <= 8; ++r)
        d.StringGrid1->SetCells(1, r, "");
    d.StringGrid2->SetCells(1, 2, "abc50.5x");
    d.StringGrid2->SetCells(1, 4, "80");
    // The same value as the row above in another spelling; it is taken once, so four filled cells
    // give three lines.
    d.StringGrid2->SetCells(1, 5, "80.0");
    d.StringGrid2->SetCells(1, 7, "-20");
    d.Button1Click(nullptr);
    EXPECT_EQ(d.ModalResult(), mrOk);
    ASSERT_EQ(k.refLineCount, 3u);
    EXPECT_EQ(k.refLines[0].value, 50.5);
    EXPECT_EQ(k.refLines[0].decimals, 1);
    EXPECT_EQ(k.refLines[1].value, 80);
    EXPECT_EQ(k.refLines[2].value, -20);

    TIndexRefLineDlg again(&k, nullptr);
    // Reopened, the lines fill the first grid from the top: the gaps left between them are not
    // kept.
    EXPECT_EQ(again.StringGrid1->Cells(1, 1), "50.5");
    EXPECT_EQ(again.StringGrid2->Cells(1, 2), "");
}

// Values show in the VCL's general format: fixed from 0.0001 up to 15 digits
// before the point, else a mantissa and a plain exponent.
TEST_F(ParamDlgTest, ValuesShowInTheGeneralFloatFormat)
{
    CKtIndex k;
    std::strcpy(k.name, "R");
    ASSERT_TRUE(k.Compile("R:C;REFLINE:0.0001,0.00001,0.0000015,123456789012345,1000000000000000,-0.5,"
                          "-0.00002,2.5;",
                          true));
    // 0.0001 is still fixed but 0.00001 becomes 1E-5; fifteen digits are written out, while 10 to
    // the 15th has sixteen and becomes 1E15.
    const char* shown[] = {"0.0001", "1E-5", "1.5E-6", "123456789012345", "1E15", "-0.5", "-2E-5", "2.5"};
    TIndexRefLineDlg d(&k, nullptr);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(d.StringGrid1->Cells(1, i + 1), shown[i]) << i;
}

// A value still in its cell's box when 确定 is clicked counts: the button
// takes no focus, so the box is not left before the grids are read.
TEST_F(ParamDlgTest, AReferenceLineStillBeingTypedIsTakenByOK)
{
    CKtIndex k;
    std::strcpy(k.name, "RSI");
    ASSERT_TRUE(k.Compile("R:C;", true));
    TIndexRefLineDlg d(&k, nullptr);
    d.Show();
    d.StringGrid1->SetCol(1);
    d.StringGrid1->SetRow(1);
    d.StringGrid1->SetFocus();
    // The focus is asked for anew with each character, because typing may open the cell's box and
    // move the focus there.
    for (char c : std::string("200"))
        SendMessage(GetFocus(), WM_CHAR, WPARAM(c), 1);
    // Sent as mouse messages, not through Click(), so that the button's own handling of focus
    // takes part.
    SendMessage(d.Button1->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    SendMessage(d.Button1->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
    EXPECT_EQ(d.ModalResult(), mrOk);
    ASSERT_EQ(k.refLineCount, 1u);
    EXPECT_EQ(k.refLines[0].value, 200);
}

} // namespace
