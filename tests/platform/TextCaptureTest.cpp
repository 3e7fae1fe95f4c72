// The text capture's view of what shows: a text drawn where a parent, an
// ancestor or a window stacked above hides part of it is not whole.
#include "support/GuiTest.h"

#include "platform/TextCapture.h"
#include "platform/Vcl.h"

#include <string>

namespace {

using TextCaptureTest = GuiTest;

bool SameRect(const RECT& a, const RECT& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Show(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// A form of panels, each holding labels (drawn on the panel's own image) and
// child windows (drawn on theirs) whose captions name where they stand.
class CaptureForm : public TForm {
public:
    CaptureForm() : TForm(nullptr)
    {
        SetClientWidth(300);
        SetClientHeight(160);
        // Inside the form: only the panel's own edges cut.
        TPanel* inside = MakePanel(this, 10, 10, 120, 60);
        MakeLabel(inside, 5, 5, "LabelWhole");
        MakeLabel(inside, 100, 5, "LabelPastRight");
        MakeChild(inside, 5, 25, 80, "ChildWhole");
        MakeChild(inside, 100, 25, 80, "ChildPastRight");
        MakeChild(inside, 5, 50, 100, "ChildPastBottom");
        // Partly beyond the form's right edge: the form cuts what the panel holds.
        TPanel* edge = MakePanel(this, 240, 90, 100, 60);
        MakeLabel(edge, 5, 5, "Near");
        MakeLabel(edge, 40, 5, "EdgeLabel");
        edgeChild = MakeChild(edge, 40, 25, 55, "EdgeChild");
        // Windows stacked above a text: the panel's own child over its label,
        // and a later sibling over a child window.
        TPanel* stack = MakePanel(this, 10, 90, 120, 60);
        MakeLabel(stack, 5, 5, "UnderChild");
        MakeChild(stack, 40, 0, 80, "");
        under = MakeChild(stack, 5, 30, 100, "UnderSibling");
        MakeChild(stack, 60, 28, 60, "");
        hidden = MakePanel(this, 150, 10, 120, 60);
        hidden->SetVisible(false);
    }

    TPanel* edgeChild = nullptr;
    TPanel* under = nullptr;
    TPanel* hidden = nullptr;

private:
    TPanel* MakePanel(TWinControl* parent, int left, int top, int width, int height)
    {
        auto* p = new TPanel(this);
        p->SetParent(parent);
        p->BevelOuter = bvNone;
        p->SetBounds(left, top, width, height);
        return p;
    }
    void MakeLabel(TWinControl* parent, int left, int top, const char* caption)
    {
        auto* l = new TLabel(this);
        l->SetParent(parent);
        l->SetBounds(left, top, 10, 13);
        l->SetCaption(caption);
    }
    TPanel* MakeChild(TWinControl* parent, int left, int top, int width, const char* caption)
    {
        TPanel* p = MakePanel(parent, left, top, width, 16);
        p->Alignment = taLeftJustify;
        p->SetCaption(caption);
        return p;
    }
};

// What the last repaint of the form drew for a caption.
const DrawnText* Drawn(const TextCapture& capture, const std::string& text)
{
    const DrawnText* found = nullptr;
    for (const DrawnText& t : capture.Texts())
        if (t.text == text)
            found = &t;
    return found;
}

TEST_F(TextCaptureTest, ATextHiddenByAParentAnAncestorOrAWindowAboveIsNotWhole)
{
    CaptureForm form;
    form.Show();
    TextCapture capture;
    RedrawWindow(form.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    ProcessMessages();
    struct Case {
        const char* text;
        bool whole;
    } cases[] = {
        {"LabelWhole", true},     {"LabelPastRight", false}, {"ChildWhole", true},   {"ChildPastRight", false},
        {"ChildPastBottom", false}, {"Near", true},          {"EdgeLabel", false},   {"EdgeChild", false},
        {"UnderChild", false},    {"UnderSibling", false},
    };
    for (const Case& c : cases) {
        const DrawnText* t = Drawn(capture, c.text);
        ASSERT_NE(t, nullptr) << c.text;
        EXPECT_EQ(t->Whole(), c.whole) << c.text << " at " << Show(t->run) << " in " << Show(t->visible);
    }
    // A child 100 pixels into a panel 120 wide shows its first 20 pixels; one
    // 40 pixels into a panel whose corner is 60 pixels from the form's right
    // edge shows 20 too; one 10 pixels above the panel's bottom, 10 rows.
    const struct {
        const char* text;
        RECT visible;
    } shown[] = {{"ChildPastRight", {0, 0, 20, 16}}, {"EdgeChild", {0, 0, 20, 16}}, {"ChildPastBottom", {0, 0, 100, 10}}};
    for (const auto& s : shown) {
        const DrawnText* t = Drawn(capture, s.text);
        EXPECT_TRUE(t && SameRect(t->visible, s.visible)) << s.text << " shows " << (t ? Show(t->visible) : "nothing");
    }
    // Drawn on a hidden panel, a text shows nowhere.
    HDC dc = GetDC(form.hidden->Handle());
    TextOut(dc, 5, 5, "Hidden", 6);
    ReleaseDC(form.hidden->Handle(), dc);
    const DrawnText* hidden = Drawn(capture, "Hidden");
    ASSERT_NE(hidden, nullptr);
    EXPECT_TRUE(hidden->visible.right <= hidden->visible.left) << "shows " << Show(hidden->visible);
}

TEST_F(TextCaptureTest, AWindowRaisedAboveItsSiblingShowsWhole)
{
    CaptureForm form;
    form.Show();
    form.under->BringToFront();
    ProcessMessages();
    TextCapture capture;
    RedrawWindow(form.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    ProcessMessages();
    const DrawnText* t = Drawn(capture, "UnderSibling");
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->Whole()) << "covered " << Show(t->covered);
}

// A chart draws into a section made for its window, which shows it at the
// same place: the window's edges cut what is drawn there; a bitmap of no
// window knows only its own.
TEST_F(TextCaptureTest, ASectionMadeForAWindowIsCutAsTheWindowIs)
{
    CaptureForm form;
    form.Show();
    HWND window = form.edgeChild->Handle();
    HBITMAP section = CreateWindowDIBSection(window, 55, 16, nullptr, nullptr);
    HBITMAP plain = CreateCompatibleBitmap(nullptr, 55, 16);
    ASSERT_NE(section, nullptr);
    TextCapture capture;
    for (HBITMAP bitmap : {section, plain}) {
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, bitmap);
        TextOut(dc, 0, 0, "Drawn", 5);
        SelectObject(dc, old);
        DeleteDC(dc);
    }
    ASSERT_EQ(capture.Texts().size(), 2u);
    const DrawnText& onSection = capture.Texts()[0];
    const DrawnText& onPlain = capture.Texts()[1];
    EXPECT_TRUE(SameRect(onSection.visible, RECT{0, 0, 20, 16})) << Show(onSection.visible);
    EXPECT_FALSE(onSection.Whole());
    EXPECT_TRUE(SameRect(onPlain.visible, RECT{0, 0, 55, 16})) << Show(onPlain.visible);
    DeleteObject(section);
    DeleteObject(plain);
}

// A view paints into a bitmap and copies it into its window: the texts show
// where the copy puts them, cut as the window is; a copy of a part of a text
// (a repaint of a part) leaves what the last whole copy showed.
TEST_F(TextCaptureTest, ABitmapCopiedIntoAWindowShowsAsTheWindowLetsIt)
{
    CaptureForm form;
    form.Show();
    HWND window = form.edgeChild->Handle();
    HBITMAP bitmap = CreateCompatibleBitmap(nullptr, 80, 16);
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(memory, bitmap);
    TextCapture capture;
    TextOut(memory, 10, 0, "Drawn", 5);
    ASSERT_EQ(capture.Texts().size(), 1u);
    const DrawnText& t = capture.Texts()[0];
    const RECT run = t.run;
    EXPECT_TRUE(SameRect(t.visible, RECT{0, 0, 80, 16})) << "before a copy: " << Show(t.visible);
    HDC dc = GetDC(window);
    // The bitmap's column 10 lands on the window's 5: of the window's 20
    // pixels that show, the text has the bitmap's 10 to 25.
    BitBlt(dc, 0, 0, 55, 16, memory, 5, 0, SRCCOPY);
    EXPECT_TRUE(SameRect(t.visible, RECT{5, 0, 25, 16})) << "copied: " << Show(t.visible);
    EXPECT_FALSE(t.Whole());
    BitBlt(dc, 0, 0, 20, 16, memory, 10, 0, SRCCOPY);
    EXPECT_TRUE(SameRect(t.visible, RECT{5, 0, 25, 16})) << "a part copied: " << Show(t.visible);
    ReleaseDC(window, dc);
    // Copied onto the form between its panels, it shows whole; its place in
    // the bitmap stays what it was.
    dc = GetDC(form.Handle());
    BitBlt(dc, 140, 75, 80, 16, memory, 0, 0, SRCCOPY);
    ReleaseDC(form.Handle(), dc);
    EXPECT_TRUE(SameRect(t.run, run));
    EXPECT_TRUE(t.Whole()) << "on the form: " << Show(t.visible) << " covered " << Show(t.covered);
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(bitmap);
}

// A bitmap made where a deleted one was is another surface: texts of a
// replaced view's bitmap must not read as neighbours of the new one's.
TEST_F(TextCaptureTest, ABitmapMadeWhereAGoneOneWasIsAnotherSurface)
{
    TextCapture capture;
    for (int k = 0; k < 2; ++k) {
        HBITMAP bitmap = CreateCompatibleBitmap(nullptr, 40, 16);
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, bitmap);
        TextOut(dc, 0, 0, "Drawn", 5);
        TextOut(dc, 0, 0, "Again", 5);
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    const std::vector<DrawnText>& texts = capture.Texts();
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0].surface, texts[1].surface);
    EXPECT_NE(texts[1].surface, texts[2].surface);
    EXPECT_EQ(texts[2].surface, texts[3].surface);
}

} // namespace
