/*
 * Runs the floating palette from which a drawing tool is picked. A click on a tool button stores
 * its tag in PendingLineTool, the shared variable that tells the chart what to draw, while
 * delete-all and the spiral calendar act at once through the installed LineToolHost. The handlers
 * test that host for null, so the palette can exist before one is set. Closing merely hides the
 * form, so the same object and its buttons can be shown again.
 */
#include "charts/lines/LineToolBox.h"

#include "charts/lines/Line.h"
#include "charts/lines/LineGlyph.h"
#include "charts/lines/LineToolHost.h"
#include "controls/FormLayout.h"
#include "controls/XPCheckBox.h"
#include "foundation/ConfigureMgr.h"
#include "platform/MessageBox.h"

TLineToolBox* LineToolBox = nullptr;
int PendingLineTool = -1;

namespace {

constexpr uint8_t kUiSettings = 6; // defui.ini
constexpr int kButtonSize = 25;
constexpr int kGlyphSize = 21;
constexpr int MA_NOACTIVATE = 3;

// Not owned: nothing here deletes it, so a host must be replaced or cleared before it is
// destroyed.
LineToolHost* gHost = nullptr;

struct ButtonPlace {
    int tag, left, top;
};
// Columns start at 0, 26 and 52 and rows step by 26: a 25-pixel button plus one pixel. Each tag is
// also the index into buttons_, whose slot 0 stays empty.
constexpr ButtonPlace kButtons[] = {
    {1, 0, 0},     {2, 26, 0},    {3, 52, 0},    {4, 52, 52},   {5, 0, 104},   {6, 26, 104},
    {7, 0, 78},    {8, 52, 26},   {9, 52, 78},   {10, 26, 130}, {11, 0, 130},  {12, 26, 78},
    {13, 52, 130}, {14, 0, 156},  {15, 26, 156}, {16, 0, 182},  {17, 0, 208},  {18, 0, 234},
    {19, 26, 234}, {20, 26, 208}, {21, 52, 208}, {22, 26, 182}, {23, 52, 182}, {24, 0, 26},
    {25, 26, 26},  {26, 0, 52},   {27, 26, 52},  {28, 52, 156}, {29, 52, 104},
};

} // namespace

LineToolHost* GetLineToolHost() { return gHost; }
void SetLineToolHost(LineToolHost* host) { gHost = host; }

bool LineSnapEnabled()
{
    return !LineToolBox || LineToolBox->SnapChecked();
}

TLineToolBox::TLineToolBox(TComponent* owner) : TForm(owner)
{
    BuildControls();
    OnClose = Bind(this, &TLineToolBox::FormClose);
    XPCheckBox1->SetChecked(ConfigureMgr::Instance()->GetInt(kUiSettings, "UI", "LineSnap", 1) != 0);
    // Bound after the stored state is loaded, so that loading cannot trigger a write back.
    XPCheckBox1->OnClick = Bind(this, &TLineToolBox::XPCheckBox1Click);
}

TLineToolBox::~TLineToolBox()
{
    // Clears the global only if it still points here, so destroying one palette cannot drop
    // another.
    if (LineToolBox == this)
        LineToolBox = nullptr;
}

void TLineToolBox::BuildControls()
{
    SetCaption(u8"画线"_gbk);
    SetBorderStyle(bsToolWindow);
    SetBorderIcons(biSystemMenu);
    Font()->SetName("Tahoma");
    Font()->SetHeight(-11);
    SetClientWidth(115);
    SetClientHeight(280);
    for (const ButtonPlace& place : kButtons) {
        // Delete-all spans two columns: 25 + 1 + 25 = 51.
        const int width = place.tag == kLineToolDeleteAll ? 51 : kButtonSize;
        auto* b = Make<TSpeedButton>(this, place.left, place.top, width, kButtonSize);
        b->Flat = true;
        b->SetTag(place.tag);
        b->SetHint(GbkLiteral(LineToolHint(place.tag)));
        b->SetShowHint(true);
        if (place.tag == kLineToolSpiral) {
            // A group of its own lets the calendar button stay down beside a chosen tool of group
            // 7.
            b->GroupIndex = 1;
            b->AllowAllUp = true;
            b->OnClick = Bind(this, &TLineToolBox::B28Click);
        } else {
            // Group 7 makes the tools release one another. Group 0 makes delete-all a plain push
            // button that does not stay down, so BClick finds it up and sets the pending tool to
            // -1.
            b->GroupIndex = place.tag == kLineToolDeleteAll ? 0 : 7;
            b->AllowAllUp = true;
            b->OnClick = Bind(this, &TLineToolBox::BClick);
        }
        DrawGlyph(b, place.tag);
        buttons_[place.tag] = b;
    }
    XPCheckBox1 = Make<TXPCheckBox>(this, 5, 263, 70, 14, u8"自动吸附");
}

void TLineToolBox::DrawGlyph(TSpeedButton* button, int tag)
{
    TBitmap* glyph = button->Glyph();
    const int width = tag == kLineToolDeleteAll ? 2 * kGlyphSize + 4 : kGlyphSize;
    glyph->SetSize(width, kGlyphSize);
    DrawLineGlyph(glyph->Canvas()->Handle(), tag, width, kGlyphSize);
    glyph->TransparentColor = clWhite;
    glyph->Transparent = true;
}

bool TLineToolBox::SnapChecked() const
{
    return XPCheckBox1->Checked();
}

void TLineToolBox::ReleaseToolButton()
{
    if (PendingLineTool == -1)
        return;
    if (TSpeedButton* b = Button(PendingLineTool))
        b->SetDown(false);
}

void TLineToolBox::BClick(TObject* sender)
{
    auto* button = static_cast<TSpeedButton*>(sender);
    const int tag = int(button->Tag());
    // A second click on the pressed tool raises it, which AllowAllUp permits, and so cancels the
    // choice.
    PendingLineTool = button->Down() ? tag : -1;
    if (tag != kLineToolDeleteAll || !gHost || !gHost->ActivePaneIsKLine())
        return;
    if (ShowBox(Handle(), u8"删除所有的自画线吗？  "_gbk, u8"确认", MB_TOPMOST | MB_ICONQUESTION | MB_YESNO) == IDYES)
        gHost->DeleteAllLines();
}

void TLineToolBox::B28Click(TObject* sender)
{
    if (gHost && gHost->ActivePaneIsKLine())
        gHost->SetSpiralCalendar(static_cast<TSpeedButton*>(sender)->Down());
}

void TLineToolBox::XPCheckBox1Click(TObject*)
{
    ConfigureMgr::Instance()->WriteInt(kUiSettings, "UI", "LineSnap", XPCheckBox1->Checked() ? 1 : 0);
}

void TLineToolBox::FormClose(TObject*, TCloseAction& action)
{
    action = caHide;
    // Done before the host is called, while PendingLineTool still names the button to raise.
    ReleaseToolButton();
    if (!gHost)
        return;
    gHost->SetLineButtonUp();
    gHost->ClearDrawToolMenuItems();
}

void TLineToolBox::WndProc(TMessage& m)
{
    // The chart keeps the keyboard: the palette hands activation back.
    if (m.Msg == WM_ACTIVATE && m.WParam != 0) {
        // A nonzero WParam means activation, and TForm does not get to handle it. Deactivation
        // goes on to the base class.
        if (gHost)
            gHost->ActivateMainFrame();
        m.Result = 0;
        return;
    }
    if (m.Msg == WM_MOUSEACTIVATE) {
        // The click itself is still delivered, so the buttons work without the palette becoming
        // active.
        m.Result = MA_NOACTIVATE;
        return;
    }
    TForm::WndProc(m);
}
