#include "views/SmartKB.h"

#include "views/ViewServices.h"

#include "controls/XPEdit.h"
#include "support/Screenshot.h"
#include "views/ViewsFixture.h"

#include <string>
#include <vector>

namespace {

class SmartKBTest : public ViewsMarketTest {
protected:
    // "kind:column0" for every row, in order.
    std::vector<std::string> Rows(TSmartKB& kb, const std::string& text)
    {
        kb.Search(text.c_str());
        std::vector<std::string> out;
        for (int r = 0; r < kb.rowCount; ++r)
            out.push_back(std::to_string(kb.rows[r].kind) + ":" + kb.CellText(0, r));
        return out;
    }
};

TEST(PinyinMatchTest, InitialsAndSpecialCharacters)
{
    PinyinLevel2 none;
    PinyinLevel2 level2;
    level2.SetLetter('X' - 'A', (u8"鑫"_gbk + "a" + u8"淼"_gbk).c_str());
    struct Case {
        const char* name;
        const char* text;
        const PinyinLevel2& table;
        bool match;
    } cases[] = {
        {"中国平安", "ZGPA", none, true},
        {"中国平安", "zgpa", none, true},
        {"中国平安", "Z.PA", none, true},
        {"中国平安", "GPA", none, true},
        {"中国平安", "ZGPAX", none, false},
        {"中国平安", "PG", none, false},
        {"Ｚ工科技", "zg", none, true},
        {"鑫科材料", "XK", none, false},
        {"鑫科材料", "XK", level2, true},
        {"沪铜2405", "HT24", none, true},
        {"沪铜2405", "2405", none, false}, // no letter
        {"中国平安", "中", none, false},
        {"", "A", none, false},
        {"中国", "", none, false},
        {"啊", "A", none, true},   // first of A
        {"座", "Z", none, false},  // the end of the table
        {"匝", "Z", none, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchPinyin(Utf8ToGbk(c.name).c_str(), c.text, c.table), c.match) << c.name << " / " << c.text;
    // Pairs are taken from the start: "a" and the first byte of the next
    // character make a pair that is skipped, and the rest is out of step.
    EXPECT_EQ(level2.counts['X' - 'A'], 1);
}

TEST_F(SmartKBTest, ShorthandsExactMatchesAndOrder)
{
    TSmartKB kb(nullptr);
    const std::string srAlt = std::string("SR") + yearDigit + "505";
    struct Case {
        std::string text;
        std::vector<std::string> firstRows;
    } cases[] = {
        // 600600 and 000600 by shorthand, then 600... by prefix (600600 again).
        {"600", {"1:600600", "1:000600", "1:600000", "1:600036", "1:600600", "1:600601", "1:600602"}},
        {"ZGPA", {"1:601318"}},
        {"Z.PA", {"1:601318"}},
        {"zgk", {"1:600601"}},
        {"xk", {"1:600602"}},
        {"SR505", {"1:SR505"}},
        // cu2405 exact in two futures markets: the later scanned first.
        {"cu2405", {"1:cu2405", "1:cu2405"}},
        {"MA", {"2:MACD", "2:MA"}},
        {"61", {"0:61"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> rows = Rows(kb, c.text);
        ASSERT_GE(rows.size(), c.firstRows.size()) << c.text;
        EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + c.firstRows.size()), c.firstRows) << c.text;
    }
    // Both futures markets hold cu2405: the one scanned later stands first.
    kb.Search("cu2405");
    EXPECT_EQ(kb.instruments[0].market, fixture::kFinancial);
    EXPECT_EQ(kb.instruments[1].market, fixture::kFutures);
    // The alternate only reaches trade codes.
    kb.Search(srAlt.c_str());
    EXPECT_EQ(kb.instrumentCount, 1);
}

TEST_F(SmartKBTest, PointListsEveryPageAndEmptyTextNothing)
{
    TSmartKB kb(nullptr);
    EXPECT_EQ(Rows(kb, "."), (std::vector<std::string>{"3:.0", "3:.1"}));
    EXPECT_EQ(kb.CellText(1, 1), u8"页面:股票"_gbk);
    EXPECT_FALSE(kb.Search(""));
    EXPECT_EQ(kb.rowCount, 0);
    EXPECT_FALSE(kb.Search("QQQQ"));
}

TEST_F(SmartKBTest, EnterTakesTheSelectedRowAndEscCancels)
{
    TSmartKB kb(nullptr);
    struct Case {
        std::string text;
        int down;
        uint16_t action;
        uint16_t kind;
    } cases[] = {
        {"600", 0, SKB_SHOW, SKB_INSTRUMENT}, {"MACD", 0, SKB_SHOW, SKB_INDICATOR},
        {".1", 0, SKB_OPEN_PAGE, SKB_PAGE},   {"61", 1, SKB_RUN_COMMAND, SKB_COMMAND},
    };
    for (const Case& c : cases) {
        kb.accepted = 0;
        kb.result = _op_rlt_{};
        kb.Edit1->SetText(c.text);
        for (int i = 0; i < c.down; ++i) {
            WORD down = VK_DOWN;
            kb.Edit1->OnKeyDown(kb.Edit1, down, TShiftState());
        }
        WORD enter = VK_RETURN;
        kb.Edit1->OnKeyDown(kb.Edit1, enter, TShiftState());
        EXPECT_EQ(kb.accepted, 1) << c.text;
        EXPECT_EQ(kb.result.action, c.action) << c.text;
        EXPECT_EQ(kb.result.rowKind, c.kind) << c.text;
        EXPECT_EQ(kb.Edit1->Text(), "");
    }
    EXPECT_STREQ(kb.result.view.Graphs[0], "");
    kb.Edit1->SetText("600");
    WORD enter = VK_RETURN;
    kb.Edit1->OnKeyDown(kb.Edit1, enter, TShiftState());
    EXPECT_EQ(kb.result.view.Instrument, Code(fixture::kStocks, "600600"));

    // Nothing found: Enter only clears the edit.
    kb.accepted = 0;
    kb.Edit1->SetText("QQQQ");
    EXPECT_FALSE(kb.DrawGrid1->Enabled());
    EXPECT_EQ(kb.DrawGrid1->RowCount(), 1);
    EXPECT_EQ(kb.CellText(0, 0), "    ");
    enter = VK_RETURN;
    kb.Edit1->OnKeyDown(kb.Edit1, enter, TShiftState());
    EXPECT_EQ(kb.accepted, 0);
    EXPECT_EQ(kb.Edit1->Text(), "");
}

TEST_F(SmartKBTest, TypedCharactersAddToTheCodeWhateverTheListShows)
{
    // "6" lists commands, "6Q" nothing (the edit takes the focus back), and
    // every further character still adds to the code instead of replacing it.
    TSmartKB kb(nullptr);
    kb.Show();
    kb.Edit1->SetText("6");
    kb.Edit1->SetFocus();
    for (char c : std::string("Q00"))
        SendMessage(kb.Edit1->Handle(), WM_CHAR, static_cast<unsigned char>(c), 1);
    EXPECT_EQ(kb.Edit1->Text(), "6Q00");
    kb.Hide();
}

TEST_F(SmartKBTest, ShownModallyFromTheFrameAndSaved)
{
    TestWindow frame;
    frame.Create(WS_POPUP | WS_VISIBLE, 50, 40, 600, 400);
    CreateSmartKB(nullptr);
    // Answer the box once it shows: picture, then Down, Enter.
    TTimer timer(nullptr);
    timer.SetInterval(50);
    std::string shot;
    timer.OnTimer = [&](TObject*) {
        if (!SmartKB->Visible())
            return;
        timer.SetEnabled(false);
        SmartKB->Edit1->SetText("6");
        GuiTest::DrawPending(SmartKB->Handle());
        shot = SaveScreenshot(SmartKB->Handle(), "views_smartkb");
        WORD enter = VK_RETURN;
        SmartKB->Edit1->OnKeyDown(SmartKB->Edit1, enter, TShiftState());
    };
    timer.SetEnabled(true);
    _op_rlt_ result;
    EXPECT_TRUE(ShowSmartKB(frame.hwnd, '6', 0x1001, result));
    EXPECT_EQ(result.view.ViewKind, 0x1001);
    EXPECT_EQ(result.action, SKB_RUN_COMMAND);
    EXPECT_FALSE(shot.empty());
    EXPECT_EQ(SmartKB->Left() + SmartKB->Width(), 50 + 600 - 3);
    EXPECT_EQ(SmartKB->Top() + SmartKB->Height(), 40 + 400 - 19);
    DeleteSmartKB();
}

// A maximised frame may reach past the screen's edges: the wizard at its
// corner would hang off, so it is kept whole on the screen.
TEST_F(SmartKBTest, PlacedWhollyOnTheScreenWhenTheFramePassesItsEdges)
{
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    TestWindow frame;
    frame.Create(WS_POPUP | WS_VISIBLE, sw / 2, sh / 2, sw, sh);
    TSmartKB kb(nullptr);
    kb.PlaceInFrame(frame.hwnd);
    EXPECT_EQ(kb.Left() + kb.Width(), sw);
    EXPECT_EQ(kb.Top() + kb.Height(), sh);
    EXPECT_GE(kb.Left(), 0);
    EXPECT_GE(kb.Top(), 0);
}

// The wizard opens on the first key; the keys typed after it, once the box
// has the focus, follow that key instead of replacing it.
TEST_F(SmartKBTest, TheKeysTypedAfterTheFirstFollowIt)
{
    TestWindow frame;
    frame.Create(WS_POPUP | WS_VISIBLE, 100, 100, 800, 600);
    CreateSmartKB(nullptr);
    TTimer timer(nullptr);
    timer.SetInterval(50);
    std::string typed;
    timer.OnTimer = [&](TObject*) {
        if (!SmartKB->Visible())
            return;
        timer.SetEnabled(false);
        GuiTest::PumpUntil([] { return SmartKB->Edit1->Focused(); }, 5000);
        for (char c : std::string("u2603"))
            SendMessage(SmartKB->Edit1->Handle(), WM_CHAR, static_cast<WPARAM>(c), 0);
        typed = SmartKB->Edit1->Text();
        WORD escape = VK_ESCAPE;
        SmartKB->Edit1->OnKeyDown(SmartKB->Edit1, escape, TShiftState());
    };
    timer.SetEnabled(true);
    _op_rlt_ result;
    ShowSmartKB(frame.hwnd, 'c', 0x2001, result);
    EXPECT_EQ(typed, "cu2603");
    DeleteSmartKB();
}

} // namespace
