#include "controls/XPImgEdit.h"
#include "ControlTest.h"

namespace {

class XPImgEditTest : public ControlTest {
protected:
    // Four plain pictures: Normal, Hover, Disable, Editting.
    TImageList* Pictures()
    {
        auto* images = new TImageList(form.get());
        images->SetSize(120, 26);
        for (COLORREF c : {RGB(200, 0, 0), RGB(0, 200, 0), RGB(100, 100, 100), RGB(0, 0, 200)}) {
            TBitmap bmp;
            bmp.SetSize(120, 26);
            bmp.Canvas()->Brush()->SetColor(static_cast<TColor>(c));
            bmp.Canvas()->FillRect(RECT{0, 0, 120, 26});
            images->Add(&bmp);
        }
        return images;
    }
    TXPImgEdit* Edit()
    {
        auto* e = new TXPImgEdit(form.get());
        e->SetImages(Pictures());
        e->SetImageNormal(0);
        e->SetImageHover(1);
        e->SetImageDisable(2);
        e->SetImageEditting(3);
        e->Font()->SetColor(clWhite);
        e->Font()->SetName("Courier");
        e->Font()->SetStyle(fsBold);
        e->SetClientRectLeft(25);
        e->SetClientRectTop(6);
        return Put(e, 10, 10, 120, 26);
    }
    // Pixels of a colour (or, with differ, of any other colour) in a column band.
    static int Count(TWinControl* c, COLORREF colour, int x0 = 0, int x1 = 120, bool differ = false)
    {
        int n = 0;
        for (int y = 0; y < c->Height(); ++y)
            for (int x = x0; x < x1; ++x)
                n += (PixelOf(c, x, y) == colour) != differ;
        return n;
    }
};

TEST_F(XPImgEditTest, StatesShowTheirPictures)
{
    auto* e = Edit();
    EXPECT_EQ(PixelOf(e, 2, 2), RGB(200, 0, 0));
    Mouse(e, WM_MOUSEMOVE, 5, 5);
    EXPECT_EQ(PixelOf(e, 2, 2), RGB(0, 200, 0));
    e->SetFocus();
    Settle();
    EXPECT_TRUE(e->Editing());
    EXPECT_EQ(PixelOf(e, 2, 2), RGB(0, 0, 200));  // editing wins over hover
    SendMessage(e->Handle(), WM_MOUSELEAVE, 0, 0);
    e->SetEnabled(false);
    Settle();
    EXPECT_EQ(PixelOf(e, 2, 2), RGB(100, 100, 100));
}

TEST_F(XPImgEditTest, PasswordCharactersAndSelection)
{
    auto* e = Edit();
    e->SetPasswordChar('*');
    e->SetText("secret");
    e->SetHighlightBKColor(static_cast<TColor>(RGB(255, 255, 0)));
    e->SetFocus();
    Settle();
    // No text ink before the inset, white text ink after it.
    EXPECT_EQ(Count(e, RGB(0, 0, 200), 0, 26, true), 0);
    EXPECT_GT(Count(e, RGB(0, 0, 200), 27, 120, true), 0);
    EXPECT_EQ(Count(e, RGB(255, 255, 0)), 0);
    // The third and fourth characters selected: highlight right of two asterisks.
    e->SetSelStart(2);
    e->SetSelLength(2);
    e->Invalidate();
    Settle();
    int highlighted = Count(e, RGB(255, 255, 0));
    EXPECT_GT(highlighted, 0);
    HDC dc = GetDC(e->Handle());
    HGDIOBJ old = SelectObject(dc, e->Font()->Handle());
    SIZE two{}, four{};
    GetTextExtentPoint32(dc, "**", 2, &two);
    GetTextExtentPoint32(dc, "****", 4, &four);
    SelectObject(dc, old);
    ReleaseDC(e->Handle(), dc);
    EXPECT_EQ(Count(e, RGB(255, 255, 0), 0, 27 + two.cx), 0);
    EXPECT_EQ(Count(e, RGB(255, 255, 0), 27 + four.cx + 1, 120), 0);
    // Leaving clears the selection and shows the Normal picture.
    auto* other = Put(new TEdit(form.get()), 10, 50, 80, 21);
    other->SetFocus();
    Settle();
    EXPECT_FALSE(e->Editing());
    EXPECT_EQ(e->SelLength(), 0);
    EXPECT_EQ(PixelOf(e, 2, 2), RGB(200, 0, 0));
}

// Only the password characters are ever painted: two fields holding
// different texts of one length look the same, selected or not.
TEST_F(XPImgEditTest, APasswordFieldNeverPaintsItsText)
{
    auto* a = Edit();
    auto* b = Edit();
    b->SetBounds(10, 60, 120, 26);
    a->SetPasswordChar('*');
    b->SetPasswordChar('*');
    a->SetText("WWMMWW");
    b->SetText("il.,i|");
    for (const int selected : {0, 3}) {
        SCOPED_TRACE(selected);
        for (TXPImgEdit* e : {a, b}) {
            e->SetSelStart(1);
            e->SetSelLength(selected);
            e->Invalidate();
        }
        Settle();
        int differing = 0;
        for (int y = 0; y < 26; ++y)
            for (int x = 0; x < 120; ++x)
                differing += PixelOf(a, x, y) != PixelOf(b, x, y);
        EXPECT_EQ(differing, 0);
    }
    EXPECT_GT(Count(a, RGB(200, 0, 0), 27, 120, true), 0) << "the mask itself is painted";
}

TEST_F(XPImgEditTest, TypingAndNoPictures)
{
    auto* e = Edit();
    Mouse(e, WM_LBUTTONDOWN, 40, 10, MK_LBUTTON);
    Mouse(e, WM_LBUTTONUP, 40, 10);
    EXPECT_TRUE(e->Editing());
    for (char ch : std::string("ab"))
        SendMessage(e->Handle(), WM_CHAR, static_cast<unsigned char>(ch), 0);
    Settle();
    ASSERT_EQ(e->Lines()->Count(), 1);
    EXPECT_EQ(e->Lines()->Strings(0), "ab");
    EXPECT_GT(Count(e, RGB(0, 0, 200), 27, 60, true), 0);

    auto* bare = Put(new TXPImgEdit(form.get()), 10, 60, 120, 26);
    bare->SetText("hidden");
    Settle();
    EXPECT_EQ(Count(bare, RGB(255, 255, 255)), 120 * 26);  // the parent's white only
}

TEST_F(XPImgEditTest, ClickPutsTheCaretOnTheNearestBoundaryAndCtrlASelectsAll)
{
    auto* e = Edit();
    e->SetText("abcd");
    Settle();
    HDC dc = GetDC(e->Handle());
    HGDIOBJ old = SelectObject(dc, e->Font()->Handle());
    SIZE two{}, three{};
    GetTextExtentPoint32(dc, "ab", 2, &two);
    GetTextExtentPoint32(dc, "abc", 3, &three);
    SelectObject(dc, old);
    ReleaseDC(e->Handle(), dc);
    const int textLeft = 25 + 2;
    const struct {
        int x, caret;
    } clicks[] = {
        {115, 4},                                    // past the end: the end
        {textLeft + two.cx + 1, 2},                  // just right of a boundary
        {textLeft + three.cx - 1, 3},                // just left of the next one
        {3, 0},                                      // left of the text
        {textLeft + (two.cx + three.cx) / 2 + 1, 3}, // past the middle of a character
    };
    for (const auto& c : clicks) {
        Mouse(e, WM_LBUTTONDOWN, c.x, 10, MK_LBUTTON);
        Mouse(e, WM_LBUTTONUP, c.x, 10);
        EXPECT_EQ(e->SelStart(), c.caret) << c.x;
        EXPECT_EQ(e->SelLength(), 0) << c.x;
    }
    // Typing goes in at the caret.
    Mouse(e, WM_LBUTTONDOWN, 115, 10, MK_LBUTTON);
    Mouse(e, WM_LBUTTONUP, 115, 10);
    SendMessage(e->Handle(), WM_CHAR, 'e', 0);
    Settle();
    EXPECT_EQ(e->Lines()->Strings(0), "abcde");

    keybd_event(VK_CONTROL, 0, 0, 0);
    keybd_event('A', 0, 0, 0);
    keybd_event('A', 0, KEYEVENTF_KEYUP, 0);
    keybd_event(VK_CONTROL, 0, KEYEVENTF_KEYUP, 0);
    Settle();
    EXPECT_EQ(e->SelStart(), 0);
    EXPECT_EQ(e->SelLength(), 5);
    EXPECT_EQ(e->Lines()->Strings(0), "abcde");  // the key typed nothing
}

}  // namespace
