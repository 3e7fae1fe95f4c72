// List boxes, check list boxes, combo boxes and scroll bars.
#include "support/GdiCanvas.h"
#include "support/GuiTest.h"
#include "support/ShownImage.h"

#include "platform/Text.h"
#include "platform/Vcl.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

using VclLists = GuiTest;

// Tests list boxes, check lists, combo boxes and scroll bars by sending input messages to their
// windows or calling their methods, then reading back indexes, callbacks and pixels. Click
// positions are worked out from rows of 16, and a vertical scroll bar takes 16 from the width.
// Handlers are hooked up after the set-up whose events should not count. Where painting or a
// drop-down may lag behind, the tests pump messages until the expected state shows up.
void Press(HWND h, int x, int y, WPARAM keys = 0)
{
    SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON | keys, MAKELPARAM(x, y));
    SendMessage(h, WM_LBUTTONUP, keys, MAKELPARAM(x, y));
}

// A list of the given number of items on a shown form, with 4 pixels of a seventh row left at the
// bottom. Item i carries the number 100 + i in its object pointer, so that pointer must be cast
// back to an integer and not followed.
struct ListFixture {
    TForm form{nullptr};
    TListBox* list;
    explicit ListFixture(int count)
    {
        list = new TListBox(&form);
        list->SetParent(&form);
        list->SetBounds(0, 0, 120, 100);  // 6 whole rows of 16
        for (int i = 0; i < count; ++i)
            list->Items()->AddObject("item" + std::to_string(i), reinterpret_cast<TObject*>(static_cast<intptr_t>(100 + i)));
        form.Show();
    }
};

TEST_F(VclLists, ListBoxSelectsByClickKeysAndKeepsItemData)
{
    ListFixture f(20);
    TListBox* list = f.list;
    int clicks = 0;
    list->OnClick = [&](TObject*) { ++clicks; };
    EXPECT_EQ(list->VisibleRowCount(), 6);
    Press(list->Handle(), 10, 16 * 2 + 3);
    EXPECT_EQ(list->ItemIndex(), 2);
    EXPECT_EQ(reinterpret_cast<intptr_t>(list->Items()->Objects(list->ItemIndex())), 102);
    EXPECT_EQ(clicks, 1);
    // Moving past the last visible row scrolls it into view.
    SendMessage(list->Handle(), WM_KEYDOWN, VK_NEXT, 0);
    // Page Down moves by the six whole rows, from 2 to 8, and Down goes on to 9. With 9 as the
    // last whole row, the top is 9 - 5 = 4.
    SendMessage(list->Handle(), WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(list->ItemIndex(), 9);
    EXPECT_EQ(list->TopIndex(), 4);
    SendMessage(list->Handle(), WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(list->TopIndex(), 14);
    EXPECT_EQ(list->ItemAtPos(POINT{5, 5}), 14);
    // y = 99 falls in the seventh row, which would be item 20; there is none, so the selection
    // must stay on 19.
    Press(list->Handle(), 10, 99);  // the partial row after the last item
    EXPECT_EQ(list->ItemIndex(), 19);
    // A single-selection list has no count of selected items and answers -1.
    EXPECT_EQ(list->SelCount(), -1);
}

TEST_F(VclLists, MultiSelectWithControlAndShift)
{
    ListFixture f(10);
    TListBox* list = f.list;
    list->SetMultiSelect(true);
    Press(list->Handle(), 10, 1 * 16 + 2);
    // Shift selects from the item clicked before, so 1 to 4 makes four items.
    Press(list->Handle(), 10, 4 * 16 + 2, MK_SHIFT);
    EXPECT_EQ(list->SelCount(), 4);
    Press(list->Handle(), 10, 2 * 16 + 2, MK_CONTROL);
    EXPECT_EQ(list->SelCount(), 3);
    EXPECT_FALSE(list->Selected(2));
    EXPECT_TRUE(list->Selected(4));
    // A click without modifiers drops the earlier selection.
    Press(list->Handle(), 10, 0 * 16 + 2);
    EXPECT_EQ(list->SelCount(), 1);
}

TEST_F(VclLists, OwnerDrawnListGetsEachVisibleRowAndItsState)
{
    ListFixture f(10);
    TListBox* list = f.list;
    list->Style = lbOwnerDrawFixed;
    list->SetItemHeight(20);
    // With the top set to 3, item 4 is already in view, so selecting it does not scroll and it is
    // drawn as the second row.
    list->SetTopIndex(3);
    list->SetItemIndex(4);
    struct Call {
        int index;
        RECT rect;
        bool selected;
    };
    std::vector<Call> calls;
    list->OnDrawItem = [&](TWinControl* control, int index, RECT r, TOwnerDrawState state) {
        EXPECT_EQ(control, list);
        calls.push_back({index, r, state.Contains(odSelected)});
        TCanvas* c = static_cast<TListBox*>(control)->Canvas();
        // No colour is set here: the brush must already suit the row's state when the handler is
        // called, which the highlight pixel below confirms for item 4.
        c->FillRect(r);
    };
    list->Repaint();
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(calls[0].index, 3);
    EXPECT_EQ(calls[1].index, 4);
    EXPECT_TRUE(calls[1].selected);
    EXPECT_FALSE(calls[0].selected);
    // Ten items of 20 do not fit in 100: the scroll bar takes its width.
    EXPECT_EQ(calls[1].rect, (RECT{0, 20, 104, 40}));
    HDC dc = GetDC(list->Handle());
    EXPECT_EQ(GetPixel(dc, 10, 30), ColorToRGB(clHighlight));
    ReleaseDC(list->Handle(), dc);
}

TEST_F(VclLists, CheckListBoxTogglesOnlyOnTheBox)
{
    TForm form(nullptr);
    auto* list = new TCheckListBox(&form);
    list->SetParent(&form);
    list->Items()->SetCommaText("a,b,c");
    form.Show();
    int checks = 0;
    list->OnClickCheck = [&](TObject*) { ++checks; };
    Press(list->Handle(), 5, 16 + 5);
    EXPECT_TRUE(list->Checked(1));
    // Had the text toggled too, item 1 would now be unchecked and the handler would have run
    // twice.
    Press(list->Handle(), 60, 16 + 5);  // on the text: selects only
    EXPECT_TRUE(list->Checked(1));
    EXPECT_EQ(list->ItemIndex(), 1);
    EXPECT_EQ(checks, 1);
}

TEST_F(VclLists, ColumnsFillTopToBottomAndScrollByWholeColumns)
{
    ListFixture f(20);
    TListBox* list = f.list;
    // Four rows of 16 would fit, but 20 items need the bar under the columns: three rows.
    list->SetBounds(0, 0, 120, 64);
    // The bar takes 16 of the 64, which leaves three rows, and each column is 120 / 3 = 40 wide.
    // Item 4 is therefore the second row of the second column.
    list->SetColumns(3);
    EXPECT_EQ(list->VisibleRowCount(), 3);
    EXPECT_EQ(list->ItemRect(4), (RECT{40, 16, 80, 32}));
    EXPECT_EQ(list->ItemAtPos(POINT{45, 20}), 4);
    EXPECT_EQ(list->ItemAtPos(POINT{45, 52}), -1);  // on the bar
    Press(list->Handle(), 85, 2 * 16 + 3);
    EXPECT_EQ(list->ItemIndex(), 8);
    // Right and Left move between columns; the list scrolls one column at a time.
    SendMessage(list->Handle(), WM_KEYDOWN, VK_RIGHT, 0);
    // Right adds one column of three items, 8 to 11. Item 11 is in the fourth column, so the first
    // column scrolls out and the top becomes 3.
    EXPECT_EQ(list->ItemIndex(), 11);
    EXPECT_EQ(list->TopIndex(), 3);
    SendMessage(list->Handle(), WM_KEYDOWN, VK_LEFT, 0);
    EXPECT_EQ(list->ItemIndex(), 8);
    // Item 8 is still in view, so going back does not scroll.
    EXPECT_EQ(list->TopIndex(), 3);
    SendMessage(list->Handle(), WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(list->ItemIndex(), 19);
    // The last three of the seven columns start with the fifth, whose first item is 4 * 3 = 12.
    EXPECT_EQ(list->TopIndex(), 12);  // seven columns, the last three shown
    EXPECT_EQ(list->ItemAtPos(POINT{85, 2}), 18);
    EXPECT_EQ(list->ItemAtPos(POINT{85, 20}), 19);
    EXPECT_EQ(list->ItemAtPos(POINT{85, 35}), -1);  // past the last item
    list->SetTopIndex(5);
    EXPECT_EQ(list->TopIndex(), 3);  // always a column's first item
    // One notch up goes back a single column, from 3 to 0.
    SendMessage(list->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
    EXPECT_EQ(list->TopIndex(), 0);

    // A check list ticks the box of an item in any column.
    auto* checks = new TCheckListBox(&f.form);
    checks->SetParent(&f.form);
    checks->SetBounds(0, 70, 200, 40);
    checks->Items()->SetCommaText("a,b,c,d");
    checks->SetColumns(2);
    // Two columns of 100 with two rows each hold the four items without a bar, so this hits the
    // box in the second row of the second column: 2 + 1 = 3.
    Press(checks->Handle(), 100 + 5, 16 + 5);
    EXPECT_TRUE(checks->Checked(3));
    Press(checks->Handle(), 100 + 60, 5);  // on the text: selects only
    EXPECT_FALSE(checks->Checked(2));
    EXPECT_EQ(checks->ItemIndex(), 2);
}

TEST_F(VclLists, ComboBoxFollowsItemsTextAndKeys)
{
    TForm form(nullptr);
    auto* combo = new TComboBox(&form);
    combo->SetParent(&form);
    combo->SetStyle(csDropDownList);
    combo->Items()->Add(u8"上海"_gbk);
    combo->Items()->Add(u8"大连"_gbk);
    combo->Items()->Add(u8"郑州"_gbk);
    form.Show();
    std::vector<int> selects;
    combo->OnSelect = [&](TObject*) { selects.push_back(combo->ItemIndex()); };
    combo->SetText(u8"大连"_gbk);
    EXPECT_EQ(combo->ItemIndex(), 1);
    combo->SetText("nowhere");  // a list style takes only its own items
    EXPECT_EQ(combo->ItemIndex(), -1);
    EXPECT_EQ(combo->Text(), "");
    // Setting the index or the text from code must not report a selection; the key press below
    // accounts for the one entry in selects.
    combo->SetItemIndex(0);
    SendMessage(combo->Handle(), WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(combo->Text(), u8"大连"_gbk);
    EXPECT_EQ(selects, std::vector<int>{1});

    int drops = 0;
    combo->OnDropDown = [&](TObject*) { ++drops; };
    combo->SetDroppedDown(true);
    EXPECT_TRUE(combo->DroppedDown());
    // The open list is given its posted messages before it is closed, and the count is checked
    // after both rounds, so a repeated notification would show.
    PumpPosted();
    combo->SetDroppedDown(false);
    PumpPosted();
    EXPECT_EQ(drops, 1);
}

// The shown combo holds the items whichever way they changed: after each
// change, every item looks as it does in a combo filled afresh.
TEST_F(VclLists, ComboBoxShowsItsItemsAfterEveryKindOfChange)
{
    TForm form(nullptr);
    auto* combo = new TComboBox(&form);
    combo->SetParent(&form);
    combo->SetStyle(csDropDownList);
    form.Show();
    // Selects the item so that the closed combo shows it, then returns the saved window image as
    // raw bytes for an exact comparison. The item stays selected, so the next change is made on a
    // combo that has a selection.
    auto image = [](TComboBox* c, int index) {
        c->SetItemIndex(index);
        const std::string file = OwnFileName("combo.bmp");
        EXPECT_TRUE(SaveWindowImage(c->Handle(), file.c_str()));
        std::ifstream in(file, std::ios::binary);
        std::string bytes(std::istreambuf_iterator<char>(in), {});
        std::remove(file.c_str());
        return bytes;
    };
    TStrings* items = combo->Items();
    // The changes build on one another, so their order matters. After the insert the list is
    // cu2601, ni2604, al2602, zn2603; set and delete leave sn2605, ni2604, zn2603; the move puts
    // sn2605 last. The batch and the clear then start again from nothing.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"adds", [&] { for (const char* s : {"cu2601", "al2602", "zn2603"}) items->Add(s); }},
        {"insert", [&] { items->Insert(1, "ni2604"); }},
        {"set", [&] { items->SetStrings(0, "sn2605"); }},
        {"delete", [&] { items->Delete(2); }},
        {"move", [&] { items->Move(0, 2); }},
        {"batch", [&] {
             items->BeginUpdate();
             items->Clear();
             for (const char* s : {"IF2601", "IC2601", "IH2601", "IM2601"})
                 items->Add(s);
             items->EndUpdate();
         }},
        {"clear", [&] { items->Clear(); items->Add("T2603"); }},
    };
    for (const auto& [name, change] : changes) {
        change();
        TForm freshForm(nullptr);
        auto* fresh = new TComboBox(&freshForm);
        fresh->SetParent(&freshForm);
        fresh->SetStyle(csDropDownList);
        // Filled before its form is shown, unlike the combo under test, whose items change while
        // it is already on screen.
        fresh->Items()->Assign(items);
        freshForm.Show();
        for (int i = 0; i < items->Count(); ++i)
            EXPECT_EQ(image(combo, i), image(fresh, i)) << name << " item " << i;
    }
}

// The list paints nothing under its shown scroll bar; where the bar goes away
// from, the list's own rows must show again.
TEST_F(VclLists, TheListShowsWhereItsScrollBarWas)
{
    // The bar starts out at x = 104 to 120. Emptying or widening the list uncovers that strip as
    // list area; narrowing it to 90 leaves the strip outside the list, and lowering it keeps the
    // bar in the same place.
    const struct {
        const char* name;
        std::function<void(TListBox*)> change;
        bool listWhereBarWas;  // the list's white now shows where the bar stood
    } cases[] = {
        {"bar hidden: items removed", [](TListBox* l) { l->Items()->Clear(); }, true},
        {"bar moved: list made wider", [](TListBox* l) { l->SetBounds(0, 0, 160, 100); }, true},
        {"bar moved: list made narrower", [](TListBox* l) { l->SetBounds(0, 0, 90, 100); }, false},
        {"bar shorter: list made lower", [](TListBox* l) { l->SetBounds(0, 0, 120, 60); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ListFixture f(40);
        // Qt brings paints to the screen in its own time: stale pixels never go.
        std::string first;
        // The screen has to settle before the change, or differences left from the first painting
        // would be blamed on it.
        ASSERT_TRUE(PumpUntil([&] { return ShownDifferences(f.form.Handle(), &first) == 0; })) << "first at " << first;
        c.change(f.list);
        PumpPosted();
        EXPECT_TRUE(PumpUntil([&] { return ShownDifferences(f.form.Handle(), &first) == 0; })) << "first at " << first;
        // The sample is 2 by 10 pixels inside the old bar strip, so 20 means that the whole of it
        // is white.
        if (c.listWhereBarWas)
            EXPECT_EQ(CountShownNear(&f.form, RECT{108, 40, 110, 50}, RGB(255, 255, 255)), 20);
    }
}

TEST_F(VclLists, ScrollBarReportsScrollCodesAndClamps)
{
    TForm form(nullptr);
    auto* bar = new TScrollBar(&form);
    bar->SetParent(&form);
    bar->SetKind(sbVertical);
    bar->SetParams(5, 0, 10);
    bar->LargeChange = 4;
    form.Show();
    std::vector<TScrollCode> codes;
    bar->OnScroll = [&](TObject*, TScrollCode code, int& pos) {
        codes.push_back(code);
        // The position is passed by reference and may be overruled: a page of 4 from 6 would end
        // at 10, but the bar must stop at 7.
        if (code == scPageDown)
            pos = 7;  // a handler may say where it stops
    };
    int changes = 0;
    bar->OnChange = [&](TObject*) { ++changes; };
    SendMessage(bar->Handle(), WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(bar->Position(), 6);
    bar->Scroll(scPageDown);
    EXPECT_EQ(bar->Position(), 7);
    bar->Scroll(scBottom);
    // Already at the maximum, so the code is still reported but the position does not change. That
    // is why four codes go with three changes: to 6, 7 and 10.
    bar->Scroll(scLineDown);
    EXPECT_EQ(bar->Position(), 10);
    EXPECT_EQ(codes, (std::vector<TScrollCode>{scLineDown, scPageDown, scBottom, scLineDown}));
    EXPECT_EQ(changes, 3);
    // A position beyond the new range is pulled back to its maximum.
    bar->SetParams(50, 0, 20);
    EXPECT_EQ(bar->Position(), 20);
}

}  // namespace

namespace {

TEST_F(VclLists, OwnerDrawnComboDrawsEachItemOfItsOpenList)
{
    TForm form(nullptr);
    auto* combo = new TComboBox(&form);
    combo->SetParent(&form);
    combo->SetStyle(csOwnerDrawFixed);
    combo->ItemHeight = 18;
    for (const char* s : {"红", "绿", "蓝"})
        combo->Items()->AddObject(Utf8ToGbk(s), reinterpret_cast<TObject*>(static_cast<intptr_t>(RGB(1, 2, 3))));
    form.Show();
    std::vector<int> drawn;
    // The handler may run more than once for the same item, so the test asks for at least three
    // calls, not exactly three.
    combo->OnDrawItem = [&](TWinControl* control, int index, RECT r, TOwnerDrawState) {
        drawn.push_back(index);
        EXPECT_EQ(r.bottom - r.top, 18);
        auto* box = static_cast<TComboBox*>(control);
        box->Canvas()->TextOut(r.left + 2, r.top + 2, box->Items()->Strings(index));
    };
    combo->SetDroppedDown(true);
    // The rows are drawn while messages are being handled, so the list must stay open until three
    // calls have come in or the limit runs out.
    PumpUntil([&] { return drawn.size() >= 3; }, 30000);
    combo->SetDroppedDown(false);
    EXPECT_GE(drawn.size(), 3u);
    EXPECT_EQ(reinterpret_cast<intptr_t>(combo->Items()->Objects(2)), static_cast<intptr_t>(RGB(1, 2, 3)));
}

}  // namespace
