// Report-style list views and image lists.
#include "support/GdiCanvas.h"
#include "support/GuiTest.h"

#include "platform/Text.h"
#include "platform/Vcl.h"

#include <string>
#include <vector>

namespace {

using VclListView = GuiTest;

// Drives report-style list views with mouse and key messages sent straight to their window, then
// checks rectangles, selection, callbacks and painted pixels. The view tests share a fixture of 30
// items whose row n, counted from the top of the view, starts at y = 20 + 17 * n, and the click
// positions and sampled pixels are worked out from that. Modifier keys travel in the message
// itself, so the real keyboard state plays no part in what is sent. The last test needs no view:
// it cuts a strip into an image list and draws from it into a bitmap.
void Press(HWND h, int x, int y, WPARAM keys = 0)
{
    SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON | keys, MAKELPARAM(x, y));
    SendMessage(h, WM_LBUTTONUP, keys, MAKELPARAM(x, y));
}

// Columns of 80, 60 and 60; 30 items; rows of 17 under a header of 20 in a
// 220 x 190 view: 10 whole rows.
struct ViewFixture {
    TForm form{nullptr};
    TListView* view;
    ViewFixture()
    {
        // The form is the owner, so the fixture has no delete of its own for the view.
        view = new TListView(&form);
        view->SetParent(&form);
        view->SetBounds(0, 0, 220, 190);
        view->Font()->SetHeight(-12);
        const int widths[] = {80, 60, 60};
        const char* titles[] = {"合约", "最新", "涨跌"};
        for (int i = 0; i < 3; ++i) {
            TListColumn* c = view->Columns()->Add();
            c->Caption = Utf8ToGbk(titles[i]);
            c->Width = widths[i];
        }
        view->Items()->BeginUpdate();
        for (int i = 0; i < 30; ++i) {
            TListItem* item = view->Items()->Add();
            item->SetCaption("rb" + std::to_string(2400 + i));
            item->SubItems()->Add(std::to_string(3800 + i));
            item->SubItems()->Add(i % 2 ? "+1" : "-1");
            // The index itself is stored in the pointer, which must therefore be cast back and not
            // dereferenced.
            item->Data = reinterpret_cast<void*>(static_cast<intptr_t>(i));
        }
        view->Items()->EndUpdate();
        form.Show();
    }
};

TEST_F(VclListView, RectanglesFollowColumnsRowsAndScrolling)
{
    ViewFixture f;
    TListView* v = f.view;
    EXPECT_EQ(v->RowHeight(), 17);
    EXPECT_EQ(v->VisibleRowCount(), 10);
    EXPECT_EQ(v->HeaderItemRect(1), (RECT{80, 0, 140, 20}));
    // Columns 0 and 1 take 80 + 60 = 140, and row 2 starts at 20 + 2 * 17 = 54.
    EXPECT_EQ(v->SubItemRect(2, 2), (RECT{140, 54, 200, 71}));
    // Scroll takes pixels, not rows: 85 is five rows.
    v->Scroll(0, 5 * 17);
    EXPECT_EQ(v->TopItem(), v->Items()->Item(5));
    EXPECT_EQ(v->SubItemRect(5, 0).top, 20);
    // Scrolls just far enough to make 25 the last of the 10 whole rows: 25 - 9 = 16.
    v->EnsureVisible(25);
    EXPECT_EQ(v->TopItem()->Index(), 16);
    v->Scroll(0, 1000);
    EXPECT_EQ(v->TopItem()->Index(), 20);  // the last page stays full
    EXPECT_EQ(v->GetItemAt(10, 25), v->Items()->Item(20));
    EXPECT_EQ(v->GetItemAt(100, 25), nullptr);  // outside the caption column
    v->RowSelect = true;
    EXPECT_EQ(v->GetItemAt(100, 25), v->Items()->Item(20));
}

TEST_F(VclListView, ClicksAndKeysSelectAndReport)
{
    ViewFixture f;
    TListView* v = f.view;
    v->MultiSelect = true;
    std::vector<std::pair<int, bool>> events;
    v->OnSelectItem = [&](TObject*, TListItem* item, bool selected) { events.push_back({item->Index(), selected}); };
    // The last 3 puts the click a little inside the row, clear of its border with the row above.
    Press(v->Handle(), 10, 20 + 17 * 1 + 3);
    Press(v->Handle(), 10, 20 + 17 * 3 + 3, MK_SHIFT);
    EXPECT_EQ(v->SelCount(), 3);
    // Control takes item 2 out of the range 1 to 3 but still moves the focus there, so focus and
    // first selected item differ.
    Press(v->Handle(), 10, 20 + 17 * 2 + 3, MK_CONTROL);
    EXPECT_EQ(v->SelCount(), 2);
    EXPECT_EQ(v->Selected()->Index(), 1);
    EXPECT_EQ(v->ItemFocused()->Index(), 2);
    EXPECT_EQ(events.front(), (std::pair<int, bool>{1, true}));
    EXPECT_EQ(events.back(), (std::pair<int, bool>{2, false}));
    Press(v->Handle(), 10, 20 + 17 * 5 + 3);
    EXPECT_EQ(v->SelCount(), 1);
    // Six steps from item 5 reach 11, which as the last whole row puts 11 - 9 = 2 at the top.
    for (int i = 0; i < 6; ++i)
        SendMessage(v->Handle(), WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(v->ItemIndex(), 11);
    EXPECT_EQ(v->TopItem()->Index(), 2);
    EXPECT_EQ(reinterpret_cast<intptr_t>(v->Selected()->Data), 11);
}

TEST_F(VclListView, CustomDrawCanSkipTheDefaultPerItemAndPerCell)
{
    ViewFixture f;
    TListView* v = f.view;
    v->RowSelect = true;
    // Selected before the repaint so that the drawing callback can see the state.
    v->Items()->Item(1)->SetSelected(true);
    std::vector<int> items;
    std::vector<std::pair<int, int>> cells;
    bool selectedSeen = false;
    // Clearing def for an item drops its default painting and also its cell callbacks; clearing it
    // for a cell drops just that cell.
    v->OnCustomDrawItem = [&](TCustomListView* sender, TListItem* item, TCustomDrawState state, bool& def) {
        items.push_back(item->Index());
        selectedSeen |= item->Index() == 1 && state.Contains(cdsSelected);
        if (item->Index() == 0) {
            RECT r = item->DisplayRect();
            sender->Canvas()->Brush()->SetColor(clRed);
            sender->Canvas()->FillRect(r);
            def = false;
        }
    };
    v->OnCustomDrawSubItem = [&](TCustomListView* sender, TListItem* item, int sub, TCustomDrawState, bool& def) {
        cells.push_back({item->Index(), sub});
        if (item->Index() == 2 && sub == 2) {
            sender->Canvas()->Brush()->SetColor(clLime);
            sender->Canvas()->FillRect(sender->SubItemRect(2, 2));
            def = false;
        }
    };
    v->Repaint();
    ASSERT_GE(items.size(), 10u);
    EXPECT_EQ(items[0], 0);
    EXPECT_TRUE(selectedSeen);
    // Item 0 skipped the default: no cell callbacks for it.
    for (auto& c : cells)
        EXPECT_NE(c.first, 0);
    HDC dc = GetDC(v->Handle());
    // x = 150 lies in the third column, so red here also shows that the item's rectangle spans the
    // columns.
    EXPECT_EQ(GetPixel(dc, 150, 20 + 8), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 150, 20 + 17 * 2 + 8), RGB(0, 255, 0));
    // The neighbouring cell of the same item kept its default background.
    EXPECT_EQ(GetPixel(dc, 100, 20 + 17 * 2 + 1), ColorToRGB(clWindow));
    ReleaseDC(v->Handle(), dc);
}

TEST_F(VclListView, ImageListCutsDrawsMaskedAndTellsItsLinks)
{
    TImageList images(nullptr);
    images.SetSize(8, 8);
    TChangeLink link;
    int changes = 0;
    link.OnChange = [&](TObject*) { ++changes; };
    images.RegisterChanges(&link);
    TBitmap strip;
    strip.SetSize(16, 8);
    strip.Canvas()->Brush()->SetColor(clFuchsia);
    strip.Canvas()->FillRect(RECT{0, 0, 16, 8});
    strip.Canvas()->Brush()->SetColor(clBlue);
    strip.Canvas()->FillRect(RECT{10, 2, 14, 6});
    // The 16 wide strip gives two images of 8. The result is the index of the first one, and the
    // pair counts as a single change.
    EXPECT_EQ(images.AddMasked(&strip, clFuchsia), 0);
    EXPECT_EQ(images.Count(), 2);
    EXPECT_EQ(changes, 1);
    // Once unregistered, the link must not hear of the deletion that follows.
    images.UnRegisterChanges(&link);
    // The second image moves down to index 0. Its blue square, at 10 to 13 in the strip, covers 2
    // to 5 within the image.
    images.Delete(0);
    EXPECT_EQ(changes, 1);

    TBitmap target;
    target.SetSize(8, 8);
    target.Canvas()->Brush()->SetColor(clWhite);
    target.Canvas()->FillRect(RECT{0, 0, 8, 8});
    images.Draw(target.Canvas(), 0, 0, 0);
    EXPECT_EQ(target.Canvas()->Pixels(3, 3), clBlue);
    EXPECT_EQ(target.Canvas()->Pixels(0, 0), clWhite);  // the mask colour stays out
}

}  // namespace
