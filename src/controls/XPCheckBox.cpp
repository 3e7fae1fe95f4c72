/*
 * Paints a check box and its caption and follows mouse, focus and check state so that the look
 * keeps up. WndProc takes painting, the state query and the Space toggle before TCheckBox, then
 * lets focus and mouse_ react to the message. OnPaint picks one state that selects either an image
 * or the colours of a box drawn pixel by pixel. DrawCaption, the last step of a paint, also brings
 * focused_ in line.
 */
#include "controls/XPCheckBox.h"

namespace {

// Colours of the box's inner pixels by their diagonal 0..20, per state.
struct Rgb {
    BYTE r, g, b;
    COLORREF Ref() const { return RGB(r, g, b); }
};
const Rgb kNormalDiag[21] = {
    {220, 220, 215}, {220, 220, 215}, {220, 220, 215}, {222, 222, 217}, {224, 224, 219}, {226, 226, 222},
    {229, 229, 226}, {232, 232, 229}, {236, 236, 233}, {239, 239, 236}, {241, 241, 239}, {243, 243, 241},
    {245, 245, 244}, {247, 247, 246}, {249, 249, 248}, {251, 251, 250}, {253, 253, 252}, {254, 254, 254},
    {255, 255, 255}, {255, 255, 255}, {255, 255, 255}};
const Rgb kHotDiag[21] = {
    {255, 240, 207}, {255, 237, 198}, {255, 233, 186}, {254, 228, 172}, {254, 223, 156}, {253, 217, 140},
    {253, 214, 132}, {252, 211, 124}, {252, 208, 116}, {251, 204, 107}, {251, 200, 99}, {250, 197, 90},
    {250, 194, 84}, {250, 192, 78}, {249, 189, 72}, {249, 187, 67}, {249, 185, 62}, {249, 183, 58},
    {248, 182, 54}, {248, 180, 51}, {248, 179, 48}};
const Rgb kPressedDiag[21] = {
    {176, 176, 167}, {176, 176, 167}, {176, 176, 167}, {179, 179, 170}, {183, 183, 173}, {188, 187, 177},
    {193, 193, 182}, {199, 198, 187}, {205, 204, 192}, {210, 209, 197}, {215, 213, 200}, {219, 218, 204},
    {223, 221, 207}, {227, 225, 211}, {230, 229, 214}, {234, 232, 217}, {237, 235, 219}, {239, 237, 221},
    {241, 239, 223}, {241, 239, 223}, {241, 239, 223}};

// OnPaint indexes its image slot arrays with these values, so their order must match.
enum BoxLook { stNormal, stHot, stPressed, stDisabled };

// The tick: for rows 3..9 of the box, the columns set.
const struct { int row; int from, to; } kTick[] = {
    {3, 9, 9}, {4, 8, 9}, {5, 3, 3}, {5, 7, 9}, {6, 3, 4}, {6, 6, 8}, {7, 3, 7}, {8, 4, 6}, {9, 5, 5}};

}  // namespace

// Clamps d to the table, so -3 reads entry 0 and 25 entry 20. A look other than hot or pressed
// takes the normal colours.
COLORREF CheckBoxDiagonalColor(int look, int d)
{
    const Rgb* table = look == stHot ? kHotDiag : look == stPressed ? kPressedDiag : kNormalDiag;
    return table[d < 0 ? 0 : d > 20 ? 20 : d].Ref();
}

TXPCheckBox::TXPCheckBox(TComponent* AOwner) : TCheckBox(AOwner) {}

void TXPCheckBox::SetImages(TImageList* list) { images_.Set(list); }

void TXPCheckBox::SetImage(ImageSlot slot, int index)
{
    index_[slot] = index;
    RepaintNow(this);
}

void TXPCheckBox::EnabledChanged()
{
    TCheckBox::EnabledChanged();
    if (HandleAllocated())
        InvalidateRect(Handle(), nullptr, FALSE);
}

void TXPCheckBox::TextChanged()
{
    TCheckBox::TextChanged();
    if (HandleAllocated())
        InvalidateRect(Handle(), nullptr, FALSE);
}

void TXPCheckBox::Click()
{
    // Every change of the check state comes through here.
    if (HandleAllocated())
        InvalidateRect(Handle(), nullptr, FALSE);
    TCheckBox::Click();
}

void TXPCheckBox::WndProc(TMessage& m)
{
    if (PaintsWholeWindow(this, m, [this](HDC dc) { OnPaint(dc); }))
        return;
    switch (m.Msg) {
    case BM_GETSTATE:
        // Focus is asked from the system rather than taken from focused_, which a paint without
        // images updates from this answer.
        m.Result = (Checked() ? BST_CHECKED : 0) | (HandleAllocated() && GetFocus() == Handle() ? BST_FOCUS : 0);
        return;
    case WM_KEYUP:
        if (m.WParam == VK_SPACE && Enabled()) {
            Clicked();  // the check box's own keyboard toggle
            return;
        }
        break;
    default:
        break;
    }
    TCheckBox::WndProc(m);
    switch (m.Msg) {
    case WM_SETFOCUS: OnFocusChange(true, true); break;
    case WM_KILLFOCUS: OnFocusChange(false, true); break;
    default: break;
    }
    mouse_.Track(this, m);
}

// Returns when nothing changed, so the messages and the paint can both report focus without
// raising OnEnter or OnExit twice. focused_ is set before the events run, so a repaint from a
// handler stops at this check.
void TXPCheckBox::OnFocusChange(bool entered, bool invalidate)
{
    if (entered == static_cast<bool>(focused_))
        return;
    focused_ = entered ? 1 : 0;
    if (entered && OnEnter)
        OnEnter(this);
    if (!entered && OnExit)
        OnExit(this);
    if (invalidate)
        Invalidate();
}

void TXPCheckBox::OnPaint(HDC dc)
{
    int w = Width(), h = Height();
    FillParentBackground(this, dc, w, h);
    // Disabled wins over pressed, pressed over hover; focus alone also gives the hot look.
    BoxLook state = !Enabled() ? stDisabled : mouse_.pressed ? stPressed : (mouse_.hover || focused_) ? stHot : stNormal;
    if (images_) {
        static const ImageSlot plain[] = {ciNormal, ciHover, ciDown, ciDisable};
        static const ImageSlot checked[] = {ciChecked, ciCheckedHover, ciCheckedDown, ciCheckedDisable};
        TCanvas canvas;
        canvas.SetHandle(dc);
        images_->Draw(&canvas, 0, 0, index_[(Checked() ? checked : plain)[state]], true);
        canvas.SetHandle(nullptr);
        DrawCaption(dc);
        return;
    }
    // Centres the 13-pixel box: h = 17 gives t = 2 and rows 2..14.
    int t = (h - 13) >> 1;
    if (state == stDisabled) {
        HBRUSH b = CreateSolidBrush(RGB(202, 200, 187));
        RECT box{1, t, 14, t + 13};
        FrameRect(dc, &box, b);
        DeleteObject(b);
    } else {
        for (int by = 0; by <= 12; ++by)
            for (int bx = 0; bx <= 12; ++bx) {
                // Inner pixels run 1..11 each way, so the diagonal is 0..20, the table's length;
                // bx = 4, by = 2 gives 3 + 1 = 4. The hot look fills the middle 7 x 7 with one
                // colour and keeps the gradient as a ring two pixels wide.
                COLORREF c;
                if (bx == 0 || by == 0 || bx == 12 || by == 12)
                    c = kCheckBorderColor;
                else if (state == stHot && bx >= 3 && bx <= 9 && by >= 3 && by <= 9)
                    c = RGB(231, 231, 227);
                else
                    c = CheckBoxDiagonalColor(state, (bx - 1) + (by - 1));
                SkinPixel(dc, 1 + bx, t + by, c);
            }
    }
    if (Checked())
        DrawCheckMarker(dc, t);
    DrawCaption(dc);
}

void TXPCheckBox::DrawCheckMarker(HDC dc, int top)
{
    COLORREF c = Enabled() ? RGB(33, 161, 33) : RGB(202, 200, 187);
    // The extra 1 is the box's left offset: with top = 2, the run for row 8, 4..6, lands on row
    // 10, columns 5..7.
    for (auto run : kTick)
        SkinRun(dc, 1 + run.from, top + run.row, 1 + run.to, top + run.row, c);
}

void TXPCheckBox::DrawCaption(HDC dc)
{
    int w = Width(), h = Height();
    if (w <= 17 || h <= 0)
        return;
    HGDIOBJ oldFont = SelectObject(dc, Font()->Handle());
    int oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldColor = SetTextColor(dc, Enabled() ? ColorToRGB(Font()->Color()) : kDisabledCaptionColor);
    RECT r{19, 0, w, h};
    DrawText(dc, Caption().c_str(), static_cast<int>(Caption().size()), &r, DT_WORDBREAK);
    SetTextColor(dc, oldColor);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
    // Runs inside a paint, hence false: invalidating would start another. With images the focus
    // alone decides; without them a mouse press counts as focus too.
    if (images_)
        OnFocusChange(Focused(), false);
    else
        OnFocusChange(mouse_.pressed || (SendMessage(Handle(), BM_GETSTATE, 0, 0) & BST_FOCUS), false);
}
