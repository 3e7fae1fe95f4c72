// The formula editor and its function picker.
#include "IndexDialogFixture.h"

#include "controls/XPButton.h"
#include "controls/XPCheckBox.h"
#include "controls/XPEdit.h"
#include "controls/XPListBox.h"
#include "controls/XPMemo.h"
#include "controls/XPRadioButton.h"
#include "controls/XPStringGrid.h"
#include "controls/XPTabControl.h"
#include "formula/IndexEditorDlg.h"
#include "formula/IndexFunctionDlg.h"

namespace {

using EditorTest = IndexDialogTest;

// One parameter row as text, the way the grid holds it, so a test can leave a cell empty or give
// values that must be refused. The name is UTF-8 and is converted to GBK on its way into the grid.
struct ParamRow {
    const char* name;
    const char* min;
    const char* max;
    const char* def;
};

// Writes the rows from grid row 1 down, into columns 1 to 4; row 0 and column 0 are left alone. A
// row with an empty name makes a gap. Rows below the list keep what the dialog put there.
void FillParams(TIndexEditorDlg& d, std::initializer_list<ParamRow> rows)
{
    int r = 1;
    for (const ParamRow& row : rows) {
        d.StringGrid1->SetCells(1, r, Utf8ToGbk(row.name));
        d.StringGrid1->SetCells(2, r, row.min);
        d.StringGrid1->SetCells(3, r, row.max);
        d.StringGrid1->SetCells(4, r, row.def);
        ++r;
    }
}

// Converted to UTF-8 so that it compares with the literals of this file.
std::string Status(TIndexEditorDlg& d) { return GbkToUtf8(d.StaticText1->Caption()); }

TEST_F(EditorTest, ParameterRowsAreCheckedInOrderAndCompacted)
{
    // The status text also decides the result expected of TestCompile: true for the success
    // message, false for the others. The passing case has an empty minimum beside a default of 0,
    // so an empty cell is no error by itself.
    struct Case {
        std::vector<ParamRow> rows;
        const char* status;
    } cases[] = {
        {{{"N", "1", "100", "9"}, {"长度", "1", "5", "2"}, {"_A1", "", "1", "0"}}, "测试通过。"},
        {{{"N", "1", "100", "9"}, {"1N", "1", "5", "2"}},
         "参数 2 名称错误。参数名称只能由字母、汉字、数字和下划线组成，并且首字符不能为数字。  "},
        {{{"N-1", "1", "100", "9"}}, "参数 1 名称错误。参数名称只能由字母、汉字、数字和下划线组成，并且首字符不能为数字。  "},
        {{{"N", "1", "100", "9"}, {"n", "1", "5", "2"}}, "参数 2 名称与已有参数重复，请使用其它名称。  "},
        {{{"N", "1", "100", "0"}}, "错误。参数 1 的缺省值必须介于最小值与最大值之间。  "},
        {{{"N", "5", "1", "3"}}, "错误。参数 1 的最小值必须小于等于最大值。  "},
    };
    for (const Case& c : cases) {
        TIndexEditorDlg d(nullptr);
        for (size_t i = 0; i < c.rows.size(); ++i)
            d.StringGrid1->SetCells(1, int(i) + 1, "");
        int r = 1;
        for (const ParamRow& row : c.rows) {
            d.StringGrid1->SetCells(1, r, Utf8ToGbk(row.name));
            d.StringGrid1->SetCells(2, r, row.min);
            d.StringGrid1->SetCells(3, r, row.max);
            d.StringGrid1->SetCells(4, r, row.def);
            ++r;
        }
        // In the N-1 case the formula uses an N that no row declares, yet the expected message is
        // about the parameter name: the rows are checked before the formula is compiled.
        d.RichEdit1->SetText("X:MA(CLOSE,N);");
        EXPECT_EQ(d.TestCompile(), std::string(c.status) == "测试通过。") << c.status;
        EXPECT_EQ(Status(d), c.status);
    }

    // Rows 1 and 3: two parameters, standing in rows 1 and 2 afterwards.
    TIndexEditorDlg d(nullptr);
    FillParams(d, {{"N", "1", "100", "9"}, {"", "", "", ""}, {"M", "1", "50", "5"}});
    d.RichEdit1->SetText("X:MA(CLOSE,N)+M;");
    EXPECT_TRUE(d.TestCompile());
    EXPECT_EQ(d.index.paramCount, 2u);
    EXPECT_EQ(d.StringGrid1->Cells(1, 2), "M");
    EXPECT_EQ(d.StringGrid1->Cells(4, 2), "5");
    // The old row must be emptied when M moves up. An M left in row 3 as well would count as a
    // duplicate name in the next check.
    EXPECT_EQ(d.StringGrid1->Cells(1, 3), "");
}

TEST_F(EditorTest, EmptyFormulaAndSyntaxErrorsShowInTheStatusLineWithTheRangeSelected)
{
    TIndexEditorDlg d(nullptr);
    d.Show();
    d.RichEdit1->SetText("");
    EXPECT_FALSE(d.TestCompile());
    EXPECT_EQ(Status(d), "指标公式不能为空。");

    // Line breaks and double-byte text before the error: positions are bytes.
    d.RichEdit1->SetText(GbkLiteral(u8"{说明}A:CLOSE;\r\nX:2*-3;"));
    EXPECT_FALSE(d.TestCompile());
    EXPECT_EQ(Status(d), "语法错误。");
    // The control counts a line break as one position, so the expected text has \n where the input
    // had \r\n. That gives 6 bytes for the comment, 8 for the first statement, 1 for the break and
    // 4 for "X:2*", so the minus sign is selected at 19.
    const std::string shown = GbkLiteral(u8"{说明}A:CLOSE;\nX:2*");
    EXPECT_EQ(d.RichEdit1->SelStart(), int(shown.size()));
    EXPECT_EQ(d.RichEdit1->SelLength(), 1);

    d.RichEdit1->SetText("A:CLOSE;\r\n\r\nB:MA(CLOSE);");
    EXPECT_FALSE(d.TestCompile());
    EXPECT_EQ(Status(d), "函数缺少参数。");
    // With both breaks counted once, the start is 8 + 2 + 2 = 12. The selection covers the
    // function's name, MA, not the place where the argument is absent.
    EXPECT_EQ(d.RichEdit1->SelStart(), int(std::string("A:CLOSE;\n\nB:").size()));
    EXPECT_EQ(d.RichEdit1->SelLength(), 2);
}

TEST_F(EditorTest, OkChecksTheNameOfANewIndicatorAndFillsTheWorkingIndicator)
{
    AddGroup("其它", {MakeIndex("MACD", "X:CLOSE;")});
    TIndexEditorDlg d(nullptr);
    d.RichEdit1->SetText("X:MA(CLOSE,N);");
    FillParams(d, {{"N", "1", "100", "9"}});

    d.Button1->Click();
    // Differs from the stored MACD in case alone and must still be refused as taken.
    d.Edit1->SetText("macd");
    d.Button1->Click();
    EXPECT_EQ(boxes, (std::vector<std::string>{"请指定指标的名称。  ", "指标名称已被占用，请使用其它名称。  "}));
    EXPECT_EQ(captions, (std::vector<std::string>{"错误", "错误"}));
    // Both refusals leave the result unset, so the dialog would stay open for another try.
    EXPECT_EQ(d.ModalResult(), mrNone);

    d.Edit1->SetText("MYIND");
    d.Edit2->SetText(GbkLiteral(u8"我的指标"));
    d.CheckBox1->SetChecked(true);
    d.Edit3->SetText("pw");
    // Set before CheckBox2, because the choice between the radio buttons governs that box:
    // choosing RadioButton1 hides and unticks it.
    d.RadioButton2->SetChecked(true);
    d.CheckBox2->SetChecked(true);
    // OK is pressed with the second tab chosen; the formula and the notes must both reach the
    // indicator even so.
    d.TabControl1->SetTabIndex(1);
    d.Memo1->SetText("usage text");
    d.Button1->Click();
    EXPECT_EQ(d.ModalResult(), mrOk);
    EXPECT_STREQ(d.index.name, "MYIND");
    EXPECT_EQ(GbkToUtf8(d.index.description), "我的指标");
    EXPECT_STREQ(d.index.password, "pw");
    // CheckBox1 gives INDEX_PASSWORD, CheckBox2 gives INDEX_RELATIVE_OVERLAY and RadioButton2
    // gives the low value 1.
    EXPECT_EQ(d.index.flags, INDEX_PASSWORD | INDEX_RELATIVE_OVERLAY | 1u);
    EXPECT_EQ(d.index.paramCount, 1u);
    // The stored formula lacks the closing line break that the control's Text() reports.
    EXPECT_STREQ(d.index.Formula(), "X:MA(CLOSE,N);");
    EXPECT_STREQ(d.index.Notes(), "usage text");
}

TEST_F(EditorTest, AnExistingIndicatorKeepsItsNameAndLoadsEveryField)
{
    // This one belongs to the test and is what the dialog loads. The group below holds a second
    // indicator of the same name, so a check against the store would refuse it.
    std::unique_ptr<CKtIndex> k(MakeIndex("MINE", "X:EMA(C,N);", INDEX_PASSWORD | 1 | INDEX_RELATIVE_OVERLAY, "pw"));
    AddGroup("其它", {MakeIndex("MINE", "X:C;")});
    TIndexEditorDlg d(nullptr);
    d.SetIndex(*k);
    EXPECT_FALSE(d.Edit1->Enabled());
    EXPECT_EQ(d.Edit1->Text(), "MINE");
    EXPECT_TRUE(d.CheckBox1->Checked());
    EXPECT_TRUE(d.Edit3->Enabled());
    EXPECT_TRUE(d.RadioButton2->Checked());
    EXPECT_TRUE(d.CheckBox2->Visible());
    EXPECT_TRUE(d.CheckBox2->Checked());
    EXPECT_EQ(d.StringGrid1->Cells(1, 1), "N");
    EXPECT_EQ(d.StringGrid1->Cells(2, 1), "1");
    EXPECT_EQ(d.StringGrid1->Cells(3, 1), "100");
    EXPECT_EQ(d.StringGrid1->Cells(4, 1), "9");

    // Not checked against the store: the name is its own.
    d.Button1->Click();
    EXPECT_EQ(d.ModalResult(), mrOk);
    EXPECT_TRUE(boxes.empty());

    // 副图 hides and unticks the relative box.
    d.RadioButton1->SetChecked(true);
    EXPECT_FALSE(d.CheckBox2->Visible());
    EXPECT_FALSE(d.CheckBox2->Checked());
    d.CheckBox1->SetChecked(false);
    EXPECT_FALSE(d.Edit3->Enabled());
}

// A test that failed on the way empties the working indicator; what the
// dialog has no control for must still come back as it was loaded.
TEST_F(EditorTest, AFailedTestOnTheWayKeepsTheFlagsTheDialogDoesNotShow)
{
    std::unique_ptr<CKtIndex> k(MakeIndex("SYS", "X:EMA(C,N);", INDEX_SYSTEM | 2 | INDEX_RELATIVE_OVERLAY));
    AddGroup("其它", {MakeIndex("SYS", "X:C;")});
    TIndexEditorDlg d(nullptr);
    d.SetIndex(*k);
    // The missing closing parenthesis makes the compile fail, which empties the working indicator
    // before the formula is put right.
    d.RichEdit1->SetText("X:EMA(C,N;");
    EXPECT_FALSE(d.TestCompile());
    d.RichEdit1->SetText("X:EMA(C,N)+1;");
    // TestCompile is not called again after the correction, so OK has to accept the new text and
    // restore the name and flags itself.
    d.Button1->Click();
    ASSERT_EQ(d.ModalResult(), mrOk);
    EXPECT_STREQ(d.index.name, "SYS");
    EXPECT_EQ(d.index.flags, INDEX_SYSTEM | 2u | INDEX_RELATIVE_OVERLAY);
}

TEST_F(EditorTest, TemplatesLandAtTheCaretAsOneUndoableStep)
{
    struct Case {
        const char* entry;
        const char* typed;
        // How many bytes before the end of the typed text the caret lands, which is the first
        // place to fill in. DRAWTEXT(,,'') has 14 bytes, and 14 - 5 = 9 is just after the opening
        // parenthesis.
        int caretBack;
    } cases[] = {
        {"DRAWTEXT", "DRAWTEXT(,,'')", 5}, {"MA", "MA(,)", 2},         {"CLOSE", "CLOSE", 0},
        {"ISSTOCK", "ISSTOCK('')", 2},     {"AND", " AND ", 0},        {"REFLINE", "REFLINE:;", 1},
        {"SMA", "SMA(,,)", 3},             {"MAX", "MAX(,)", 2},       {"ABS", "ABS()", 1},
        {"COLOR", ",COLOR", 0},            {"()", "()", 1},            {"<=", "<=", 0},
        {"\"\"", "\"$\"", 2},              {"", "", 0},
    };
    for (const Case& c : cases) {
        CKtIndexFuncEntry e{};
        // An empty name skips the lookup and leaves the entry zeroed, which stands for no choice
        // in the picker.
        if (c.entry[0]) {
            ASSERT_TRUE(FindFunctionEntry(c.entry, &e) || FindHelpEntry(c.entry, &e)) << c.entry;
        }
        TIndexEditorDlg d(nullptr);
        d.Show();
        d.RichEdit1->SetText("X:1+");
        d.RichEdit1->SetSelStart(4);
        d.InsertTemplate(TIndexEditorDlg::TemplateFor(e));
        // Text() ends with a line break that was not set; it is no part of the template and does
        // not move the caret.
        EXPECT_EQ(d.RichEdit1->Text(), std::string("X:1+") + c.typed + "\r\n") << c.entry;
        EXPECT_EQ(d.RichEdit1->SelStart(), 4 + int(std::strlen(c.typed)) - c.caretBack) << c.entry;
    }

    // Nothing chosen types nothing: a selection stays as it was.
    {
        TIndexEditorDlg d(nullptr);
        d.Show();
        d.RichEdit1->SetText("X:OPEN;");
        d.RichEdit1->SetSelStart(2);
        d.RichEdit1->SetSelLength(4);
        d.InsertTemplate(TIndexEditorDlg::TemplateFor(CKtIndexFuncEntry{}));
        EXPECT_EQ(d.RichEdit1->Text(), "X:OPEN;\r\n");
        EXPECT_EQ(d.RichEdit1->SelStart(), 2);
        EXPECT_EQ(d.RichEdit1->SelLength(), 4);
    }

    // It replaces the selection and one undo takes it back.
    TIndexEditorDlg d(nullptr);
    d.Show();
    d.RichEdit1->SetText("X:OPEN;");
    d.RichEdit1->SetSelStart(2);
    d.RichEdit1->SetSelLength(4);
    d.InsertTemplate("CLOSE");
    EXPECT_EQ(d.RichEdit1->Text(), "X:CLOSE;\r\n");
    EXPECT_TRUE(d.RichEdit1->CanUndo());
    // If removing the selection and typing the template were two steps, a single undo would leave
    // "X:;".
    d.RichEdit1->Undo();
    EXPECT_EQ(d.RichEdit1->Text(), "X:OPEN;\r\n");
}

TEST_F(EditorTest, InsertColourTypesTheColourAsBlueGreenRed)
{
    TIndexEditorDlg d(nullptr);
    d.Show();
    d.RichEdit1->SetText("X:CLOSE");
    d.RichEdit1->SetSelStart(7);
    // A TColor keeps red in its lowest byte, so this is pure red, and it is typed as 0000FF with
    // blue first. The hook reads the variable by reference, so changing it below changes the next
    // answer.
    TColor chosen = 0x0000FF;
    SetCommonDialogHook([&](TCommonDialog* dialog) {
        static_cast<TColorDialog*>(dialog)->Color = chosen;
        return true;
    });
    d.Button5->Click();
    chosen = 0x804020;
    d.Button5->Click();
    EXPECT_EQ(d.RichEdit1->Text(), "X:CLOSE,COLOR0000FF,COLOR804020\r\n");
    // Returning false stands for a cancelled colour dialog, after which the text must be
    // unchanged.
    SetCommonDialogHook([](TCommonDialog*) { return false; });
    d.Button5->Click();
    EXPECT_EQ(d.RichEdit1->Text(), "X:CLOSE,COLOR0000FF,COLOR804020\r\n");
}

TEST_F(EditorTest, ThePickerListsEachCategoryAndShowsTheHelp)
{
    TIndexFunctionDlg picker(nullptr);
    EXPECT_EQ(picker.ListBox2->Count(), GetFunctionCount() + GetHelpEntryCount());
    EXPECT_EQ(picker.ListBox2->ItemIndex(), 0);
    EXPECT_STREQ(picker.Entry().name, "\"\"");   // sorted: the quote sorts first

    picker.FillList(4);
    // Both tables feed a category: 28 drawing entries from the help table, plus the function
    // COLORRGB.
    ASSERT_EQ(picker.ListBox2->Count(), 29);
    bool colorRgb = false;
    for (int i = 0; i < picker.ListBox2->Count(); ++i)
        colorRgb |= picker.ListBox2->Items()->Strings(i).rfind("COLORRGB ", 0) == 0;
    EXPECT_TRUE(colorRgb);
    picker.FillList(9);
    EXPECT_EQ(picker.ListBox2->Count(), 15);

    picker.FillList(8);
    int ma = -1;
    for (int i = 0; i < picker.ListBox2->Count(); ++i)
        if (picker.ListBox2->Items()->Strings(i).rfind("MA ", 0) == 0)
            ma = i;
    ASSERT_GE(ma, 0);
    const std::string item = picker.ListBox2->Items()->Strings(ma);
    EXPECT_EQ(GbkToUtf8(item), std::string("MA              求简单移动平均。"));
    picker.ListBox2->SetItemIndex(ma);
    picker.ShowEntry();
    EXPECT_STREQ(picker.Entry().name, "MA");
    EXPECT_EQ(picker.Entry().maxArgs, 2);
    EXPECT_NE(GbkToUtf8(picker.Memo1->Text()).find("示例：MA(CLOSE,5)"), std::string::npos);
}

TEST_F(EditorTest, APickerItemCutAtSixtyThreeBytesKeepsItsLastCharacterWhole)
{
    // 16 bytes of name and 48 of help: the 63-byte cut falls inside the final "。".
    TIndexFunctionDlg picker(nullptr);
    std::string item;
    for (int i = 0; i < picker.ListBox2->Count(); ++i)
        if (picker.ListBox2->Items()->Strings(i).rfind("DAYSTOEXPIRED ", 0) == 0)
            item = picker.ListBox2->Items()->Strings(i);
    ASSERT_FALSE(item.empty());
    // The whole item would be 16 + 48 = 64 bytes. Cutting at 63 would split the last two-byte
    // character, so it is dropped whole: 16 + 46 = 62.
    EXPECT_EQ(item.size(), 62u);
    EXPECT_EQ(GbkToUtf8(item), std::string("DAYSTOEXPIRED   取期货商品距离最后交易日的天数，包含最后交易日"));
}

TEST_F(EditorTest, InsertFunctionRunsThePickerAndTypesItsTemplate)
{
    TIndexEditorDlg d(nullptr);
    d.Show();
    d.RichEdit1->SetText("");
    ModalScript script;
    // The step must be set up before the click, because the click does not return until the picker
    // closes; the step's timer runs inside that modal loop.
    script.On<TIndexFunctionDlg>([](TIndexFunctionDlg* p) {
        p->ListBox1->SetItemIndex(4);
        p->FillList(4);
        for (int i = 0; i < p->ListBox2->Count(); ++i)
            if (p->ListBox2->Items()->Strings(i).rfind("DRAWTEXT ", 0) == 0)
                p->ListBox2->SetItemIndex(i);
        p->ShowEntry();
        Shot(p, "formula-function-picker");
        p->Button1->Click();
    });
    d.Button4->Click();
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(d.RichEdit1->Text(), "DRAWTEXT(,,'')\r\n");
    EXPECT_EQ(d.RichEdit1->SelStart(), 9);

    // Cancel inserts nothing.
    script.On<TIndexFunctionDlg>([](TIndexFunctionDlg* p) { p->Button2->Click(); });
    d.Button4->Click();
    EXPECT_EQ(d.RichEdit1->Text(), "DRAWTEXT(,,'')\r\n");
}

TEST_F(EditorTest, HelpShowsAPageWrittenFromBothTables)
{
    const std::string html = GbkToUtf8(TIndexEditorDlg::HelpPageHtml());
    CKtIndexFuncEntry e;
    // The loop ends when the index runs past the table and the lookup returns false.
    for (int i = 0; GetFunctionEntry(unsigned(i), &e); ++i)
        EXPECT_NE(html.find("<b>" + std::string(e.name) + "</b>"), std::string::npos) << e.name;
    EXPECT_NE(html.find("<b>DRAWTEXT</b>"), std::string::npos);
    // Operator names hold characters that HTML reserves, so they must appear escaped.
    EXPECT_NE(html.find("<b>&lt;&gt;</b>"), std::string::npos);
    EXPECT_NE(html.find("<b>&quot;&quot;</b>"), std::string::npos);
    EXPECT_EQ(html.find("http"), std::string::npos);

    TIndexEditorDlg d(nullptr);
    ModalScript script;
    // TForm matches whatever modal form is showing. The editor itself is not shown here, so the
    // help page is the one that gets caught.
    script.On<TForm>([](TForm* page) {
        Shot(page, "formula-help-page");
        page->SetModalResult(mrOk);
    });
    d.Button6->Click();
    EXPECT_TRUE(script.Finished());
}

TEST_F(EditorTest, EditMenuFollowsTheSelection)
{
    TIndexEditorDlg d(nullptr);
    d.Show();
    d.RichEdit1->SetText("X:CLOSE;");
    d.RichEdit1->SetSelStart(0);
    d.RichEdit1->SetSelLength(0);
    // No menu really opens in this test, so the handler is run by hand before each group of checks
    // to bring the items in line with the current selection and text.
    d.PopupMenu1->OnPopup(d.PopupMenu1);
    EXPECT_FALSE(d.N3->Enabled);
    EXPECT_FALSE(d.N6->Enabled);
    EXPECT_TRUE(d.N8->Enabled);
    d.N8->Click();
    d.PopupMenu1->OnPopup(d.PopupMenu1);
    EXPECT_TRUE(d.N4->Enabled);
    EXPECT_FALSE(d.N8->Enabled);
    d.N4->Click();
    d.N6->Click();
    EXPECT_EQ(d.RichEdit1->Text(), "");
    d.PopupMenu1->OnPopup(d.PopupMenu1);
    EXPECT_TRUE(d.N5->Enabled);
    EXPECT_TRUE(d.N1->Enabled);
    d.N5->Click();
    EXPECT_EQ(d.RichEdit1->Text(), "X:CLOSE;\r\n");
}

TEST_F(EditorTest, TheFormulaGrowsWithTheForm)
{
    TIndexEditorDlg d(nullptr);
    d.Show();
    const int editWidth = d.RichEdit1->Width(), editHeight = d.RichEdit1->Height();
    // Distance from the button's left edge to the right edge of the client area. It must not
    // change, which means the button moves along with that edge while the grid keeps its place on
    // the left.
    const int okRight = d.ClientWidth() - d.Button1->Left(), gridLeft = d.StringGrid1->Left();
    d.SetBounds(d.Left(), d.Top(), d.Width() + 200, d.Height() + 100);
    // Lets posted messages run before the new sizes are read.
    GuiTest::PumpPosted();
    EXPECT_EQ(d.RichEdit1->Width(), editWidth + 200);
    EXPECT_EQ(d.RichEdit1->Height(), editHeight + 100);
    EXPECT_EQ(d.ClientWidth() - d.Button1->Left(), okRight);
    EXPECT_EQ(d.StringGrid1->Left(), gridLeft);
}

TEST_F(EditorTest, Screenshot)
{
    std::unique_ptr<CKtIndex> k(MakeIndex("MYMACD", "DIF:EMA(CLOSE,N)-EMA(CLOSE,26);\nDEA:EMA(DIF,9);\nMACD:(DIF-DEA)*2,COLORSTICK;"));
    TIndexEditorDlg d(nullptr);
    d.SetIndex(*k);
    d.Show();
    // Run so that the status line shows an outcome in the picture; the return value is not checked
    // here.
    d.TestCompile();
    EXPECT_FALSE(Shot(&d, "formula-editor").empty());
    d.Hide();
}

} // namespace
