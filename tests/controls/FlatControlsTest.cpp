#include "controls/XPCheckListBox.h"
#include "controls/XPComboBox.h"
#include "controls/XPDateTimePicker.h"
#include "controls/XPEdit.h"
#include "controls/XPListBox.h"
#include "controls/XPListView.h"
#include "controls/XPMemo.h"
#include "controls/XPPriceEdit.h"
#include "controls/XPRichEdit.h"
#include "ControlTest.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "support/Screenshot.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

class FlatControlsTest : public ControlTest {
protected:
    static void Type(TWinControl* c, const std::string& text)
    {
        for (char ch : text)
            SendMessage(c->Handle(), WM_CHAR, static_cast<unsigned char>(ch), 0);
    }
};

TEST_F(FlatControlsTest, PriceEditFilter)
{
    auto* e = Put(new TXPPriceEdit(form.get()), 10, 10, 100, 21);
    e->SetText("12.5");
    struct Case {
        char ch;
        bool passes;
    };
    const Case cases[] = {{'7', true}, {'\b', true}, {'.', false}, {'a', false}, {' ', false},
                          {'\x16', false}, {'\x03', false}, {'\r', false}, {'\x01', false}};
    for (const Case& c : cases) {
        char key = c.ch;
        EXPECT_EQ(e->FilterChar(key), c.passes) << int(c.ch);
    }
    e->SetText("12");
    char dot = '.';
    EXPECT_TRUE(e->FilterChar(dot));
    char minus = '-';
    e->SetSelStart(0);
    e->SetSelLength(0);
    EXPECT_TRUE(e->FilterChar(minus));
    e->SetSelStart(1);
    EXPECT_FALSE(e->FilterChar(minus));
    // Typed characters go through the filter.
    e->SetText("");
    Type(e, "1a2.3.4");
    EXPECT_EQ(e->Text(), "12.34");
}

// Whichever way text arrives, a price field keeps a number: an input
// method's "。" or full-width digit, a paste with a letter or a second point,
// and Ctrl+A (which would select the price for the next digit to replace)
// all stay out.
TEST_F(FlatControlsTest, APriceEditTakesOnlyANumberWhicheverWayItArrives)
{
    auto* e = Put(new TXPPriceEdit(form.get()), 10, 10, 100, 21);
    auto imeChar = [](const std::string& gbk) {
        return gbk.size() == 2 ? WPARAM(uint8_t(gbk[0]) << 8 | uint8_t(gbk[1])) : WPARAM(uint8_t(gbk[0]));
    };
    enum Way { Ime, Paste };
    const struct {
        const char* start;
        Way way;
        std::string input;
        const char* expected;
    } cases[] = {
        {"4520", Ime, u8"。"_gbk, "4520"},     {"4520", Ime, u8"５"_gbk, "4520"},
        {"4520", Ime, ".", "4520."},            {"4520.", Ime, "5", "4520.5"},
        {"", Paste, "4520" + u8"。"_gbk + "5", ""}, {"", Paste, "-4520.5", "-4520.5"},
        {"1.5", Paste, ".5", "1.5"},            {"", Paste, "12a", ""},
        {"7", Paste, "-1", "7"},                {"4520.", Paste, "25", "4520.25"},
    };
    for (const auto& c : cases) {
        e->SetText(c.start);
        e->SetSelStart(int(std::string(c.start).size()));
        if (c.way == Ime) {
            SendMessage(e->Handle(), WM_IME_CHAR, imeChar(c.input), 0);
        } else {
            Clipboard()->SetAsText(c.input);
            SendMessage(e->Handle(), WM_PASTE, 0, 0);
        }
        EXPECT_EQ(e->Text(), c.expected) << c.start << " + " << GbkToUtf8(c.input);
    }

    e->SetText("4520");
    e->SetFocus();
    PumpPosted();
    e->SetSelStart(4);
    keybd_event(VK_CONTROL, 0, 0, 0);
    keybd_event('A', 0, 0, 0);
    keybd_event('A', 0, KEYEVENTF_KEYUP, 0);
    keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP, 0);
    keybd_event('9', 0, 0, 0);
    keybd_event('9', 0, KEYEVENTF_KEYUP, 0);
    PumpPosted();
    EXPECT_EQ(e->Text(), "45209");
}

TEST_F(FlatControlsTest, DateEditTurnsSeparatorsIntoDashes)
{
    auto* p = Put(new TXPDateTimePicker(form.get()), 10, 10, 120, 21);
    ASSERT_NE(p->Edit(), nullptr);
    EXPECT_EQ(p->Edit()->Left(), 2);
    EXPECT_EQ(p->Edit()->Width(), 108);
    Type(p->Edit(), "2024.1/5 x\\3");
    EXPECT_EQ(p->Edit()->Text(), "2024-1-5-3");
    EXPECT_EQ(PixelOf(p, 0, 0), static_cast<COLORREF>(0xB99D7F));
}

TEST_F(FlatControlsTest, FlatBorders)
{
    auto* memo = Put(new TXPMemo(form.get()), 10, 10, 100, 50);
    auto* list = Put(new TXPListBox(form.get()), 120, 10, 100, 50);
    auto* view = Put(new TXPListView(form.get()), 230, 10, 100, 50);
    auto* checks = Put(new TXPCheckListBox(form.get()), 10, 70, 100, 50);
    auto* edit = new TXPEdit(form.get());
    edit->SetColor(static_cast<TColor>(RGB(250, 240, 200)));
    Put(edit, 120, 70, 100, 21);
    for (TWinControl* c : {static_cast<TWinControl*>(memo), static_cast<TWinControl*>(list),
                           static_cast<TWinControl*>(view), static_cast<TWinControl*>(checks),
                           static_cast<TWinControl*>(edit)}) {
        EXPECT_EQ(PixelOf(c, 0, 0), RGB(127, 157, 185));
        EXPECT_EQ(PixelOf(c, 0, c->Height() - 1), RGB(127, 157, 185));
    }
    EXPECT_EQ(PixelOf(edit, 1, 1), RGB(250, 240, 200));  // the inner ring in the edit's colour
    auto* rich = new TXPRichEdit(form.get());
    rich->BorderStyle = bsNone;
    Put(rich, 230, 70, 100, 50);
    EXPECT_NE(PixelOf(rich, 0, 0), RGB(127, 157, 185));
}

TEST_F(FlatControlsTest, ListBoxDrawItem2ReplacesOnDrawItem)
{
    auto* l = new TXPListBox(form.get());
    l->Items()->Add("a");
    l->Items()->Add("b");
    int base = 0, own = 0;
    l->OnDrawItem = [&](TWinControl*, int, RECT, TOwnerDrawState) { ++base; };
    l->OnDrawItem2 = [&](TObject*, HDC dc, int, const RECT&, TOwnerDrawState) { ++own; EXPECT_NE(dc, nullptr); };
    l->Style = lbOwnerDrawFixed;
    Put(l, 10, 10, 100, 60);
    EXPECT_GE(own, 2);
    EXPECT_EQ(base, 0);
    UINT code = 99, pos = 99;
    l->OnVScroll = [&](TObject*, UINT c, UINT p) { code = c; pos = p; };
    SendMessage(l->Handle(), WM_VSCROLL, MAKEWPARAM(4, 7), 0);
    EXPECT_EQ(code, 4u);
    EXPECT_EQ(pos, 7u);
}

// Puts the pointer on a client point of a control, as the user's mouse.
void PointOn(TWinControl* c, int x, int y)
{
    POINT p{x, y};
    ClientToScreen(c->Handle(), &p);
    SetCursorPos(p.x, p.y);
    mouse_event(MOUSEEVENTF_MOVE, 0, 0, 0, 0);
}

void PressOn(TWinControl* c, int x, int y)
{
    PointOn(c, x, y);
    mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
    mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
}

// The scroll events come from the user's own use of the bars, as a window's
// bar sends them: a click on an arrow steps a line and ends; a drag of the
// thumb tracks, sets its position and ends.
TEST_F(FlatControlsTest, ListBoxScrollEventsFollowTheUsersScrolling)
{
    auto* l = new TXPListBox(form.get());
    for (int i = 0; i < 60; ++i)
        l->Items()->Add("item" + std::to_string(i));
    Put(l, 10, 10, 120, 100);
    std::vector<UINT> codes;
    l->OnVScroll = [&](TObject*, UINT code, UINT) { codes.push_back(code); };
    PressOn(l, l->Width() - 8, l->Height() - 5); // the down arrow
    EXPECT_EQ(codes, (std::vector<UINT>{SB_LINEDOWN, SB_ENDSCROLL}));
    EXPECT_EQ(l->TopIndex(), 1); // the base moved before the event

    codes.clear();
    PointOn(l, l->Width() - 8, 24); // on the thumb
    mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
    for (int i = 0; i < 4; ++i)
        mouse_event(MOUSEEVENTF_MOVE, 0, 6, 0, 0);
    mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(codes.front(), UINT(SB_THUMBTRACK));
    EXPECT_EQ(codes[codes.size() - 2], UINT(SB_THUMBPOSITION));
    EXPECT_EQ(codes.back(), UINT(SB_ENDSCROLL));
    EXPECT_GT(l->TopIndex(), 1);

    // A list of columns scrolls sideways, a column at a time.
    l->SetColumns(2);
    Settle();
    std::vector<UINT> sideways;
    l->OnHScroll = [&](TObject*, UINT code, UINT) { sideways.push_back(code); };
    const int rows = l->VisibleRowCount();
    const int before = l->TopIndex();
    PressOn(l, l->Width() - 5, l->Height() - 8); // the right arrow
    EXPECT_EQ(sideways, (std::vector<UINT>{SB_LINEDOWN, SB_ENDSCROLL}));
    EXPECT_EQ(l->TopIndex(), before + rows);
}

TEST_F(FlatControlsTest, ListViewScrollEventsComeFirstAndMayStopTheScrolling)
{
    auto* v = new TXPListView(form.get());
    v->ViewStyle = vsReport;
    v->Columns()->Add()->Caption = "a";
    for (int i = 0; i < 60; ++i)
        v->Items()->Add()->SetCaption("row" + std::to_string(i));
    Put(v, 10, 10, 150, 120);
    std::vector<UINT> codes;
    bool handled = false;
    int topSeen = -1;
    v->OnVScroll = [&](UINT code, UINT, HWND, bool* h) {
        codes.push_back(code);
        if (code == SB_LINEDOWN)
            topSeen = v->Items()->IndexOf(v->TopItem());
        *h = handled;
    };
    PressOn(v, v->Width() - 8, v->Height() - 5);
    EXPECT_EQ(codes, (std::vector<UINT>{SB_LINEDOWN, SB_ENDSCROLL}));
    EXPECT_EQ(topSeen, 0);
    EXPECT_EQ(v->Items()->IndexOf(v->TopItem()), 1);
    handled = true;
    PressOn(v, v->Width() - 8, v->Height() - 5);
    EXPECT_EQ(v->Items()->IndexOf(v->TopItem()), 1);
}

TEST_F(FlatControlsTest, ListViewOffersScrollAndDoubleClick)
{
    auto* v = Put(new TXPListView(form.get()), 10, 10, 200, 100);
    bool handle = true;
    int scrolls = 0;
    v->OnVScroll = [&](UINT, UINT, HWND, bool* handled) { ++scrolls; *handled = handle; };
    SendMessage(v->Handle(), WM_VSCROLL, 1, 0);
    EXPECT_EQ(scrolls, 1);
    int dx = -1, dy = -1;
    v->OnLButtonDblClk = [&](int x, int y) { dx = x; dy = y; };
    Mouse(v, WM_LBUTTONDBLCLK, 30, 40, MK_LBUTTON);
    EXPECT_EQ(dx, 30);
    EXPECT_EQ(dy, 40);
}

}  // namespace

namespace {

class XPComboBoxTest : public ControlTest {};

TEST_F(XPComboBoxTest, DrawnButtonFollowsTheMouse)
{
    auto* c = new TXPComboBox(form.get());
    c->Items()->Add("one");
    c->Items()->Add("two");
    Put(c, 10, 10, 120, 21);
    RECT b = c->ButtonRect();
    int x = b.left + 3, y = b.top + 2;
    EXPECT_EQ(PixelOf(c, 0, 0), RGB(127, 157, 185));
    EXPECT_EQ(PixelOf(c, b.left, 10), RGB(127, 157, 185));
    EXPECT_EQ(PixelOf(c, x, y), RGB(183, 207, 251));
    int a = b.left + ((b.right - b.left - 1) >> 1), m = b.top + ((b.bottom - b.top) >> 1);
    EXPECT_EQ(PixelOf(c, a, m + 3), RGB(77, 97, 133));  // the arrow's tip
    Mouse(c, WM_MOUSEMOVE, x, y);
    EXPECT_EQ(c->ButtonState(), TXPComboBox::cbsHot);
    EXPECT_EQ(PixelOf(c, x, y), RGB(221, 239, 253));
    Mouse(c, WM_MOUSEMOVE, x, y, MK_LBUTTON);
    EXPECT_EQ(PixelOf(c, x, y), RGB(138, 165, 244));
    Mouse(c, WM_LBUTTONUP, 500, y);
    EXPECT_EQ(c->ButtonState(), TXPComboBox::cbsNormal);
    SendMessage(c->Handle(), WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(PixelOf(c, x, y), RGB(183, 207, 251));
}

// A click of the mouse at a client point of a control, as the window system
// delivers it (an open list has the mouse to itself). A click where the last
// one was comes once the double-click time is past: a click of its own.
void ClickAt(TWinControl* c, int x, int y)
{
    static POINT last{-1000, -1000};
    static uint32_t lastTick = 0;
    POINT p{x, y};
    ClientToScreen(c->Handle(), &p);
    if (std::abs(p.x - last.x) + std::abs(p.y - last.y) <= 4)
        GuiTest::PumpUntil([] { return GetTickCount() - lastTick > GetDoubleClickTime() + 5; }, 60000);
    SetCursorPos(p.x, p.y);
    mouse_event(MOUSEEVENTF_MOVE, 0, 0, 0, 0);
    last = p;
    lastTick = GetTickCount();
    mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
    GuiTest::PumpPosted();
    mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
    GuiTest::PumpPosted();
}

// The drawn arrow works as a trader expects of a drop-down: a click opens the
// list and it stays open once the button is up, a click on an item picks it,
// a click on the arrow of the open list closes it for good, and the list's
// flag and events follow whoever opened or closed it.
TEST_F(XPComboBoxTest, TheArrowOpensTheListAndAClickPicksAnItem)
{
    for (TComboBoxStyle style : {csDropDownList, csDropDown}) {
        auto* c = new TXPComboBox(form.get());
        c->SetStyle(style);
        for (const char* item : {"one", "two", "three"})
            c->Items()->Add(item);
        c->SetItemIndex(0);
        int drops = 0, closes = 0, picks = 0;
        c->OnDropDown = [&](TObject*) { ++drops; };
        c->OnCloseUp = [&](TObject*) { ++closes; };
        c->OnSelect = [&](TObject*) { ++picks; };
        Put(c, 10, 10, 120, 21);
        const RECT b = c->ButtonRect();
        const int ax = (b.left + b.right) / 2, ay = (b.top + b.bottom) / 2;
        const std::string kind = style == csDropDownList ? "list" : "editable";

        ClickAt(c, ax, ay);
        EXPECT_TRUE(c->DroppedDown()) << kind << ": the release closed the list it opened";
        EXPECT_EQ(drops, 1) << kind;
        // One item a row: a list box's list opens with its chosen row over
        // the box, an editable one's under the box.
        const int lastRow = style == csDropDownList ? 2 * c->ItemHeight + 8 : c->Height() + 2 * c->ItemHeight + 8;
        ClickAt(c, 40, lastRow);
        EXPECT_EQ(c->ItemIndex(), 2) << kind;
        EXPECT_EQ(picks, 1) << kind;
        EXPECT_FALSE(c->DroppedDown()) << kind;
        EXPECT_EQ(closes, 1) << kind;

        ClickAt(c, ax, ay);
        ASSERT_TRUE(c->DroppedDown()) << kind;
        ClickAt(c, ax, ay);
        EXPECT_FALSE(c->DroppedDown()) << kind << ": a click on the arrow of the open list";
        EXPECT_EQ(drops, 2) << kind << ": the closing click opened it again";
        EXPECT_EQ(closes, 2) << kind;
        // Closed by a click elsewhere, which Qt handles alone: the flag follows.
        ClickAt(c, ax, ay);
        ASSERT_TRUE(c->DroppedDown()) << kind;
        ClickAt(c, 300, 250);
        EXPECT_FALSE(c->DroppedDown()) << kind << ": closed by a click beside it";
        EXPECT_EQ(closes, 3) << kind;
        ClickAt(c, ax, ay);
        EXPECT_TRUE(c->DroppedDown()) << kind << ": one click opens it again";
        c->SetDroppedDown(false);
        EXPECT_EQ(closes, 4) << kind;
        delete c;
    }
}

}  // namespace

namespace {

class XPListViewHeaderTest : public ControlTest {};

TEST_F(XPListViewHeaderTest, FlatHeader)
{
    auto* v = new TXPListView(form.get());
    v->FlatHeader = true;
    Put(v, 10, 10, 200, 100);
    // No columns: white with its bottom line.
    EXPECT_EQ(PixelOf(v, 50, 10), RGB(255, 255, 255));
    EXPECT_EQ(PixelOf(v, 50, 19), RGB(127, 157, 185));
    TListColumn* c = v->Columns()->Add();
    c->Caption = "Price";
    c->Width = 80;
    c->Alignment = taRightJustify;
    v->Invalidate();
    Settle();
    EXPECT_EQ(PixelOf(v, 80, 5), RGB(127, 157, 185));  // the separator at the column's right edge
    // Right-aligned text: ink near the right of the column, none near its left.
    bool left = false, right = false;
    for (int y = 2; y < 18; ++y) {
        for (int x = 6; x < 30; ++x)
            left |= PixelOf(v, x, y) != RGB(255, 255, 255);
        for (int x = 50; x < 74; ++x)
            right |= PixelOf(v, x, y) != RGB(255, 255, 255);
    }
    EXPECT_FALSE(left);
    EXPECT_TRUE(right);
}

// The skinned lists let the user drag a column by its header to another
// place; the cells follow, and a press that does not drag is a column click.
TEST_F(XPListViewHeaderTest, ColumnsAreDraggedByTheirHeader)
{
    auto* v = new TXPListView(form.get());
    for (const char* caption : {"Code", "Price", "Volume"}) {
        TListColumn* c = v->Columns()->Add();
        c->Caption = caption;
        c->Width = 60;
    }
    TListItem* row = v->Items()->Add();
    row->SetCaption("cu2603");
    row->SubItems()->Add("72070");
    row->SubItems()->Add("3");
    Put(v, 10, 10, 300, 100);
    std::vector<int> clicked;
    v->OnColumnClick = [&](TObject*, TListColumn* c) { clicked.push_back(c->Index()); };

    // A click on "Price" sorts, it does not move anything.
    Mouse(v, WM_LBUTTONDOWN, 90, 8, MK_LBUTTON);
    Mouse(v, WM_LBUTTONUP, 91, 8);
    EXPECT_EQ(clicked, std::vector<int>{1});
    EXPECT_EQ(v->ColumnOrder(), (std::vector<int>{0, 1, 2}));

    // "Volume" dragged to the far left comes first; "Code" and "Price" move right.
    Mouse(v, WM_LBUTTONDOWN, 150, 8, MK_LBUTTON);
    Mouse(v, WM_MOUSEMOVE, 60, 8, MK_LBUTTON);
    Mouse(v, WM_MOUSEMOVE, 5, 8, MK_LBUTTON);
    Mouse(v, WM_LBUTTONUP, 5, 8);
    EXPECT_EQ(clicked.size(), 1u);
    EXPECT_EQ(v->ColumnOrder(), (std::vector<int>{2, 0, 1}));
    EXPECT_EQ(v->HeaderItemRect(2).left, 0);
    EXPECT_EQ(v->HeaderItemRect(0).left, 60);
    EXPECT_EQ(v->SubItemRect(0, 1).left, 120);
    v->Invalidate();
    Settle();
    SaveScreenshot(v->Handle(), "list-view-dragged-column");
}

}  // namespace
