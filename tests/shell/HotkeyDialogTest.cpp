// The custom hotkey dialog: rows checked into a copy, offered corrections,
// the file written only when every row passed; the captions that show keys.
#include "shell/FrameFixture.h"

#include "controls/XPButton.h"
#include "controls/XPMemo.h"
#include "controls/XPStringGrid.h"
#include "controls/XPTabControl.h"
#include "foundation/HotKey.h"
#include "platform/Ini.h"
#include "shell/FrameBars.h"
#include "shell/HotkeyDialogs.h"
#include "support/Screenshot.h"
#include "charts/kline/TechForm.h"

#include <cstring>

namespace {

class HotkeyDialogTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        LoadHotKeys();
    }
    static std::vector<std::string> CurrentTexts()
    {
        std::vector<std::string> cells;
        for (int c = 1; c <= kHotKeyCommands; ++c)
            cells.push_back(FormatHotkey(HotKeyTable[c - 1]));
        return cells;
    }
    std::string IniValue(int command)
    {
        char text[64] = {};
        GetPrivateProfileString("HotKey", ("h" + std::to_string(command)).c_str(), "?", text, sizeof text,
                                (UserFolder + "HotKey.ini").c_str());
        return text;
    }
};

TEST_F(HotkeyDialogTest, TextsThatDoNotRoundTripAreOfferedInTheirFormattedForm)
{
    struct Case {
        const char* typed;
        const char* offered;  // null: accepted as typed
    } cases[] = {
        {"ctrl+p", nullptr},
        {"shift+ctrl+s", "CTRL+SHIFT+S"},
        {"F10", nullptr},
        {"CTRL+A+ENTER", "CTRL+A"},
        {"12", "1"},
        {"ENTER", ""},
        {"", nullptr},
        {"123456789012345678901+ENTER", "123456789012345+ENTER"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> cells = CurrentTexts();
        cells[58] = c.typed;  // command 59
        std::vector<std::string> offers;
        EXPECT_TRUE(ApplyHotkeyTexts(cells, [&](int command, const std::string&, const std::string& formatted) {
            EXPECT_EQ(command, 59);
            offers.push_back(formatted);
            return true;
        }));
        if (c.offered)
            EXPECT_EQ(offers, std::vector<std::string>{c.offered}) << c.typed;
        else
            EXPECT_TRUE(offers.empty()) << c.typed;
        EXPECT_EQ(FormatHotkey(HotKeyTable[58]), c.offered ? c.offered : std::string(c.typed) == "ctrl+p" ? "CTRL+P" : c.typed);
        LoadHotKeys();
    }
}

// All rows or none: a cancel after a refused correction must not leave the
// earlier rows working in memory though never saved.
TEST_F(HotkeyDialogTest, ARefusedCorrectionChangesNoKeyAtAll)
{
    std::vector<std::string> cells = CurrentTexts();
    cells[0] = "F9";    // command 1: a good new key
    cells[10] = "abc";  // command 11: refused
    EXPECT_FALSE(ApplyHotkeyTexts(cells, [](int, const std::string&, const std::string&) { return false; }));
    EXPECT_EQ(FormatHotkey(HotKeyTable[0]), "0+ENTER");  // the earlier row is not applied either
}

TEST_F(HotkeyDialogTest, OkSavesTheReassignedKeysAndTheCaptionsShowThem)
{
    TSetHotkeyDlg dialog(frame.get());
    dialog.Show();
    Pump();
    // Full screen (command 59, row 61) moves from CTRL+P to F3.
    ASSERT_EQ(dialog.XPStringGrid1->Cells(1, 61), "CTRL+P");
    EXPECT_EQ(dialog.XPStringGrid1->Cells(0, 61), u8"全屏"_gbk);
    EXPECT_FALSE(SaveScreenshot(dialog.Handle(), "hotkey-dialog").empty());
    dialog.XPStringGrid1->SetCells(1, 61, "alt+f3");
    dialog.XPButton1->Click();
    EXPECT_EQ(dialog.ModalResult(), mrOk);
    EXPECT_EQ(IniValue(59), "ALT+F3");
    frame->UpdateHotkeyTexts();
    EXPECT_EQ(frame->MenuItem95->Caption(), u8"全屏显示      ALT+F3"_gbk);
    EXPECT_EQ(frame->N4->Caption(), u8"全屏显示      ALT+F3"_gbk);  // the status bar's pop-up menu
    EXPECT_EQ(frame->ToolButton5->Hint(), u8"新闻 F9"_gbk);
    // The analysis menu's periods and the tools' items carry their keys too.
    EXPECT_EQ(frame->CycleItems[8]->Caption(), u8"日线      6"_gbk);
    EXPECT_EQ(frame->N55->Caption(), u8"循环报价      -"_gbk);
    EXPECT_EQ(frame->chartMenus.ExRights[1]->Caption(), u8"前复权      CTRL+V"_gbk);
}

TEST_F(HotkeyDialogTest, TheFrameAndTheKLineMenusShowTheKeyThatRunsEachCommand)
{
    // A new frame carries the keys in its captions before its creation runs.
    MakeFrame();
    EXPECT_EQ(frame->MenuItem95->Caption(), u8"全屏显示      CTRL+P"_gbk);
    EXPECT_EQ(frame->N65->Caption(), u8"商品叠加      CTRL+O"_gbk);
    EXPECT_EQ(frame->A1->Caption(), u8"套利分析      CTRL+A"_gbk);
    EXPECT_EQ(frame->N81->Caption(), u8"指标管理      CTRL+F"_gbk);
    EXPECT_EQ(frame->MenuItem128->Caption(), u8"画线工具      ALT+F12"_gbk);

    // The K-line view's own menus name the same keys.
    RegisterKLineView();
    TMultiViewMain* page = frame->Page();
    VIEW_ATTR_15 attr;
    MakeDefaultViewAttr(VIEW_KLINE, &attr);
    auto* kline = dynamic_cast<TTechForm*>(page->SplitPane(page->Panes.GetAt(0)->Node, &attr, 0.5f, 1));
    ASSERT_NE(kline, nullptr);
    const struct {
        TMenuItem* item;
        const char8_t* caption;
    } rows[] = {
        {kline->N29, u8"商品叠加      CTRL+O"}, {kline->N20, u8"套利分析      CTRL+A"}, {kline->NLine, u8"画线工具      ALT+F12"},
        {kline->N30, u8"指标管理      CTRL+F"}, {kline->N37, u8"启用          CTRL+R"}, {kline->N27, u8"前复权      CTRL+V"},
        {kline->N28, u8"后复权      CTRL+B"},    {kline->CycleItems[8], u8"日线      6+ENTER"},
        {kline->CycleItems[1], u8"1分钟     1+ENTER"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(r.item->Caption(), GbkLiteral(r.caption)) << reinterpret_cast<const char*>(r.caption);
}

TEST_F(HotkeyDialogTest, NoKeepsTheDialogOpenAndWritesNothing)
{
    answer = IDNO;
    TSetHotkeyDlg dialog(frame.get());
    dialog.XPStringGrid1->SetCells(1, 61, "ctrl+p+q");
    dialog.XPButton1->Click();
    EXPECT_EQ(dialog.ModalResult(), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "“全屏”的快捷键“ctrl+p+q”格式不正确。点击“是”将其设置为“CTRL+P”，点击“否”手工修改。");
    EXPECT_EQ(IniValue(59), "?");
}

TEST_F(HotkeyDialogTest, TheHelpListLinesUpItsKeys)
{
    Thotkeydlg dialog(frame.get());
    dialog.Show();
    Pump();
    ASSERT_GT(dialog.XPMemo1->Lines()->Count(), 30);
    EXPECT_EQ(dialog.XPMemo1->Lines()->Strings(0), u8"系统默认快捷键"_gbk);
    EXPECT_EQ(dialog.XPMemo1->Lines()->Strings(2).substr(0, 18), u8"F1 或 01"_gbk + std::string(18 - u8"F1 或 01"_gbk.size(), ' '));
    EXPECT_FALSE(SaveScreenshot(dialog.Handle(), "hotkey-help-dialog").empty());
}

TEST_F(HotkeyDialogTest, TheHelpListClosesWithOkAndWithEsc)
{
    // The list is not modal: its OK button and Esc close it themselves.
    Thotkeydlg dialog(frame.get());
    dialog.Show();
    Pump();
    dialog.Button1->Click();
    Pump();
    EXPECT_FALSE(dialog.Visible()) << "OK";
    dialog.Show();
    Pump();
    dialog.XPMemo1->SetFocus();
    SendMessage(dialog.XPMemo1->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
    Pump();
    EXPECT_FALSE(dialog.Visible()) << "Esc";
}

}  // namespace
