// Canvases, bitmaps and string lists.
#include "support/GuiTest.h"
#include "support/TempFolder.h"

#include "platform/Text.h"
#include "platform/Vcl.h"

#include <string>
#include <vector>

namespace {

using VclGraphics = GuiTest;

// Exercises drawing surfaces and string lists by acting on them and reading the result back. The
// graphics tests paint through a canvas and then check single pixels, first in off-screen bitmaps
// and at the end in a shown form that carries three image controls. Pen, brush and mode stay set
// on a canvas between calls, so the order of setting and drawing matters. The string tests run
// without the GUI fixture and compare items, text, counts and notifications.
TEST_F(VclGraphics, CanvasDrawsWithItsPenBrushAndMode)
{
    TBitmap bmp;
    bmp.SetSize(40, 30);
    TCanvas* c = bmp.Canvas();
    c->Brush()->SetColor(clWhite);
    c->FillRect(RECT{0, 0, 40, 30});
    c->Pen()->SetColor(clBlue);
    c->Brush()->SetColor(clYellow);
    c->Rectangle(5, 5, 15, 15);
    EXPECT_EQ(c->Pixels(5, 5), clBlue);
    EXPECT_EQ(c->Pixels(10, 10), clYellow);
    EXPECT_EQ(c->Pixels(15, 15), clWhite);  // right and bottom edges left out

    // XOR twice gives back what was there.
    c->Pen()->SetMode(pmXor);
    // White XOR white is black, and black XOR white is white again. Row 20 lies below the
    // rectangle, so the line starts out on plain white.
    c->Pen()->SetColor(clWhite);
    c->MoveTo(0, 20);
    c->LineTo(40, 20);
    EXPECT_EQ(c->Pixels(3, 20), clBlack);
    // LineTo left the pen position at the end of the line, so it has to go back to retrace the
    // same pixels.
    c->MoveTo(0, 20);
    c->LineTo(40, 20);
    EXPECT_EQ(c->Pixels(3, 20), clWhite);

    c->Font()->SetName(u8"宋体"_gbk);
    // A negative height asks for the character height without internal leading, so the full text
    // height below can be more than 12 but not less.
    c->Font()->SetHeight(-12);
    SIZE one = c->TextExtent(u8"中"_gbk);
    SIZE two = c->TextExtent(u8"中文"_gbk);
    EXPECT_GT(one.cx, 0);
    EXPECT_EQ(two.cx, 2 * one.cx);
    EXPECT_GE(c->TextHeight("A"), 12);
}

TEST_F(VclGraphics, BitmapKeepsPixelsOnResizeAndRoundTripsThroughFiles)
{
    TempFolder folder;
    TBitmap bmp;
    bmp.SetSize(10, 10);
    bmp.Canvas()->SetPixels(2, 3, clRed);
    // Wider but lower: (2, 3) lies in both sizes and must survive, while (15, 3) is in the added
    // columns and must come up white.
    bmp.SetSize(20, 5);
    EXPECT_EQ(bmp.Canvas()->Pixels(2, 3), clRed);
    EXPECT_EQ(bmp.Canvas()->Pixels(15, 3), clWhite);
    std::string file = folder.Path("pic.bmp");
    ASSERT_TRUE(bmp.SaveToFile(file));
    TBitmap loaded;
    ASSERT_TRUE(loaded.LoadFromFile(file));
    EXPECT_EQ(loaded.Width(), 20);
    EXPECT_EQ(loaded.Height(), 5);
    EXPECT_EQ(loaded.Canvas()->Pixels(2, 3), clRed);
    // The failed load must leave the picture alone, as the drawing below still uses it.
    EXPECT_FALSE(loaded.LoadFromFile(folder.Path("missing.bmp")));

    // Drawn onto another canvas, the transparent colour is left out.
    TBitmap back;
    back.SetSize(20, 5);
    back.Canvas()->Brush()->SetColor(clGreen);
    back.Canvas()->FillRect(RECT{0, 0, 20, 5});
    loaded.Transparent = true;
    loaded.TransparentColor = clWhite;
    back.Canvas()->Draw(0, 0, &loaded);
    EXPECT_EQ(back.Canvas()->Pixels(2, 3), clRed);
    EXPECT_EQ(back.Canvas()->Pixels(10, 3), clGreen);
}

TEST(VclStrings, DelimitedTextQuotesAndSplits)
{
    struct Case {
        std::string comma;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {"a,b,c", {"a", "b", "c"}},
        {"\"a b\",c", {"a b", "c"}},
        {"\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {"", {}},
    };
    for (const Case& c : cases) {
        TStringList list;
        list.SetCommaText(c.comma);
        std::vector<std::string> got;
        for (int i = 0; i < list.Count(); ++i)
            got.push_back(list[i]);
        EXPECT_EQ(got, c.items) << c.comma;
        // Writing the list out and parsing it again must give the same items; the comma texts
        // themselves are not compared, so the quoting may differ.
        TStringList again;
        again.SetCommaText(list.CommaText());
        EXPECT_EQ(again.Text(), list.Text()) << c.comma;
    }
}

TEST(VclStrings, SortedListsFindValuesAndNotifyOncePerUpdate)
{
    TStringList list;
    int changes = 0;
    list.OnChange = [&](TObject*) { ++changes; };
    list.SetSorted(true);
    list.Duplicates = dupIgnore;
    list.BeginUpdate();
    // "apple" equals "Apple" when case is ignored and is dropped, which leaves Apple, fig, pear.
    for (const char* s : {"pear", "Apple", "fig", "apple"})
        list.Add(s);
    list.EndUpdate();
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0], "Apple");
    EXPECT_EQ(list[2], "pear");
    int at = -1;
    EXPECT_TRUE(list.Find("FIG", at));
    EXPECT_EQ(at, 1);
    // On a miss the index is where the text would be inserted: kiwi belongs after fig (1), at 2.
    EXPECT_FALSE(list.Find("kiwi", at));
    EXPECT_EQ(at, 2);

    TStringList values;
    values.SetText("ip=127.0.0.1\r\nport=13792\r\n");
    EXPECT_EQ(values.Values("PORT"), "13792");
    // An empty value removes the whole line, so the new name below lands at index 1.
    values.SetValues("port", "");
    EXPECT_EQ(values.Count(), 1);
    values.SetValues("user", u8"王五"_gbk);
    EXPECT_EQ(values.Names(1), "user");
}

}  // namespace

namespace {

TEST_F(VclGraphics, ImagesDrawAtSizeCentredOrStretched)
{
    TForm form(nullptr);
    form.SetColor(clWhite);
    form.SetBounds(0, 0, 200, 100);
    TImage* images[3];
    for (int i = 0; i < 3; ++i) {
        images[i] = new TImage(&form);
        images[i]->SetParent(&form);
        images[i]->SetBounds(i * 60, 0, 40, 40);
        images[i]->Picture()->SetSize(10, 10);
        images[i]->Picture()->Canvas()->Brush()->SetColor(clRed);
        images[i]->Picture()->Canvas()->FillRect(RECT{0, 0, 10, 10});
    }
    images[1]->Center = true;
    images[2]->Stretch = true;
    form.Show();
    // Paints at once; otherwise the pixels could be read before the images are drawn.
    UpdateWindow(form.Handle());
    HDC dc = GetDC(form.Handle());
    auto red = [&](int x, int y) { return GetPixel(dc, x, y) == RGB(255, 0, 0); };
    EXPECT_TRUE(red(0, 0));
    EXPECT_FALSE(red(12, 12));
    EXPECT_FALSE(red(60, 0));
    // Centring leaves (40 - 10) / 2 = 15 on either side, so the picture starts at 60 + 15 = 75.
    EXPECT_TRUE(red(75, 15));
    EXPECT_TRUE(red(120, 0));
    EXPECT_TRUE(red(159, 39));
    ReleaseDC(form.Handle(), dc);
}

}  // namespace
