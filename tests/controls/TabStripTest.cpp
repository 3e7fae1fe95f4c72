#include "controls/KTPageTab.h"
#include "controls/KestTabSet.h"
#include "ControlTest.h"

#include <string>
#include <vector>

namespace {

class TabStripTest : public ControlTest {
protected:
    // A tab set whose form paints it: a grey background, each tab's rectangle logged.
    TKestTabSet* TabSet(int width, const std::vector<std::string>& captions)
    {
        auto* t = new TKestTabSet(form.get());
        for (const auto& c : captions)
            t->Tabs()->Add(c);
        t->OnDrawBackGround = [](TObject*, HDC dc, RECT* r) { SkinFill(dc, *r, RGB(200, 200, 200)); };
        t->OnDrawItem = [this](TObject*, HDC dc, RECT* r, const AnsiString& caption, bool selected, bool hot) {
            drawn.push_back({caption, *r, selected, hot});
            SkinFill(dc, RECT{r->left + 1, r->top, r->right - 1, r->bottom}, hot ? RGB(255, 0, 0) : RGB(0, 0, 255));
        };
        Put(t, 0, 0, width, 20);
        return t;
    }
    struct Drawn {
        AnsiString caption;
        RECT rect;
        bool selected, hot;
    };
    std::vector<Drawn> drawn;
};

TEST_F(TabStripTest, TabWidthsAndHitTesting)
{
    auto* t = TabSet(300, {"abcd", "xy", "longer"});
    RECT r{};
    ASSERT_TRUE(t->GetItemRect(0, &r));
    EXPECT_EQ(r, (RECT{0, 0, 48, 20}));  // 4 bytes: 6 * 4 + 24
    ASSERT_TRUE(t->GetItemRect(2, &r));
    EXPECT_EQ(r, (RECT{48 + 36, 0, 48 + 36 + 60, 20}));
    EXPECT_FALSE(t->GetItemRect(3, &r));
    EXPECT_FALSE(t->Overflow());
    struct Case {
        int x, y, item, offset;
    };
    const Case cases[] = {{0, 5, 0, 48}, {47, 5, 0, 1}, {48, 5, 1, 36}, {143, 19, 2, 1},
                          {144, 5, -1, -7}, {10, -1, -1, -7}, {10, 20, -1, -7}};
    for (const Case& c : cases) {
        int offset = -7;
        EXPECT_EQ(t->ItemAtPosI(c.x, c.y, &offset), c.item) << c.x << "," << c.y;
        EXPECT_EQ(offset, c.offset) << c.x;
    }
    t->StartMargin = 10;
    EXPECT_EQ(t->ItemAtPosI(5, 5), -1);
    EXPECT_EQ(t->ItemAtPosI(10, 5), 0);
    // Painted: background, then each tab in its rectangle (selected = TabIndex).
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(PixelOf(t, 200, 5), RGB(200, 200, 200));
    EXPECT_EQ(PixelOf(t, 20, 5), RGB(0, 0, 255));
}

TEST_F(TabStripTest, OverflowButtonsAndScrolling)
{
    // Five tabs of 48 in 150 pixels: overflow, usable width 122 shows two.
    auto* t = TabSet(150, {"aaaa", "bbbb", "cccc", "dddd", "eeee"});
    int downs = 0, lastItem = -9, lastOffset = 0;
    t->OnLButtonDown = [&](TObject*, int item, int offset) { ++downs; lastItem = item; lastOffset = offset; };
    EXPECT_TRUE(t->Overflow());
    RECT r{};
    EXPECT_TRUE(t->GetItemRect(1, &r));
    EXPECT_FALSE(t->GetItemRect(2, &r));  // cut off at the right
    EXPECT_EQ(t->ItemAtPosI(130, 5), TKestTabSet::kScrollLeft);
    EXPECT_EQ(t->ItemAtPosI(140, 5), TKestTabSet::kScrollRight);
    EXPECT_EQ(t->ItemAtPosI(110, 5), -1);
    // The "<" and ">" buttons are drawn after the tabs.
    ASSERT_GE(drawn.size(), 2u);
    EXPECT_EQ(drawn[drawn.size() - 2].caption, "<");
    EXPECT_EQ(drawn.back().rect, (RECT{136, 0, 150, 20}));

    Mouse(t, WM_LBUTTONDOWN, 130, 5);  // "<" at the first tab does nothing
    EXPECT_EQ(t->FirstVisibleTab(), 0);
    for (int i = 0; i < 5; ++i) {
        Mouse(t, WM_LBUTTONDOWN, 140, 5);
        Mouse(t, WM_LBUTTONUP, 140, 5);
    }
    EXPECT_EQ(t->FirstVisibleTab(), 3);  // stops once the last tab shows
    EXPECT_FALSE(t->GetItemRect(2, &r));  // scrolled out to the left
    EXPECT_TRUE(t->GetItemRect(4, &r));
    EXPECT_EQ(r.left, 48);
    Mouse(t, WM_LBUTTONDOWN, 50, 5);
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(lastItem, 4);
    EXPECT_EQ(lastOffset, 46);
    EXPECT_EQ(t->TabIndex(), 0);  // the form decides, the tab set does not select
    Mouse(t, WM_LBUTTONDBLCLK, 130, 5);  // a double click on "<" scrolls too
    EXPECT_EQ(t->FirstVisibleTab(), 2);

    // Widened so that everything fits: the next paint resets the first tab.
    t->SetWidth(400);
    Settle();
    EXPECT_FALSE(t->Overflow());
    EXPECT_EQ(t->FirstVisibleTab(), 0);
}

TEST_F(TabStripTest, HotTabFollowsTheMouse)
{
    auto* t = TabSet(300, {"abcd", "xy"});
    drawn.clear();
    Mouse(t, WM_MOUSEMOVE, 5, 5);
    EXPECT_EQ(t->HotItem(), 0);
    EXPECT_EQ(PixelOf(t, 20, 5), RGB(255, 0, 0));
    size_t paints = drawn.size();
    Mouse(t, WM_MOUSEMOVE, 30, 5);  // within the same tab: nothing repaints
    EXPECT_EQ(drawn.size(), paints);
    Mouse(t, WM_MOUSEMOVE, 60, 5);
    EXPECT_EQ(t->HotItem(), 1);
    EXPECT_EQ(PixelOf(t, 20, 5), RGB(0, 0, 255));
    SendMessage(t->Handle(), WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(t->HotItem(), -1);
    EXPECT_EQ(PixelOf(t, 60, 5), RGB(0, 0, 255));
}

TEST_F(TabStripTest, ClickWithoutHandlerSelects)
{
    auto* t = TabSet(300, {"abcd", "xy"});
    int changes = 0;
    t->OnChange = [&](TObject*) { ++changes; };
    Mouse(t, WM_LBUTTONDOWN, 60, 5);
    Mouse(t, WM_LBUTTONUP, 60, 5);
    EXPECT_EQ(t->TabIndex(), 1);
    EXPECT_EQ(changes, 1);
}

// ---- Page tab strip ---------------------------------------------------------------

class PageTabTest : public ControlTest {
protected:
    TKTPageTab* Strip(int width, int count)
    {
        auto* p = new TKTPageTab(form.get());
        p->OnTitleChange = [this](TObject*, int i) { changes.push_back(i); };
        Put(p, 0, 0, width, 24);
        TStringList titles;
        for (int i = 0; i < count; ++i)
            titles.Add("T" + std::to_string(i));
        p->SetTitles(&titles);
        Settle();
        return p;
    }
    std::vector<int> changes;
};

TEST_F(PageTabTest, TitlesThatFit)
{
    auto* p = Strip(400, 3);
    EXPECT_EQ(p->EndTitle(), 3);
    EXPECT_EQ(p->LeftSpinRect().right, 12);  // the spin is the font's pixel height wide
    RECT r0 = p->TitleRect(0), r1 = p->TitleRect(1);
    EXPECT_EQ(r0.left, 12 + 4);
    EXPECT_EQ(r1.left, r0.right);
    // Text width + 4 * slope + 8.
    EXPECT_GT(r0.right - r0.left, 24);
    Mouse(p, WM_LBUTTONDOWN, p->RightSpinRect().left + 2, 5);
    Mouse(p, WM_LBUTTONUP, p->RightSpinRect().left + 2, 5);
    EXPECT_EQ(p->FirstTitle(), 0);  // nothing to scroll
    // Clicking a title makes it active; the active one does nothing.
    Mouse(p, WM_LBUTTONDOWN, r1.left + 3, 5);
    EXPECT_EQ(p->ActiveTitle(), 1);
    Mouse(p, WM_LBUTTONDOWN, r1.left + 3, 5);
    EXPECT_EQ(changes, std::vector<int>{1});
    // The active title is drawn in its own colour (black by default).
    EXPECT_EQ(PixelOf(p, r1.left + 1, 20), RGB(0, 0, 0));
    EXPECT_EQ(PixelOf(p, r0.left + 8, 2), RGB(192, 192, 192));
}

TEST_F(PageTabTest, ScrollingAndActiveIntoView)
{
    auto* p = Strip(160, 10);
    ASSERT_LT(p->EndTitle(), 10);
    // Out-of-range and current indices change nothing.
    p->SetActiveTabItem(0);
    p->SetActiveTabItem(-1);
    p->SetActiveTabItem(10);
    EXPECT_TRUE(changes.empty());
    // A title beyond the end scrolls into view, firing once.
    p->SetActiveTabItem(9);
    EXPECT_EQ(changes, std::vector<int>{9});
    EXPECT_EQ(p->EndTitle(), 10);
    int first = p->FirstTitle();
    ASSERT_GT(first, 0);
    // The sliver left of the first title becomes first and active.
    Mouse(p, WM_LBUTTONDOWN, p->LeftSpinRect().right + 1, 5);
    EXPECT_EQ(p->ActiveTitle(), first - 1);
    EXPECT_EQ(p->FirstTitle(), first - 1);
    // The left spin scrolls back one title, down to the first.
    for (int i = 0; i < 12; ++i)
        Mouse(p, WM_LBUTTONDOWN, 3, 5);
    EXPECT_EQ(p->FirstTitle(), 0);
    p->SetActiveTabItem(0);
    // Left and right arrow keys scroll without changing the active title.
    SendMessage(p->Handle(), WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(p->FirstTitle(), 1);
    SendMessage(p->Handle(), WM_KEYDOWN, VK_LEFT, 0);
    EXPECT_EQ(p->FirstTitle(), 0);
    EXPECT_EQ(p->ActiveTitle(), 0);
    EXPECT_EQ(SendMessage(p->Handle(), WM_GETDLGCODE, 0, 0), 1);
}

TEST_F(PageTabTest, AtMost128Titles)
{
    auto* p = Strip(300, 200);  // a longer list is cut to 128
    EXPECT_EQ(p->Titles()->Count(), 128);
    p->AddTitle("one more");
    p->AddTitle(nullptr);
    EXPECT_EQ(p->Titles()->Count(), 128);
    p->SetActiveTabItem(127);
    EXPECT_EQ(p->ActiveTitle(), 127);
    EXPECT_EQ(p->EndTitle(), 128);
    p->ClearTitle();
    p->AddTitle("x");
    EXPECT_EQ(p->Titles()->Count(), 1);
    p->SetTitles(nullptr);
    EXPECT_EQ(p->Titles()->Count(), 1);
}

TEST_F(PageTabTest, ShadeColour)
{
    EXPECT_EQ(TKTPageTab::ShadeColor(RGB(100, 0, 255), 50, true), static_cast<TColor>(RGB(177, 127, 255)));
    EXPECT_EQ(TKTPageTab::ShadeColor(RGB(100, 0, 255), 50, false), static_cast<TColor>(RGB(50, 0, 128)));
    EXPECT_EQ(TKTPageTab::ShadeColor(RGB(100, 0, 255), 150, false), static_cast<TColor>(RGB(0, 0, 0)));
}

TEST_F(PageTabTest, SlopeZeroShadesTheActiveTitle)
{
    auto* p = Strip(400, 3);
    p->SetSlope(0);
    Settle();
    RECT r = p->TitleRect(0);
    // Middle row plain button colour, rows near the edges lighter.
    EXPECT_EQ(PixelOf(p, r.left + 2, 12), RGB(192, 192, 192));
    COLORREF edge = PixelOf(p, r.left + 2, 1);
    EXPECT_GT(GetRValue(edge), 192);
}

}  // namespace

namespace {

class KestScrollBarTest : public ControlTest {};

TEST_F(KestScrollBarTest, PaintsThroughOnDraw)
{
    auto* s = new TKestScrollBar(form.get());
    RECT seen{};
    s->OnDraw = [&](TObject*, HDC dc, RECT* r) { seen = *r; SkinFill(dc, *r, RGB(9, 99, 199)); };
    Put(s, 10, 10, 120, 16);
    EXPECT_EQ(seen, (RECT{0, 0, 120, 16}));
    EXPECT_EQ(PixelOf(s, 60, 8), RGB(9, 99, 199));
}

}  // namespace

namespace {

class PageTabClipTest : public ControlTest {};

TEST_F(PageTabClipTest, ClickOnClippedLastTitleScrollsIt)
{
    auto* p = new TKTPageTab(form.get());
    std::vector<int> changes;
    p->OnTitleChange = [&](TObject*, int i) { changes.push_back(i); };
    Put(p, 0, 0, 156, 24);
    for (int i = 0; i < 6; ++i)
        p->AddTitle(("T" + std::to_string(i)).c_str());
    Settle();
    // Titles 40 wide from x = 16: the fourth is cut to 136..140.
    if (p->TitleRect(1).left != 56)
        GTEST_SKIP() << "title text measures differently with this font";
    ASSERT_EQ(p->EndTitle(), 4);
    Mouse(p, WM_LBUTTONDOWN, 137, 5);
    EXPECT_EQ(p->ActiveTitle(), 3);
    EXPECT_EQ(p->FirstTitle(), 1);
    EXPECT_EQ(changes, std::vector<int>{3});
}

}  // namespace
