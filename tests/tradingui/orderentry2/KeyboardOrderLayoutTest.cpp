// The keyboard layout against the broker: each of the six buttons sends its
// side and offset, a held key sends once, a refused order keeps the fields,
// a contract that is not tradable is told only on a real exit.
#include "tradingui/orderentry2/OrderLayoutsFixture.h"

#include "support/Screenshot.h"
#include "support/ShownImage.h"
#include "trading/records/OrderStatus.h"
#include "controls/XPListView.h"
#include "controls/XPTabControl.h"
#include "controls/XPTreeView.h"
#include "trading/library/TradeDll.h"
#include "tradingui/FrameTradePanel.h"
#include "tradingui/lists/TTradeLists.h"

#include <algorithm>
#include <cstring>

namespace {

class KeyboardLayout : public OrderLayoutsTest {
protected:
    void StartKeyboard()
    {
        ASSERT_NO_FATAL_FAILURE(Start("0"));
        keys = layouts->keyboard.get();
        ASSERT_EQ(entry->Mode(), 1);
        keys->ComboBox1->SetText("IF2612");
        keys->ComboBox1Exit(false);
        ASSERT_EQ(entry->OrderInstrument, contract->Stock);
        keys->XPEdit1->SetText("2");
        keys->XPEdit2->SetText("3900.2");
        boxes.clear();
    }

    KeyboardOrderLayout* keys = nullptr;
};

TEST_F(KeyboardLayout, EachOrderButtonSendsItsSideAndOffsetOnce)
{
    ASSERT_NO_FATAL_FAILURE(StartKeyboard());
    // Close today goes as close where the exchange does not tell them apart.
    const char today = NeedsCloseToday(contract->ExchangeId) ? '3' : '1';
    const struct {
        const char* button;
        char direction, offset;
    } cases[] = {
        {"XPButton32", '0', '0'}, {"XPButton2", '1', today}, {"XPButton35", '1', '1'},
        {"XPButton33", '1', '0'}, {"XPButton34", '0', today}, {"XPButton37", '0', '1'},
    };
    for (const auto& c : cases)
        panel->FrameAccess()->Run("XPButton32Click", c.button);
    const std::vector<std::string> orders = Inserts(6);
    ASSERT_EQ(orders.size(), 6u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(orders[i], std::string("IF2612|") + cases[i].direction + "|" + cases[i].offset + "|1|3900.200|2")
            << cases[i].button;
    // Each was confirmed first (the broker's answers may add boxes of their own).
    ASSERT_GE(boxes.size(), 6u);
    EXPECT_EQ(boxes[0].rfind("IF2612 买入", 0), 0u) << boxes[0];

    GuiTest::DrawPending(keys->Panel12->Handle());
    SaveScreenshot(keys->Panel12->Handle(), "order-keyboard");
}

// Each button of the key row draws its key in black before its caption, as
// the order buttons do: 全部撤单 0, 查可开 ., 条件单 8.
TEST_F(KeyboardLayout, EveryKeyRowButtonDrawsItsKey)
{
    ASSERT_NO_FATAL_FAILURE(StartKeyboard());
    GuiTest::DrawPending(keys->Panel12->Handle());
    for (TXPButton* b : {keys->XPButton38, keys->XPButton39, keys->XPButton58}) {
        b->Invalidate();
        GuiTest::DrawPending(b->Handle());
        // The key stands in the first 12 pixels, where a centred caption never reaches.
        const RECT key{2, 2, 12, b->Height() - 2};
        EXPECT_GT(CountShownNear(b, key, RGB(0, 0, 0)), 3) << GbkToUtf8(b->Caption());
    }
    SaveScreenshot(keys->Panel12->Handle(), "order-keyboard-key-row");
}

// After the confirmation, answered either way, the button area has the focus
// again (on 查可开), so the next digit is an order key once more.
TEST_F(KeyboardLayout, TheConfirmationGivesTheFocusBackToTheButtonArea)
{
    ASSERT_NO_FATAL_FAILURE(StartKeyboard());
    for (int answer : {IDNO, IDYES}) {
        boxAnswer = answer;
        keys->XPButton32->SetFocus();
        panel->FrameAccess()->Run("XPButton32Click", "XPButton32");
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes[0].rfind("IF2612 买入", 0), 0u) << boxes[0];
        EXPECT_TRUE(keys->XPButton39->Focused()) << answer;
        boxes.clear();
    }
}

TEST_F(KeyboardLayout, AHeldDigitOnTheButtonsPressesNothingAgain)
{
    ASSERT_NO_FATAL_FAILURE(StartKeyboard());
    keys->XPButton32->SetFocus();
    ASSERT_TRUE(keys->XPButton32->Focused());
    EXPECT_TRUE(keys->ButtonAreaLit());
    for (WORD key : {WORD('1'), WORD(VK_NUMPAD4), WORD('0'), WORD(VK_DECIMAL), WORD(VK_RETURN)})
        EXPECT_TRUE(entry->LayoutKey(key, true)) << key; // swallowed, nothing pressed
    EXPECT_FALSE(entry->LayoutKey('1', false));          // a fresh press goes on to the routing
    EXPECT_TRUE(Inserts(0).empty());
    EXPECT_TRUE(boxes.empty());
    // Outside the button area a held digit types as usual.
    keys->XPEdit1->SetFocus();
    EXPECT_FALSE(entry->LayoutKey('1', true));
    EXPECT_FALSE(keys->ButtonAreaLit());
}

TEST_F(KeyboardLayout, ARefusedOrderKeepsWhatWasTyped)
{
    ASSERT_NO_FATAL_FAILURE(StartKeyboard());
    keys->XPEdit2->SetText("3900.25");
    EXPECT_FALSE(keys->XPButton32Click(keys->XPButton33));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("下单价格应为", 0), 0u) << boxes[0];
    EXPECT_EQ(keys->XPEdit2->Text(), "3900.25");
    EXPECT_EQ(keys->XPEdit1->Text(), "2");
    EXPECT_TRUE(Inserts(0).empty());
}

TEST_F(KeyboardLayout, ThePriceSpinStepsFromTheQuoteAndNotAtTheMarketPrice)
{
    ASSERT_NO_FATAL_FAILURE(StartKeyboard());
    keys->XPEdit2->SetText(u8"对手价"_gbk);
    keys->XPUpDown3ChangingEx(1);
    EXPECT_EQ(keys->XPEdit2->Text(), "3900.40"); // up lands on ask 1
    keys->XPUpDown3ChangingEx(1);
    EXPECT_EQ(keys->XPEdit2->Text(), "3900.60"); // a tick of 0.2 on
    keys->XPEdit2->SetText(u8"对手价"_gbk);
    keys->XPUpDown3ChangingEx(-1);
    EXPECT_EQ(keys->XPEdit2->Text(), "3900.00"); // down lands on bid 1

    keys->ComboBox5->SetItemIndex(1);
    entry->ComboBox5Change();
    EXPECT_FALSE(keys->XPEdit2->Enabled());
    const std::string before = keys->XPEdit2->Text();
    keys->XPUpDown3ChangingEx(1);
    EXPECT_EQ(keys->XPEdit2->Text(), before);
}

// After a box of 查可开 the keys go back to the pane: to 查可开 after a
// held-back or refused query, to the price when there was none. With the
// pane folded away the navigation takes them, and the price waits for the
// pane's next click.
TEST_F(KeyboardLayout, TheMaxVolumeQuerysBoxGivesTheFocusToThePaneOrTheNavigation)
{
    ASSERT_NO_FATAL_FAILURE(StartKeyboard());
    enum Why { HeldBack, NoPrice, Refused };
    const auto library = TradeDll.QueryMaxOrderVolume;
    auto ask = [&](Why why) {
        boxes.clear();
        entry->LastMaxVolumeQueryTick = why == HeldBack ? std::max(GetTickCount() - 100, 1u) : 0; // asked just now
        entry->LastMaxVolumeQueryCode = "IF2612";
        if (why == NoPrice) {
            SetQuote(0, 0, 0);
            keys->XPEdit2->SetText(u8"对手价"_gbk);
        } else {
            keys->XPEdit2->SetText("3900.2");
        }
        if (why == Refused)
            TradeDll.QueryMaxOrderVolume = [](const char*, const char*, double, char, char, char) { return 7; };
        keys->XPButton39->Click();
        TradeDll.QueryMaxOrderVolume = library;
        SetQuote(3900.0, 3900.4, 3900.2);
        ASSERT_EQ(boxes.size(), 1u) << why;
    };
    const char* const texts[] = {"为减轻对交易服务器的压力，两次查询之间应间隔 10 秒。  ", "请填入正确的价格。  ",
                                 "查询可开数量失败(7)。  "};
    const struct {
        Why why;
        bool folded, floating;
        TWinControl* focused;
    } cases[] = {
        {HeldBack, false, false, keys->XPButton39},   {NoPrice, false, false, keys->XPEdit2},
        {Refused, false, false, keys->XPButton39},    {HeldBack, true, false, panel->XPTreeView1},
        {NoPrice, true, false, panel->XPTreeView1},   {Refused, true, false, panel->XPTreeView1},
        {HeldBack, true, true, panel->XPTabControl1},
    };
    for (const auto& c : cases) {
        if (c.floating != !panel->Docked())
            panel->FloatClick(true);
        if (c.folded != panel->Settings().HideTradePanel)
            panel->XPButton48Click();
        if (c.folded)
            panel->tradeLists->XPListView3->SetFocus();
        else
            keys->XPEdit1->SetFocus();
        ASSERT_NO_FATAL_FAILURE(ask(c.why));
        EXPECT_EQ(boxes[0], texts[c.why]);
        EXPECT_TRUE(c.focused->Focused()) << c.why << c.folded << c.floating;
        if (c.why == NoPrice && c.folded) {
            panel->XPButton48Click();
            keys->Panel12->OnClick(keys->Panel12);
            EXPECT_TRUE(keys->XPEdit2->Focused());
            panel->XPButton48Click();
        }
    }
}

// The line under the price tells the query's progress and the volumes in
// full: it keeps the width of the pane's lines however short its caption was.
TEST_F(KeyboardLayout, TheVolumeLineShowsItsMessageWhole)
{
    ASSERT_NO_FATAL_FAILURE(StartKeyboard());
    // As the engine writes the answer of 查可开.
    entry->ShowEngineText(PanelText::MaxVolumeKey, u8"可买开: 17 可卖开: 17"_gbk, kPanelDefaultColor);
    const std::string text = keys->Label9->Caption();
    ASSERT_EQ(GbkToUtf8(text), "可买开: 17 可卖开: 17");
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, keys->Label9->Font()->Handle());
    SIZE size{};
    GetTextExtentPoint32(dc, text.c_str(), int(text.size()), &size);
    SelectObject(dc, old);
    DeleteDC(dc);
    EXPECT_GE(keys->Label9->Width(), size.cx) << GbkToUtf8(text);
}

TEST_F(KeyboardLayout, AContractThatIsNotTradableIsToldOnlyWhenTheTraderLeavesIt)
{
    ASSERT_NO_FATAL_FAILURE(StartKeyboard());
    struct {
        const char* text;
        bool realExit;
        size_t boxesShown;
    } cases[] = {{"XX9999", true, 1}, {"", true, 0}, {"XX9999", false, 0}};
    for (const auto& c : cases) {
        boxes.clear();
        keys->ComboBox1->SetText(c.text);
        keys->ComboBox1Exit(c.realExit);
        EXPECT_FALSE(IsOrderInstrumentValid(entry->OrderInstrument)) << c.text;
        ASSERT_EQ(boxes.size(), c.boxesShown) << c.text;
        if (c.boxesShown)
            EXPECT_EQ(boxes[0], "指定的商品不存在或不可交易。  ");
        EXPECT_EQ(GbkToUtf8(keys->Label9->Caption()), "可 开: ");
    }
    // Leaving the entry for a list tells nothing: the list's row sets the entry.
    keys->ComboBox1->SetText("XX9999");
    boxes.clear();
    panel->tradeLists->XPListView3->SetFocus();
    keys->ComboBox1Exit(true);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(panel->tradeLists->XPListView3->Focused());

    // An empty contract shows the grey placeholder.
    keys->ComboBox1->SetText("");
    keys->XPEdit1->SetFocus();
    GuiTest::DrawPending(keys->Panel12->Handle());
    SaveScreenshot(keys->Panel12->Handle(), "order-keyboard-empty");
    EXPECT_GT(CountShownNear(keys->ComboBox1, RECT{2, 2, 70, 20}, RGB(128, 128, 128)), 10);
    // The shortcut name of a contract is replaced by its code while typing.
    ShortContractName s{};
    std::memcpy(s.Code, "if", 2);
    std::memcpy(s.Name, "IF2612", 6);
    ShortcutContracts.Add(s);
    keys->ComboBox1->SetText("IF");
    EXPECT_EQ(keys->ComboBox1->Text(), "IF2612");
    keys->ComboBox1Exit(true);
    EXPECT_EQ(entry->OrderInstrument, contract->Stock);
}

// A view may hand the instrument in with another group byte: it is still the
// instrument in the entry, and leaving the entry resets nothing typed.
TEST_F(KeyboardLayout, TheSameInstrumentUnderAnotherGroupIsNoSwitch)
{
    ASSERT_NO_FATAL_FAILURE(StartKeyboard());
    STKPTR viewKey = contract->Stock;
    viewKey.group = uint8_t(viewKey.group + 1);
    entry->OrderInstrument = viewKey;
    keys->XPEdit2->SetText("3901.4");
    keys->ComboBox1Exit(false);
    EXPECT_EQ(keys->XPEdit2->Text(), "3901.4");
}

// A price typed while the keyword list is open closes the list.
TEST_F(KeyboardLayout, ATypedPriceClosesTheKeywordList)
{
    ASSERT_NO_FATAL_FAILURE(StartKeyboard());
    keys->XPEdit2->Click();
    ASSERT_TRUE(keys->XPListBox2->Visible());
    keys->XPEdit2->SetText("3899.8");
    EXPECT_FALSE(keys->XPListBox2->Visible());
}

} // namespace

namespace {

TEST_F(KeyboardLayout, AGroupChosenInThePickerListsItsContractsAndTakesNoneYet)
{
    ASSERT_NO_FATAL_FAILURE(StartKeyboard());
    const STKPTR before = entry->OrderInstrument;
    ContractGroups.RemoveAll();
    ContractNameList group{};
    std::memcpy(group.Name, u8"股指"_gbk.data(), 4);
    group.First = group.Last = int32_t(contract - ContractTable);
    ContractGroups.Add(group);

    keys->ComboBox1DropDown();
    ASSERT_EQ(keys->pickerState, 1);
    ASSERT_EQ(keys->ComboBox1->Items()->Count(), 1);
    keys->ComboBox1->SetItemIndex(0); // the group, as the list reports a choice
    keys->ComboBox1Change();
    EXPECT_EQ(keys->pickerState, 2);
    ASSERT_EQ(keys->ComboBox1->Items()->Count(), 1);
    EXPECT_EQ(keys->ComboBox1->Items()->Strings(0), "IF2612");
    EXPECT_EQ(entry->OrderInstrument, before);
    ContractGroups.RemoveAll();
}

} // namespace
