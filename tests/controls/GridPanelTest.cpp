#include "controls/MsgDrawGrid.h"
#include "controls/OwnerDrawPanel.h"
#include "controls/XPPageControl.h"
#include "controls/XPStringGrid.h"
#include "controls/XPTabControl.h"
#include "ControlTest.h"

#include <string>
#include <vector>

namespace {

class GridPanelTest : public ControlTest {};

TEST_F(GridPanelTest, MessageGridHandlersDecide)
{
    auto* g = new TMsgDrawGrid(form.get());
    g->SetColCount(4);
    g->SetRowCount(6);
    Put(g, 0, 0, 300, 200);
    int painted = 0;
    g->OnPainted = [&](TObject*) { ++painted; };
    g->OnKeyDown2 = [](TObject*, DWORD, bool*) {};  // leaves the flag set: swallowed
    int row = g->Row();
    SendMessage(g->Handle(), WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(g->Row(), row);
    g->OnKeyDown2 = [](TObject*, DWORD key, bool* handled) { *handled = key != VK_DOWN; };
    SendMessage(g->Handle(), WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(g->Row(), row + 1);
    int seenX = -1, seenY = -1;
    g->OnLButtonDown = [&](TObject*, int x, int y, bool*) { seenX = x; seenY = y; };
    Mouse(g, WM_LBUTTONDOWN, 100, 110);
    EXPECT_EQ(seenX, 100);
    EXPECT_EQ(seenY, 110);
    EXPECT_EQ(g->Row(), row + 1);  // the press never reached the grid
    g->Invalidate();
    Settle();
    EXPECT_GT(painted, 0);
}

// Each button and key message reaches its own handler, with the lParam
// words as unsigned coordinates, before the grid sees it.
TEST_F(GridPanelTest, MessageGridPassesEachMessageToItsOwnHandler)
{
    auto* g = new TMsgDrawGrid(form.get());
    g->SetColCount(4);
    g->SetRowCount(6);
    Put(g, 0, 0, 300, 200);
    std::vector<std::string> seen;
    auto mouse = [&](const char* name) {
        return [&seen, name](TObject*, int x, int y, bool*) {
            seen.push_back(std::string(name) + " " + std::to_string(x) + "," + std::to_string(y));
        };
    };
    auto key = [&](const char* name) {
        return [&seen, name](TObject*, DWORD k, bool*) { seen.push_back(std::string(name) + " " + std::to_string(k)); };
    };
    g->OnLButtonDown = mouse("LDown");
    g->OnLButtonUp = mouse("LUp");
    g->OnRButtonDown = mouse("RDown");
    g->OnRButtonUp = mouse("RUp");
    g->OnKeyDown2 = key("KeyDown");
    g->OnKeyUp2 = key("KeyUp");
    struct Case {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        const char* expected;
    };
    const Case cases[] = {
        {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(12, 34), "LDown 12,34"},
        {WM_LBUTTONUP, 0, MAKELPARAM(13, 35), "LUp 13,35"},
        {WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(14, 36), "RDown 14,36"},
        {WM_RBUTTONUP, 0, MAKELPARAM(15, 37), "RUp 15,37"},
        {WM_LBUTTONUP, 0, MAKELPARAM(-1, -2), "LUp 65535,65534"},
        {WM_KEYDOWN, VK_NEXT, 0, "KeyDown 34"},
        {WM_KEYUP, VK_NEXT, 0, "KeyUp 34"},
    };
    for (const Case& c : cases) {
        seen.clear();
        EXPECT_EQ(SendMessage(g->Handle(), c.msg, c.wParam, c.lParam), 0);
        EXPECT_EQ(seen, std::vector<std::string>{c.expected}) << c.expected;
    }

    // A press whose handler clears the flag reaches the grid and selects.
    g->OnLButtonDown = [](TObject*, int, int, bool* handled) { *handled = false; };
    g->OnLButtonUp = [](TObject*, int, int, bool* handled) { *handled = false; };
    const RECT cell = g->CellRect(2, 3);
    Mouse(g, WM_LBUTTONDOWN, cell.left + 2, cell.top + 2, MK_LBUTTON);
    Mouse(g, WM_LBUTTONUP, cell.left + 2, cell.top + 2);
    EXPECT_EQ(g->Row(), 3);
    EXPECT_EQ(g->Col(), 2);
}

TEST_F(GridPanelTest, OwnerDrawPanel)
{
    auto* p = new TOwnerDrawPanel(form.get());
    p->SetColor(static_cast<TColor>(RGB(10, 20, 30)));
    p->SetCaption("caption");
    Put(p, 0, 0, 100, 40);
    // No OnDraw: a flat fill in Color, no caption or bevel.
    for (POINT q : {POINT{0, 0}, POINT{50, 20}, POINT{99, 39}})
        EXPECT_EQ(PixelOf(p, q.x, q.y), RGB(10, 20, 30));
    RECT seen{};
    p->OnDraw = [&](TObject*, HDC dc, RECT* r) { seen = *r; SkinFill(dc, *r, RGB(1, 2, 3)); };
    p->Invalidate();
    Settle();
    EXPECT_EQ(seen, (RECT{0, 0, 100, 40}));
    EXPECT_EQ(PixelOf(p, 50, 20), RGB(1, 2, 3));
    bool setHandled = false;
    p->OnSetCursor = [&](TObject*, int hit, bool& handled) { handled = setHandled; EXPECT_EQ(hit, HTCLIENT); };
    EXPECT_EQ(SendMessage(p->Handle(), WM_SETCURSOR, 0, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)), 0);
    setHandled = true;
    EXPECT_EQ(SendMessage(p->Handle(), WM_SETCURSOR, 0, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)), 1);
    p->OnNcHittest = [](TObject*, int, int, LRESULT* r) { *r = HTCAPTION; };
    EXPECT_EQ(SendMessage(p->Handle(), WM_NCHITTEST, 0, MAKELPARAM(5, 5)), HTCAPTION);
    int clicks = 0, downs = 0;
    p->OnClick = [&](TObject*) { ++clicks; };
    p->OnLButtonDown = [&](TObject*, int, int) { ++downs; };
    Mouse(p, WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
    Mouse(p, WM_LBUTTONUP, 5, 5);
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(clicks, 0);  // the panel's own click never fires for that button
}

TEST_F(GridPanelTest, TabControlLook)
{
    auto* t = new TXPTabControl(form.get());
    Put(t, 0, 0, 200, 120);
    for (POINT q : {POINT{0, 0}, POINT{100, 60}, POINT{199, 119}})
        EXPECT_EQ(PixelOf(t, q.x, q.y), RGB(255, 255, 255));  // no tabs: the parent's colour only
    EXPECT_EQ(t->TabClicking(), -1);
    t->Tabs()->Add("one");
    t->Tabs()->Add("two");
    Settle();
    RECT r0 = XPTabRect(t, 0), r1 = XPTabRect(t, 1);
    int b = r0.bottom;
    // Shadows mixed from the white parent: red 145 + 17 * 110 / 20 = 238.
    EXPECT_EQ(PixelOf(t, 199, b + 10), MixColor(RGB(255, 255, 255), 0x9C9B91, 17, 20));
    EXPECT_EQ(GetRValue(PixelOf(t, 199, b + 10)), 238);
    EXPECT_EQ(PixelOf(t, 198, b + 10), MixColor(RGB(255, 255, 255), 0x9C9B91, 2, 3));
    EXPECT_EQ(PixelOf(t, 0, b + 10), static_cast<COLORREF>(0x9C9B91));
    // The selected tab's orange top line; the other tab's grey-blue outline.
    EXPECT_EQ(PixelOf(t, (r0.left + r0.right) / 2, r0.top - 1), static_cast<COLORREF>(0x2C8BE6));
    EXPECT_EQ(PixelOf(t, (r1.left + r1.right) / 2, r1.top + 1), static_cast<COLORREF>(0xB4A791));
    Mouse(t, WM_LBUTTONDOWN, r1.left + 5, r1.top + 5, MK_LBUTTON);
    Mouse(t, WM_LBUTTONUP, r1.left + 5, r1.top + 5);
    EXPECT_EQ(t->TabClicking(), 1);
    EXPECT_EQ(t->TabIndex(), 1);
    Mouse(t, WM_LBUTTONDOWN, r1.left + 5, r1.top + 5, MK_LBUTTON);  // no change, still recorded
    EXPECT_EQ(t->TabClicking(), 1);

    auto* pc = new TXPPageControl(form.get());
    Put(pc, 200, 0, 150, 100);
    EXPECT_EQ(PixelOf(pc, 75, 50), RGB(255, 255, 255));
}

// The tabs stand at the left whichever is chosen, also once the control was
// laid out narrower than its tabs (a page built before it is shown): the
// condition-order page showed them at the right on its second tab.
TEST_F(GridPanelTest, TabsStayAtTheLeftWhicheverIsChosen)
{
    auto* t = new TXPTabControl(form.get());
    t->Tabs()->Add(" orders ");
    t->Tabs()->Add("fired orders");
    Put(t, 0, 0, 20, 120);
    for (int chosen : {1, 0, 1}) {
        t->SetTabIndex(chosen);
        t->SetBounds(0, 0, 20, 120);
        Settle();
        t->SetBounds(0, 0, 380, 120);
        Settle();
        const RECT r0 = XPTabRect(t, 0), r1 = XPTabRect(t, 1);
        EXPECT_EQ(r0.left, 2) << "tab " << chosen << " chosen";
        EXPECT_EQ(r1.left, r0.right) << "tab " << chosen << " chosen";
        // The chosen tab's orange top line is drawn where the rectangle says.
        const RECT c = chosen ? r1 : r0;
        EXPECT_EQ(PixelOf(t, (c.left + c.right) / 2, c.top - 1), static_cast<COLORREF>(0x2C8BE6));
    }
}

TEST_F(GridPanelTest, StringGridHighlightsCellOrRow)
{
    auto* g = new TXPStringGrid(form.get());
    g->SetColCount(3);
    g->SetRowCount(4);
    g->SetDefaultColWidth(40);
    g->SetDefaultRowHeight(20);
    g->SetCells(1, 1, "x");
    Put(g, 0, 0, 200, 120);
    COLORREF hi = GetSysColor(COLOR_HIGHLIGHT);
    // Fixed row 0..19, line at 20; row 1 from 21; fixed column 0..39, line at 40.
    EXPECT_EQ(PixelOf(g, 60, 10), ColorToRGB(clBtnFace));
    EXPECT_EQ(PixelOf(g, 60, 20), RGB(192, 192, 192));
    EXPECT_EQ(PixelOf(g, 40, 30), RGB(192, 192, 192));
    EXPECT_EQ(PixelOf(g, 0, 0), static_cast<COLORREF>(0xB99D7F));  // flat border
    EXPECT_EQ(PixelOf(g, 45, 38), hi);                                 // current cell (1, 1)
    EXPECT_NE(PixelOf(g, 100, 38), hi);
    g->Options |= goRowSelect;
    g->Invalidate();
    Settle();
    EXPECT_EQ(PixelOf(g, 100, 38), hi);
    EXPECT_NE(PixelOf(g, 20, 38), hi);  // not the fixed column
}

}  // namespace
