// Forms and standard controls driven through window messages, as a user's
// clicks and keys arrive.
#include "support/GdiCanvas.h"
#include "support/GuiTest.h"
#include "support/ShownImage.h"

#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/Vcl.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using VclForms = GuiTest;

// SendMessage runs the window's handling before it returns, so a test can check the result on the
// next line. The point counts from the window's own corner.
void Click(HWND h, int x = 5, int y = 5)
{
    SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

// Queues the click instead of delivering it. ShowModal does not return until the form is finished,
// so its input has to be waiting in the queue before it is called.
void PostClick(HWND h)
{
    PostMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    PostMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
}

// Sends the text byte by byte, so a double-byte GBK character arrives as two WM_CHAR messages.
// Without the cast a signed char such as 0xB8 would be sign-extended, and the message would carry
// a huge value instead of 0xB8.
void Type(HWND h, const std::string& text)
{
    for (char c : text)
        SendMessage(h, WM_CHAR, static_cast<unsigned char>(c), 1);
}

// A control of kind C alone on a shown form.
template <class C>
struct OnShownForm {
    OnShownForm()
    {
        control.SetParent(&form);
        form.Show();
    }
    // The order of these two members matters. The control is built with the form's address and is
    // destroyed first, so it has left its owner before the form deletes what it still owns; the
    // other way round the form would delete a control that is not on the heap.
    TForm form{nullptr};
    C control{&form};
};

// A dialog laid out as the program's forms are: controls made in the
// constructor, handlers bound to member functions.
class TLoginForm : public TForm {
public:
    explicit TLoginForm(TComponent* owner) : TForm(owner)
    {
        SetCaption(u8"用户登录"_gbk);
        SetBorderStyle(bsDialog);
        SetBounds(0, 0, 300, 150);
        Label1 = new TLabel(this);
        Label1->SetParent(this);
        Label1->SetBounds(12, 16, 60, 14);
        Label1->SetCaption(u8"账号"_gbk);
        Edit1 = new TEdit(this);
        Edit1->SetParent(this);
        Edit1->SetBounds(80, 12, 200, 21);
        Button1 = new TButton(this);
        Button1->SetParent(this);
        Button1->SetBounds(120, 110, 75, 25);
        Button1->SetCaption(u8"确定"_gbk);
        Button1->Default = true;
        // Button1 is given no ModalResult, so its handler decides whether the form ends. Button2
        // has no handler and ends it through its ModalResult alone.
        Button1->OnClick = Bind(this, &TLoginForm::Button1Click);
        Button2 = new TButton(this);
        Button2->SetParent(this);
        Button2->SetBounds(205, 110, 75, 25);
        Button2->SetCaption(u8"取消"_gbk);
        Button2->Cancel = true;
        Button2->ModalResult = mrCancel;
        OnCreate = Bind(this, &TLoginForm::FormCreate);
    }
    void FormCreate(TObject*) { ++creates; }
    // Records the click even when it is refused. With an empty Edit1 the result is left alone and
    // a modal form stays open, which is why tests that want mrOk fill in "abc" first.
    void Button1Click(TObject* sender)
    {
        clicks.push_back(sender);
        if (!Edit1->Text().empty())
            SetModalResult(mrOk);
    }

    TLabel* Label1;
    TEdit* Edit1;
    TButton* Button1;
    TButton* Button2;
    int creates = 0;
    std::vector<TObject*> clicks;
};

// Pixels of a form as Qt draws it: what the user really sees.
std::vector<COLORREF> SeenPixels(TForm& form, const std::vector<POINT>& points)
{
    // The form is saved as a picture and read back, so the pixels come from what was drawn and not
    // from the controls' own state. If saving fails the result is empty, which makes the callers'
    // comparison fail.
    const std::string file = testing::TempDir() + OwnFileName("vcl_seen_form.bmp");
    std::vector<COLORREF> out;
    if (!form.SaveImage(file))
        return out;
    HBITMAP bmp = LoadBitmapFile(file.c_str());
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    for (POINT p : points)
        out.push_back(GetPixel(dc, p.x, p.y));
    // A bitmap cannot be deleted while it is selected into a device context, so the old one goes
    // back in first.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bmp);
    std::filesystem::remove(file);
    return out;
}

// Visibility is checked in two ways at each stage: by what the windows report and by the pixels,
// since a window could report itself hidden and still be drawn.
TEST_F(VclForms, ChildrenMadeInvisibleStayHiddenWhenTheFormShows)
{
    const COLORREF white = RGB(255, 255, 255), red = RGB(255, 0, 0), green = RGB(0, 255, 0), blue = RGB(0, 0, 255);
    TForm form(nullptr);
    // Without a border or title the whole 120 by 40 is client area, so a control's coordinates are
    // also those of the picture.
    form.SetBorderStyle(bsNone);
    form.SetBounds(0, 0, 120, 40);
    form.SetColor(static_cast<TColor>(white));
    auto panel = [&](COLORREF c, int left, bool visible) {
        auto* p = new TPanel(&form);
        p->BevelOuter = bvNone;
        p->SetColor(static_cast<TColor>(c));
        p->SetVisible(visible);
        p->SetParent(&form);
        p->SetBounds(left, 10, 20, 20);
        return p;
    };
    TPanel* shown = panel(red, 10, true);
    TPanel* hiddenPanel = panel(green, 40, false);
    // A plain window made without WS_VISIBLE.
    TestWindow plain;
    plain.handler = TestWindow::FillsEachPaint(blue);
    ASSERT_TRUE(plain.Create(WS_CHILD, 70, 10, 20, 20, form.Handle()));
    form.Show();
    ProcessMessages();

    EXPECT_TRUE(IsWindowVisible(shown->Handle()));
    EXPECT_FALSE(IsWindowVisible(hiddenPanel->Handle()));
    EXPECT_FALSE(IsWindowVisible(plain.hwnd));
    const std::vector<POINT> centres{{20, 20}, {50, 20}, {80, 20}};
    EXPECT_EQ(SeenPixels(form, centres), (std::vector<COLORREF>{red, white, white}));

    hiddenPanel->SetVisible(true);
    ShowWindow(plain.hwnd, SW_SHOW);
    ProcessMessages();
    EXPECT_TRUE(IsWindowVisible(hiddenPanel->Handle()));
    EXPECT_TRUE(IsWindowVisible(plain.hwnd));
    EXPECT_EQ(SeenPixels(form, centres), (std::vector<COLORREF>{red, green, blue}));

    // Hidden again, and still hidden after moving to another parent.
    ShowWindow(plain.hwnd, SW_HIDE);
    TForm other(nullptr);
    other.SetBounds(0, 0, 120, 40);
    other.Show();
    SetParent(plain.hwnd, other.Handle());
    ProcessMessages();
    EXPECT_FALSE(IsWindowVisible(plain.hwnd));
    // Had the move shown the window, its blue would be here: it keeps its place at 70 to 89 across
    // and 10 to 29 down in the new parent.
    EXPECT_EQ(SeenPixels(other, {{80, 20}}), (std::vector<COLORREF>{ColorToRGB(other.Color())}));
    DestroyWindow(plain.hwnd);
}

TEST_F(VclForms, OwnerDeletesComponentsAndChildrenLeaveTheirParent)
{
    auto* form = new TForm(nullptr);
    auto* panel = new TButton(form);
    panel->SetParent(form);
    auto* other = new TEdit(nullptr);  // parented, not owned
    other->SetParent(form);
    panel->SetName("Button1");
    EXPECT_EQ(form->FindComponent("BUTTON1"), panel);
    // The edit counts here through its parent, though the form does not own it. Components follow
    // the owner, controls the parent.
    EXPECT_EQ(form->ControlCount(), 2);
    delete panel;
    EXPECT_EQ(form->ComponentCount(), 0);
    EXPECT_EQ(form->ControlCount(), 1);
    // Taken before the form goes, because the edit is deleted with it and may not be asked
    // afterwards.
    HWND h = other->Handle();
    EXPECT_TRUE(IsWindow(h));
    delete form;  // the parent takes its child controls along
    EXPECT_FALSE(IsWindow(h));
}

TEST_F(VclForms, TextsRoundTripInGbkThroughTheWindows)
{
    TLoginForm form(nullptr);
    form.Show();
    char buf[64];
    // The title is read back through the Win32 call, the edit and button texts through their own
    // methods, so both ways must give the same GBK bytes. The four characters need 8 bytes and a
    // terminator.
    GetWindowText(form.Handle(), buf, sizeof buf);
    EXPECT_EQ(std::string(buf), u8"用户登录"_gbk);
    form.Edit1->SetText(u8"螺纹钢rb2405"_gbk);
    EXPECT_EQ(form.Edit1->Text(), u8"螺纹钢rb2405"_gbk);
    EXPECT_EQ(form.Button2->Caption(), u8"取消"_gbk);
}

TEST_F(VclForms, ClickReachesTheBoundHandlerWithItsSender)
{
    TLoginForm form(nullptr);
    form.Show();
    Click(form.Button1->Handle());
    ASSERT_EQ(form.clicks.size(), 1u);
    EXPECT_EQ(form.clicks[0], form.Button1);
    // A press outside the button, or on a disabled one, is no click.
    SendMessage(form.Button1->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    // The press lands on the button, but the release at x = 500 is far outside its 75 pixels,
    // which abandons the click.
    SendMessage(form.Button1->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(500, 5));
    form.Button1->SetEnabled(false);
    Click(form.Button1->Handle());
    EXPECT_EQ(form.clicks.size(), 1u);
}

TEST_F(VclForms, ShowModalReturnsTheResultAClickSets)
{
    TLoginForm form(nullptr);
    form.Edit1->SetText("abc");
    PostClick(form.Button1->Handle());
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_FALSE(form.Visible());
    EXPECT_EQ(form.creates, 1);

    PostClick(form.Button2->Handle());  // ModalResult of the button itself
    EXPECT_EQ(form.ShowModal(), mrCancel);
    EXPECT_EQ(form.creates, 1);
}

// The modal box disables the form under it, which takes the focus from its
// control; the control has it back once the box is gone.
TEST_F(VclForms, TheFocusComesBackAfterAModalBox)
{
    TLoginForm owner(nullptr);
    owner.Show();
    owner.Edit1->SetFocus();
    PumpPosted();
    ASSERT_EQ(GetFocus(), owner.Edit1->Handle());
    TLoginForm box(nullptr);
    box.Edit1->SetText("abc");
    box.Show();
    PostMessage(box.Edit1->Handle(), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(box.ShowModal(), mrOk);
    PumpPosted();
    EXPECT_EQ(GetFocus(), owner.Edit1->Handle());
}

// A box whose code names no active control still takes typed text in its
// first control, not in the owner's control it took the keys from.
TEST_F(VclForms, TypingInAModalBoxFillsItsFirstControl)
{
    TLoginForm owner(nullptr);
    owner.Show();
    owner.Edit1->SetFocus();
    PumpPosted();
    // SetTimer takes a plain function pointer, so the lambdas below cannot capture, and what they
    // use has to be static.
    static TLoginForm* box;
    static std::string typed;
    TLoginForm shown(nullptr);
    box = &shown;
    // A value the edit will not hold by itself: if it survives, the reading timer never ran.
    typed = "unread";
    // Both timers fire inside the modal loop. The first types after 10 ms, the second reads and
    // ends the box after 300 ms, which leaves time for the keys to arrive. Each kills itself on
    // its first tick.
    const UINT_PTR type = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        keybd_event('A', 0, 0, 0);
        keybd_event('A', 0, KEYEVENTF_KEYUP, 0);
    });
    const UINT_PTR read = SetTimer(nullptr, 0, 300, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        typed = box->Edit1->Text();
        box->SetModalResult(mrCancel);
    });
    EXPECT_EQ(shown.ShowModal(), mrCancel);
    KillTimer(nullptr, type);
    KillTimer(nullptr, read);
    EXPECT_EQ(typed, "a");
    EXPECT_EQ(owner.Edit1->Text(), "");
}

// A click on the form under a modal box activates the box again, so that
// Escape and typing still reach it.
TEST_F(VclForms, ActivatingTheFormUnderAModalBoxActivatesTheBox)
{
    static HWND owned, activeAfter;
    static TForm* shown;
    static int ticks;
    TLoginForm owner(nullptr);
    owner.Show();
    PumpPosted();
    TLoginForm box(nullptr);
    owned = owner.Handle();
    shown = &box;
    ticks = 0;
    activeAfter = nullptr;
    // Ticks come every 50 ms. The second activates the owner from under the box, and the sixth
    // looks at the result, so the box has four ticks to take the activation back.
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR, DWORD) {
        if (++ticks == 2)
            SetActiveWindow(owned);
        else if (ticks == 6) {
            activeAfter = GetActiveWindow();
            shown->SetModalResult(mrCancel);
        }
    });
    EXPECT_EQ(box.ShowModal(), mrCancel);
    KillTimer(nullptr, timer);
    EXPECT_EQ(activeAfter, box.Handle());
}

TEST_F(VclForms, EnterAndEscapePressDefaultAndCancelButtons)
{
    TLoginForm form(nullptr);
    form.Edit1->SetText("abc");
    form.Show();
    // Both keys go to the edit, not to a button. The form turns them into a press of its Default
    // button, whose handler accepts "abc", and of its Cancel button.
    PostMessage(form.Edit1->Handle(), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(form.ShowModal(), mrOk);
    PostMessage(form.Edit1->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(form.ShowModal(), mrCancel);
}

// With no window manager to take them, Alt+F4 on a control closes its form
// as the window's own default handling does; F4 alone is the control's.
TEST_F(VclForms, AltF4OnAControlClosesItsForm)
{
    static HWND edit;
    TLoginForm form(nullptr);
    form.Edit1->SetText("abc");
    form.Show();
    edit = form.Edit1->Handle();
    PostMessage(edit, WM_KEYDOWN, VK_F4, 0);
    // Bit 29 of lParam says that Alt is held, as in a real WM_SYSKEYDOWN. The plain F4 before it
    // is left to the edit.
    PostMessage(edit, WM_SYSKEYDOWN, VK_F4, 1 << 29);
    // Had the keys left the form open, Enter would end it as accepted.
    const UINT_PTR timer =
        SetTimer(nullptr, 0, 2000, [](HWND, UINT, UINT_PTR, DWORD) { PostMessage(edit, WM_KEYDOWN, VK_RETURN, 0); });
    EXPECT_EQ(form.ShowModal(), mrCancel);
    KillTimer(nullptr, timer);
    EXPECT_FALSE(form.Visible());
}

TEST_F(VclForms, CloseQueryCanRefuseAndCloseActionFrees)
{
    static bool destroyed;
    destroyed = false;
    static std::string farewell;
    farewell.clear();
    struct TFreeForm : TForm {
        explicit TFreeForm(TComponent* owner) : TForm(owner) { OnDestroy = Bind(this, &TFreeForm::FormDestroy); }
        ~TFreeForm() override { destroyed = true; }
        void FormDestroy(TObject*) { farewell = note; }  // the derived form is still whole
        std::string note = "bye";
    };
    // On the heap, since caFree makes the form delete itself; nothing here deletes it.
    auto* form = new TFreeForm(nullptr);
    bool allow = false;
    // allow is read at the moment of each WM_CLOSE, so the first is refused and the second goes
    // through to OnClose.
    form->OnCloseQuery = [&](TObject*, bool& can) { can = allow; };
    form->OnClose = [](TObject*, TCloseAction& action) { action = caFree; };
    form->Show();
    SendMessage(form->Handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(form->Visible());
    allow = true;
    SendMessage(form->Handle(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(form->Visible());
    // The form is still there right after WM_CLOSE, as the Visible call above needs, and is
    // deleted later from the message loop. The pointer must not be used after this line.
    EXPECT_TRUE(PumpUntil([] { return destroyed; }));
    EXPECT_EQ(farewell, "bye");
}

TEST_F(VclForms, KeyPreviewSeesKeysFirstAndCanEatThem)
{
    TLoginForm form(nullptr);
    form.Show();
    std::string order;
    form.KeyPreview = true;
    form.OnKeyPress = [&](TObject*, char& key) {
        order += 'F';
        if (key == 'x')
            key = 0;
    };
    form.Edit1->OnKeyPress = [&](TObject*, char& key) {
        order += 'E';
        if (key == 'b')
            key = 'B';
    };
    Type(form.Edit1->Handle(), "axb");
    // The a runs F then E, the x stops at F because the key was set to 0, and the b runs both,
    // with E turning it into B.
    EXPECT_EQ(order, "FEFFE");
    EXPECT_EQ(form.Edit1->Text(), "aB");
}

TEST_F(VclForms, EditLimitsBytesDigitsAndReadOnly)
{
    OnShownForm<TEdit> shown;
    TEdit& edit = shown.control;
    int changes = 0;
    edit.OnChange = [&](TObject*) { ++changes; };
    edit.SetMaxLength(5);
    Type(edit.Handle(), "12");
    edit.SetSelStart(2);
    // A double-byte character that would cross the limit is cut whole.
    SendMessage(edit.Handle(), WM_CHAR, '3', 1);
    // Two digits and two double-byte characters make 6 bytes against a limit of 5. Cutting at 5
    // would leave half of the second character, so the text ends after 4. Setting text is held to
    // the limit just like typing.
    edit.SetText("12" + u8"钢铁"_gbk);
    EXPECT_EQ(edit.Text(), "12" + u8"钢"_gbk);
    EXPECT_GE(changes, 3);

    edit.SetText("");
    edit.SetNumbersOnly(true);
    Type(edit.Handle(), "4a5");
    EXPECT_EQ(edit.Text(), "45");
    edit.SetReadOnly(true);
    Type(edit.Handle(), "6");
    EXPECT_EQ(edit.Text(), "45");

    edit.SelectAll();
    EXPECT_EQ(edit.SelLength(), 2);
    EXPECT_EQ(edit.SelText(), "45");
}

// A digits-only edit takes digits however they come; a sign the program
// wrote stays, and digits typed after it still get in, letters never.
TEST_F(VclForms, ADigitsOnlyEditTakesDigitsTypedCommittedOrPasted)
{
    OnShownForm<TEdit> shown;
    TEdit& edit = shown.control;
    edit.SetNumbersOnly(true);
    const std::string fullWidthFive = u8"５"_gbk;
    // WM_IME_CHAR carries a double-byte character in one value, lead byte above trail byte. The
    // unsigned casts keep the high bits of the bytes from spreading. A full-width 5 is not one of
    // the digits 0 to 9 and is refused.
    SendMessage(edit.Handle(), WM_IME_CHAR, WPARAM(uint8_t(fullWidthFive[0]) << 8 | uint8_t(fullWidthFive[1])), 0);
    SendMessage(edit.Handle(), WM_IME_CHAR, '7', 0);
    EXPECT_EQ(edit.Text(), "7");
    Clipboard()->SetAsText("12a");
    // One letter refuses the whole paste; the digits in front of it are not taken on their own.
    SendMessage(edit.Handle(), WM_PASTE, 0, 0);
    EXPECT_EQ(edit.Text(), "7");
    Clipboard()->SetAsText("12");
    SendMessage(edit.Handle(), WM_PASTE, 0, 0);
    EXPECT_EQ(edit.Text(), "712");

    edit.SetText("-3");
    edit.SetSelStart(2);
    Type(edit.Handle(), "x5");
    Clipboard()->SetAsText("b");
    SendMessage(edit.Handle(), WM_PASTE, 0, 0);
    // The filter looks at what is entered, not at the whole text. Otherwise the sign that is
    // already there would block the 5.
    EXPECT_EQ(edit.Text(), "-35");
}

// A window without a Qt edit hears an input method's character as its bytes,
// lead byte first, as WM_CHAR.
TEST_F(VclForms, AnInputMethodCharacterReachesAPaintedControlAsItsBytes)
{
    OnShownForm<TCustomControl> shown;
    TCustomControl& painted = shown.control;
    std::string heard;
    painted.OnKeyPress = [&](TObject*, char& key) { heard += key; };
    const std::string steel = u8"钢"_gbk;
    // One message in, two OnKeyPress calls out: the handler takes a single char, so the character
    // has to come in halves.
    SendMessage(painted.Handle(), WM_IME_CHAR, WPARAM(uint8_t(steel[0]) << 8 | uint8_t(steel[1])), 0);
    EXPECT_EQ(heard, steel);
}

TEST_F(VclForms, CheckBoxesToggleAndRadioButtonsExcludeEachOther)
{
    TForm form(nullptr);
    auto* check = new TCheckBox(&form);
    check->SetParent(&form);
    auto* group = new TGroupBox(&form);
    group->SetParent(&form);
    group->SetBounds(0, 30, 200, 100);
    TRadioButton* radios[3];
    for (int i = 0; i < 3; ++i) {
        radios[i] = new TRadioButton(&form);
        // Exclusion follows the parent, not the owner: the form owns all four radio buttons, but
        // these three share the group box.
        radios[i]->SetParent(group);
        radios[i]->SetBounds(8, 20 + 20 * i, 100, 17);
    }
    auto* outside = new TRadioButton(&form);
    outside->SetParent(&form);
    outside->SetChecked(true);
    form.Show();

    int clicks = 0;
    check->OnClick = [&](TObject*) { ++clicks; };
    Click(check->Handle());
    EXPECT_TRUE(check->Checked());
    Click(check->Handle());
    EXPECT_FALSE(check->Checked());
    check->SetChecked(true);  // as in the VCL, setting it runs OnClick too
    EXPECT_EQ(clicks, 3);

    Click(radios[0]->Handle());
    Click(radios[2]->Handle());
    EXPECT_FALSE(radios[0]->Checked());
    EXPECT_TRUE(radios[2]->Checked());
    EXPECT_TRUE(outside->Checked());  // another parent, another group
}

TEST_F(VclForms, MemoLinesFollowTheTextBothWays)
{
    OnShownForm<TMemo> shown;
    TMemo& memo = shown.control;
    memo.Lines()->Add(u8"第一行"_gbk);
    memo.Lines()->Add("second");
    // Add ends its line with CR LF, so the text has a break after the last line too. Text set by
    // hand needs none there: a, b and c with two breaks between them still count as three lines.
    EXPECT_EQ(memo.Text(), u8"第一行\r\nsecond\r\n"_gbk);
    memo.SetText("a\r\nb\r\nc");
    EXPECT_EQ(memo.Lines()->Count(), 3);
    EXPECT_EQ(memo.Lines()->Strings(2), "c");
}

// A graphic control that records the rectangle it was painted into.
class TProbe : public TGraphicControl {
public:
    using TGraphicControl::TGraphicControl;
    // Paints in its own coordinates, from (0, 0), though the pixels land on the parent's window.
    // The counter shows whether painting happened at all.
    void Paint() override
    {
        Canvas()->Brush()->SetColor(clRed);
        Canvas()->FillRect(ClientRect());
        ++paints;
    }
    int paints = 0;
};

TEST_F(VclForms, GraphicControlsPaintOnTheirParentAndGetItsMouse)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 200, 120);
    form.SetColor(clWhite);
    auto* probe = new TProbe(&form);
    probe->SetParent(&form);
    probe->SetBounds(50, 40, 30, 20);
    std::vector<POINT> downs;
    probe->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int x, int y) { downs.push_back({x, y}); };
    int clicks = 0;
    probe->OnClick = [&](TObject*) { ++clicks; };
    form.Show();
    UpdateWindow(form.Handle());
    EXPECT_GE(probe->paints, 1);

    HDC dc = GetDC(form.Handle());
    // The probe covers 50 to 79 across and 40 to 59 down: the right and bottom edges, 50 + 30 and
    // 40 + 20, are just outside. So (79, 59) is red, and (80, 59) and (49, 40) are the form's
    // white.
    EXPECT_EQ(GetPixel(dc, 50, 40), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 79, 59), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 80, 59), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 49, 40), RGB(255, 255, 255));
    ReleaseDC(form.Handle(), dc);

    // Sent to the form, since the probe has no window of its own. The form finds the control under
    // the point and subtracts its corner: (55, 45) becomes (5, 5).
    Click(form.Handle(), 55, 45);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].x, 5);
    EXPECT_EQ(downs[0].y, 5);
    EXPECT_EQ(clicks, 1);
    Click(form.Handle(), 10, 10);
    EXPECT_EQ(clicks, 1);
}

TEST_F(VclForms, AlignAndAnchorsFollowTheParentsSize)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 200);
    TButton top(&form), client(&form), right(&form);
    top.SetParent(&form);
    top.SetHeight(30);
    top.SetAlign(alTop);
    client.SetParent(&form);
    client.SetAlign(alClient);
    right.SetParent(&top);
    right.SetBounds(200, 2, 90, 20);
    // Holds on to the right edge of top. That edge is at 300 and the button ends at 290, so the
    // gap of 10 is kept: when top grows to 400 the button moves to 300 and stays 90 wide.
    right.SetAnchors(akTop | akRight);
    form.Show();
    EXPECT_EQ(top.Width(), 300);
    EXPECT_EQ(client.Top(), 30);
    // What alTop leaves over: 200 - 30 = 170, and 250 - 30 = 220 after the resize.
    EXPECT_EQ(client.Height(), 170);
    form.SetBounds(0, 0, 400, 250);
    EXPECT_EQ(top.Width(), 400);
    EXPECT_EQ(client.Height(), 220);
    EXPECT_EQ(right.Left(), 300);
    EXPECT_EQ(right.Width(), 90);
}

TEST_F(VclForms, TimerTicksWhileEnabled)
{
    TTimer timer(nullptr);
    timer.SetInterval(10);
    int ticks = 0;
    timer.OnTimer = [&](TObject*) { ++ticks; };
    EXPECT_TRUE(PumpUntil([&] { return ticks >= 2; }));
    timer.SetEnabled(false);
    int now = ticks;
    PumpTimerTurns(10, 3);  // its interval: a running timer ticked meanwhile
    EXPECT_EQ(ticks, now);
}

TEST_F(VclForms, ARestingTimerStaysEnabledAndTicksOnlyOnceWoken)
{
    TTimer timer(nullptr);
    timer.SetInterval(10);
    int ticks = 0;
    timer.OnTimer = [&](TObject*) {
        // Resting takes effect from within the tick, so the count stays at exactly 2 until Wake.
        if (++ticks == 2)
            timer.Rest();  // from its own tick, as its owners do
    };
    ASSERT_TRUE(PumpUntil([&] { return ticks >= 2; }));
    PumpTimerTurns(10, 3);
    EXPECT_EQ(ticks, 2);
    EXPECT_TRUE(timer.Enabled());
    EXPECT_TRUE(timer.Resting());
    timer.Wake();
    EXPECT_TRUE(PumpUntil([&] { return ticks >= 3; }));

    // Switched off, a wake does not start it; switched on, it runs.
    timer.Rest();
    timer.SetEnabled(false);
    EXPECT_FALSE(timer.Resting());
    timer.Wake();
    int now = ticks;
    PumpTimerTurns(10, 3);  // its interval: a running timer ticked meanwhile
    EXPECT_EQ(ticks, now);
    timer.Rest();
    EXPECT_FALSE(timer.Resting()) << "a timer that is off does not rest";
    timer.SetEnabled(true);
    EXPECT_TRUE(PumpUntil([&] { return ticks > now; }));
}

TEST_F(VclForms, PopupMenuAnsweredThroughTheSeam)
{
    TForm form(nullptr);
    TPopupMenu menu(&form);
    std::vector<int> clicked;
    for (int i = 0; i < 3; ++i) {
        auto* item = new TMenuItem(&menu);
        item->SetCaption(i == 1 ? AnsiString("-") : "&Item" + std::to_string(i));
        item->SetTag(10 + i);
        item->RadioItem = true;
        item->AutoCheck = true;
        // One handler body serves all items of this loop, and the tag of the sender tells which
        // was chosen: 10, 11 or 12.
        item->OnClick = [&](TObject* s) { clicked.push_back(static_cast<TMenuItem*>(s)->Tag()); };
        menu.Items()->Add(item);
    }
    auto* sub = new TMenuItem(&menu);
    sub->SetCaption("More");
    // The empty item gives More a child from the start, which makes it a sub-menu before its real
    // contents exist.
    sub->Add(new TMenuItem(&menu));  // filled when opened
    int opened = 0;
    // Runs when the sub-menu opens and replaces the contents, as a menu built on demand does.
    // Clearing first keeps a second opening from adding Late twice.
    sub->OnClick = [&](TObject*) {
        ++opened;
        sub->Clear();
        auto* late = new TMenuItem(&menu);
        late->SetCaption("Late");
        late->SetTag(99);
        late->OnClick = [&](TObject* s) { clicked.push_back(static_cast<TMenuItem*>(s)->Tag()); };
        sub->Add(late);
    };
    menu.Items()->Add(sub);

    // The hook stands for the user: it gets the menu's root and returns the chosen item. The third
    // item carries tag 12 and, through AutoCheck, ends up checked.
    auto old = SetMenuChoiceHook([](TMenuItem* root) { return root->Items(2); });
    menu.Popup(0, 0);
    EXPECT_TRUE(menu.Items()->Items(2)->Checked());
    // Late is found only if More has been filled before the hook runs, so this also checks the
    // order: open first, then choose.
    SetMenuChoiceHook([](TMenuItem* root) { return root->Find("More")->Find("Late"); });
    menu.Popup(0, 0);
    SetMenuChoiceHook([](TMenuItem*) { return nullptr; });
    menu.Popup(0, 0);
    SetMenuChoiceHook(old);
    EXPECT_EQ(clicked, (std::vector<int>{12, 99}));
    EXPECT_GE(opened, 1);
}

}  // namespace

namespace {

TEST_F(VclForms, Win32PopupMenuReturnsTheCommandOrPostsIt)
{
    TestWindow owner;
    owner.Create();
    HMENU menu = CreatePopupMenu();
    AppendMenu(menu, MF_STRING, 101, u8"买入"_gbk.c_str());
    AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenu(menu, MF_STRING | MF_GRAYED, 102, u8"卖出"_gbk.c_str());
    HMENU sub = CreatePopupMenu();
    AppendMenu(sub, MF_STRING, 201, "K线");
    AppendMenu(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "More");
    MENUITEMINFO info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_STRING | MIIM_STATE;
    info.wID = 100;
    info.fState = MFS_CHECKED;
    info.dwTypeData = const_cast<char*>("First");
    // TRUE makes the 0 a position and not a command id, so First goes to the top and the others
    // move down. With the separator and the sub-menu that makes five entries, and the sub-menu is
    // at index 4.
    InsertMenuItem(menu, 0, TRUE, &info);
    EXPECT_EQ(GetMenuItemCount(menu), 5);
    EXPECT_EQ(GetMenuItemID(menu, 0), 100u);
    EXPECT_EQ(GetSubMenu(menu, 4), sub);
    EXPECT_EQ(CheckMenuItem(menu, 100, MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));

    UINT wanted = 201;
    auto old = SetMenuChoiceHook([&](TMenuItem* root) -> TMenuItem* {
        // A std::function, because a lambda cannot call itself by name. It searches the tree depth
        // first and takes an item without children whose tag is the wanted command id; separators
        // are passed over.
        std::function<TMenuItem*(TMenuItem*)> find = [&](TMenuItem* m) -> TMenuItem* {
            for (int i = 0; i < m->Count(); ++i) {
                TMenuItem* it = m->Items(i);
                if (it->Count() == 0 && static_cast<UINT>(it->Tag()) == wanted && !it->IsLine())
                    return it;
                if (TMenuItem* f = find(it))
                    return f;
            }
            return nullptr;
        };
        return find(root);
    });
    // With TPM_RETURNCMD the id comes back as the result, and 0 means that nothing was chosen.
    // Without the flag, further down, the result tells success and the id is posted to the owner
    // as WM_COMMAND.
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner.hwnd, nullptr), 201);
    EXPECT_EQ(owner.Count(WM_INITMENUPOPUP), 2);  // the menu and its sub-menu
    wanted = 102;  // disabled: nothing chosen
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, owner.hwnd, nullptr), 0);
    wanted = 101;
    EXPECT_TRUE(TrackPopupMenu(menu, 0, 0, 0, 0, owner.hwnd, nullptr));
    SetMenuChoiceHook(old);
    // The command was posted, so it takes a turn of the loop to arrive. A count of 1 also shows
    // that the two TPM_RETURNCMD calls sent none.
    EXPECT_TRUE(PumpUntil([&] { return owner.Count(WM_COMMAND) == 1; }));
    for (auto& e : owner.log) {
        if (e.msg == WM_COMMAND) {
            EXPECT_EQ(LOWORD(e.wParam), 101);
        }
    }
    EXPECT_TRUE(DestroyMenu(menu));
    EXPECT_EQ(GetMenuItemCount(sub), -1);  // went with its parent
}

}  // namespace

namespace {

TEST_F(VclForms, ApplicationSeesPostedMessagesAndHints)
{
    TestWindow target;
    target.Create();
    std::vector<UINT> seen;
    Application->OnMessage = [&](MSG& msg, bool& handled) {
        seen.push_back(msg.message);
        handled = msg.message == WM_USER + 2;  // eaten before the window sees it
    };
    PostMessage(target.hwnd, WM_USER + 1, 0, 0);
    PostMessage(target.hwnd, WM_USER + 2, 0, 0);
    Application->ProcessMessages();
    // The handler captures a local of this test and Application lives on, so it has to be taken
    // off again.
    Application->OnMessage = nullptr;
    EXPECT_EQ(seen, (std::vector<UINT>{WM_USER + 1, WM_USER + 2}));
    EXPECT_EQ(target.Count(WM_USER + 1), 1);
    EXPECT_EQ(target.Count(WM_USER + 2), 0);

    TForm form(nullptr);
    auto* button = new TButton(&form);
    button->SetParent(&form);
    button->SetHint(u8"下单"_gbk);
    button->SetShowHint(true);
    form.Show();
    std::vector<std::string> hints;
    Application->OnHint = [&](TObject*) { hints.push_back(Application->Hint()); };
    SendMessage(button->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
    SendMessage(button->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(4, 3));
    EXPECT_EQ(hints, std::vector<std::string>{u8"下单"_gbk});

    // The hint goes when the mouse leaves its control, windowed or drawn on
    // its parent, so that a tooltip showing it goes too.
    SendMessage(button->Handle(), WM_MOUSELEAVE, 0, 0);
    auto* speed = new TSpeedButton(&form);
    speed->SetParent(&form);
    speed->SetBounds(100, 60, 30, 20);
    speed->SetHint(u8"走势图"_gbk);
    speed->SetShowHint(true);
    // The speed button has no window, so its mouse messages come through the form. It covers 100
    // to 129 across: 110 is on it and 160 is past it.
    SendMessage(form.Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(110, 70));
    SendMessage(form.Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(160, 70));
    SendMessage(form.Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(110, 70));
    SendMessage(form.Handle(), WM_MOUSELEAVE, 0, 0);
    Application->OnHint = nullptr;
    // An empty text stands for the hint going away. After the button's own pair come two visits to
    // the speed button, the first ended by moving off it, the second by leaving the form.
    EXPECT_EQ(hints, (std::vector<std::string>{u8"下单"_gbk, "", u8"走势图"_gbk, "", u8"走势图"_gbk, ""}));
}

// A key press that the application's hook takes brings no character after
// it (a hot key's "-" must not also open the keyboard wizard); one passed on
// does.
TEST_F(VclForms, AKeyTheApplicationTookBringsNoCharacter)
{
    TestWindow target;
    target.Create();
    SetFocus(target.hwnd);
    PumpPosted();
    for (bool take : {false, true}) {
        SCOPED_TRACE(take ? "taken" : "passed on");
        const int chars = target.Count(WM_CHAR), downs = target.Count(WM_KEYDOWN);
        Application->OnMessage = [&](MSG& msg, bool& handled) { handled = take && msg.message == WM_KEYDOWN; };
        keybd_event('A', 0, 0, 0);
        keybd_event('A', 0, KEYEVENTF_KEYUP, 0);
        PumpPosted();
        Application->OnMessage = nullptr;
        EXPECT_EQ(target.Count(WM_KEYDOWN) - downs, take ? 0 : 1);
        EXPECT_EQ(target.Count(WM_CHAR) - chars, take ? 0 : 1);
    }
}

// The application's hook hears of every key typed into an edit before the
// edit acts on it, once; an edit that takes digits only (a price field)
// refuses the characters of Enter and Esc, not their keys.
TEST_F(VclForms, EveryKeyTypedIntoAnEditReachesTheApplicationFirstAndOnce)
{
    struct DigitsEdit : TEdit {
        using TEdit::TEdit;
        // Returning false refuses the character. Enter and Escape bring characters too, 13 and 27,
        // which fall outside the digits.
        bool FilterChar(char& key) override { return key >= '0' && key <= '9'; }
    };
    OnShownForm<DigitsEdit> shown;
    DigitsEdit& edit = shown.control;
    TForm& form = shown.form;
    edit.SetFocus();
    PumpPosted();
    std::vector<WPARAM> downs;
    Application->OnMessage = [&](MSG& msg, bool&) {
        if (msg.message == WM_KEYDOWN)
            downs.push_back(msg.wParam);
    };
    // A digit the edit takes, a letter it refuses, and the two keys whose characters it refuses:
    // the hook must hear all four, though just the 7 reaches the text.
    for (BYTE vk : {BYTE('7'), BYTE(VK_RETURN), BYTE('A'), BYTE(VK_ESCAPE)}) {
        keybd_event(vk, 0, 0, 0);
        keybd_event(vk, 0, KEYEVENTF_KEYUP, 0);
    }
    PumpPosted();
    Application->OnMessage = nullptr;
    EXPECT_EQ(downs, (std::vector<WPARAM>{'7', VK_RETURN, 'A', VK_ESCAPE}));
    EXPECT_EQ(edit.Text(), "7");

    // A plain edit passes Enter back up to its window: still heard once.
    TEdit plain(&form);
    plain.SetParent(&form);
    plain.SetTop(30);
    plain.SetFocus();
    PumpPosted();
    downs.clear();
    Application->OnMessage = [&](MSG& msg, bool&) {
        if (msg.message == WM_KEYDOWN)
            downs.push_back(msg.wParam);
    };
    for (BYTE vk : {BYTE('8'), BYTE(VK_RETURN), BYTE(VK_RIGHT)}) {
        keybd_event(vk, 0, 0, 0);
        keybd_event(vk, 0, KEYEVENTF_KEYUP, 0);
    }
    PumpPosted();
    Application->OnMessage = nullptr;
    EXPECT_EQ(downs, (std::vector<WPARAM>{'8', VK_RETURN, VK_RIGHT}));
    EXPECT_EQ(plain.Text(), "8");
}

TEST_F(VclForms, FormEventsPlacementAndStyles)
{
    std::string events;
    TForm form(nullptr);
    form.OnCreate = [&](TObject*) { events += "C"; };
    form.OnShow = [&](TObject*) { events += "S"; };
    form.OnResize = [&](TObject*) { events += "R"; };
    form.OnPaint = [&](TObject* s) {
        events += "P";
        static_cast<TForm*>(s)->Canvas()->Brush()->SetColor(clNavy);
        static_cast<TForm*>(s)->Canvas()->FillRect(RECT{0, 0, 10, 10});
    };
    form.OnHide = [&](TObject*) { events += "H"; };
    form.SetBounds(0, 0, 200, 100);
    // Placement happens when the form is shown and replaces the position from SetBounds; the size
    // of 200 by 100 stays.
    form.SetPosition(poScreenCenter);
    form.SetBorderStyle(bsDialog);
    form.SetFormStyle(fsStayOnTop);
    form.Show();
    UpdateWindow(form.Handle());
    EXPECT_EQ(form.Left(), (Screen->Width() - 200) / 2);
    EXPECT_EQ(form.Top(), (Screen->Height() - 100) / 2);
    EXPECT_TRUE(GetWindowLongPtr(form.Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_TRUE(GetWindowLongPtr(form.Handle(), GWL_EXSTYLE) & WS_EX_DLGMODALFRAME);
    HDC dc = GetDC(form.Handle());
    EXPECT_EQ(GetPixel(dc, 5, 5), RGB(0, 0, 0x80));
    ReleaseDC(form.Handle(), dc);
    form.SetWidth(260);
    form.Hide();
    // Created once and first, shown before painted, resized, hidden last.
    EXPECT_EQ(events[0], 'C');
    ASSERT_NE(events.find('P'), std::string::npos);
    EXPECT_LT(events.find('S'), events.find('P'));
    EXPECT_NE(events.find('R'), std::string::npos);
    EXPECT_EQ(events.back(), 'H');
    EXPECT_EQ(std::count(events.begin(), events.end(), 'C'), 1);
}

TEST_F(VclForms, MdiChildPanesLiveInsideTheMainForm)
{
    // The application keeps this pointer after the test, while main is a local, so the old one is
    // put back at the end.
    TForm* oldMain = Application->MainForm;
    TForm main(nullptr);
    main.SetFormStyle(fsMDIForm);
    Application->MainForm = &main;
    main.Show();
    auto* pane = new TForm(&main);
    pane->SetFormStyle(fsMDIChild);
    pane->SetBounds(10, 10, 100, 80);
    pane->Show();
    EXPECT_EQ(GetParent(pane->Handle()), main.Handle());
    EXPECT_TRUE(GetWindowLongPtr(pane->Handle(), GWL_STYLE) & WS_CHILD);
    EXPECT_EQ(main.MDIChildCount(), 1);
    EXPECT_EQ(main.ActiveMDIChild(), pane);
    bool canClose = false;
    pane->OnCloseQuery = [&](TObject*, bool& can) { can = canClose; };
    EXPECT_FALSE(main.CloseQuery());  // a pane can keep the main form open
    canClose = true;
    EXPECT_TRUE(main.CloseQuery());
    Application->MainForm = oldMain;
}

TEST_F(VclForms, PaintBoxLabelsAndScreenCursor)
{
    TForm form(nullptr);
    form.SetColor(clWhite);
    auto* box = new TPaintBox(&form);
    box->SetParent(&form);
    box->SetBounds(20, 20, 40, 30);
    RECT painted{};
    box->OnPaint = [&](TObject* s) {
        auto* b = static_cast<TPaintBox*>(s);
        painted = b->ClientRect();
        b->Canvas()->Brush()->SetColor(clGreen);
        b->Canvas()->FillRect(painted);
    };
    auto* label = new TLabel(&form);
    label->SetParent(&form);
    label->SetTop(70);
    label->SetCaption(u8"合约代码"_gbk);
    int autoWidth = label->Width();
    label->SetCaption(u8"合约代码和名称"_gbk);
    EXPECT_GT(label->Width(), autoWidth);  // AutoSize follows the caption
    label->SetLinkStyle(true);
    EXPECT_TRUE(label->Font()->Style().Contains(fsUnderline));
    EXPECT_EQ(label->Cursor(), crHandPoint);
    form.Show();
    UpdateWindow(form.Handle());
    // The box paints in its own coordinates, while the pixels below are read in the form's: the
    // box starts at (20, 20), and x = 20 + 40 = 60 is the first column outside it.
    EXPECT_EQ(painted, (RECT{0, 0, 40, 30}));
    HDC dc = GetDC(form.Handle());
    EXPECT_EQ(GetPixel(dc, 20, 20), RGB(0, 0x80, 0));
    EXPECT_EQ(GetPixel(dc, 60, 20), RGB(255, 255, 255));
    ReleaseDC(form.Handle(), dc);

    Screen->SetCursor(crHourGlass);
    EXPECT_EQ(Screen->Cursor(), crHourGlass);
    EXPECT_NE(Screen->Cursors(crHourGlass), nullptr);
    Screen->SetCursor(crDefault);
    EXPECT_EQ(Screen->Cursor(), crDefault);
}

// A value label laid out against a right or centre line grows away from it
// as its caption changes, as the forms were laid out to expect.
TEST_F(VclForms, AnAutoSizedLabelKeepsItsAlignedEdge)
{
    TForm form(nullptr);
    struct Case {
        TAlignment alignment;
        // The measure that must hold still: the left edge, the right edge or the centre. The
        // centre is doubled to keep it a whole number.
        int (*anchor)(const TLabel*);
    } cases[] = {
        {taLeftJustify, [](const TLabel* l) { return l->Left(); }},
        {taRightJustify, [](const TLabel* l) { return l->Left() + l->Width(); }},
        {taCenter, [](const TLabel* l) { return 2 * l->Left() + l->Width(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alignment);
        auto* label = new TLabel(&form);
        label->SetParent(&form);
        label->SetBounds(100, 10, 60, 13);
        label->Alignment = c.alignment;
        label->SetCaption("12");
        // A centre moves by at most half a pixel (one unit of its doubled
        // measure) each time the width changes by an odd number.
        int anchor = c.anchor(label);
        for (const char* caption : {"1810.34", "9", "123456789012"}) {
            label->SetCaption(caption);
            // If the width grows by 7, say, the left edge can move by 3 or 4, and the doubled
            // centre changes by 7 - 6 = 1 or 7 - 8 = -1.
            EXPECT_NEAR(c.anchor(label), anchor, c.alignment == taCenter ? 1 : 0) << caption;
            // Taken anew each time, so the allowance is for one change and does not have to cover
            // several in a row.
            anchor = c.anchor(label);
        }
    }
}

// A status label that turns from a blue hint to a red error with the same
// words (a refused query that repeats the date format) must show the red.
TEST_F(VclForms, ALabelRepaintsWhenOnlyItsColourChanges)
{
    TForm form(nullptr);
    form.SetColor(clWhite);
    auto* label = new TLabel(&form);
    label->SetParent(&form);
    label->SetBounds(10, 10, 0, 0);
    label->SetCaption(u8"日期格式为YYYYMMDD"_gbk);
    label->Font()->SetColor(clBlue);
    form.Show();
    UpdateWindow(form.Handle());
    // Antialiased text: pixels where one channel leads.
    const auto inkOf = [&](int channel) {
        HDC dc = GetDC(form.Handle());
        int n = 0;
        for (int y = label->Top(); y < label->Top() + label->Height(); ++y)
            for (int x = label->Left(); x < label->Left() + label->Width(); ++x) {
                const COLORREF c = GetPixel(dc, x, y);
                const int rgb[] = {GetRValue(c), GetGValue(c), GetBValue(c)};
                n += rgb[channel] > 200 && rgb[(channel + 1) % 3] < 120 && rgb[(channel + 2) % 3] < 120;
            }
        ReleaseDC(form.Handle(), dc);
        return n;
    };
    constexpr int kRed = 0, kBlue = 2;
    EXPECT_GT(inkOf(kBlue), 10);
    label->Font()->SetColor(clRed);
    // UpdateWindow paints only what has been marked as out of date. The red can appear here only
    // if the colour change itself marked the label, since the caption is the same.
    UpdateWindow(form.Handle());
    EXPECT_GT(inkOf(kRed), 10);
    EXPECT_EQ(inkOf(kBlue), 0);
}

}  // namespace

namespace {

TEST_F(VclForms, EnterInAMemoIsANewLineNotTheDefaultButton)
{
    TLoginForm form(nullptr);
    // Filled in so that Enter would succeed if it reached the default button; with an empty edit
    // the first check would prove nothing.
    form.Edit1->SetText("abc");
    auto* memo = new TMemo(&form);
    memo->SetParent(&form);
    memo->SetBounds(12, 40, 200, 60);
    form.Show();
    SendMessage(memo->Handle(), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(form.ModalResult(), mrNone);
    memo->SetReadOnly(true);  // read-only: Enter is the dialog's again
    SendMessage(memo->Handle(), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(form.ModalResult(), mrOk);
}

}  // namespace

namespace {

TEST_F(VclForms, MainMenuBarSitsAboveTheAlignedControls)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 300, 200);
    auto* toolbar = new TPanel(&form);
    toolbar->SetParent(&form);
    toolbar->SetHeight(30);
    toolbar->SetAlign(alTop);
    auto* body = new TPanel(&form);
    body->SetParent(&form);
    body->SetAlign(alClient);
    auto* menu = new TMainMenu(&form);
    auto* file = new TMenuItem(menu);
    file->SetCaption(u8"文件(&F)"_gbk);
    menu->Items()->Add(file);
    int fills = 0;
    std::vector<int> clicked;
    file->OnClick = [&](TObject*) {
        ++fills;
        file->Clear();
        for (int i = 0; i < 2; ++i) {
            auto* item = new TMenuItem(menu);
            item->SetCaption("Item" + std::to_string(i));
            item->SetTag(i);
            item->OnClick = [&](TObject* s) { clicked.push_back(static_cast<TMenuItem*>(s)->Tag()); };
            file->Add(item);
        }
    };
    form.SetMenu(menu);
    form.Show();
    ASSERT_NE(menu->Bar(), nullptr);
    EXPECT_EQ(menu->Bar()->Parent(), &form);
    EXPECT_EQ(menu->Bar()->Top(), 0);
    int barHeight = menu->Bar()->Height();
    EXPECT_EQ(toolbar->Top(), barHeight);
    EXPECT_EQ(body->Top(), barHeight + 30);

    // The second item exists only after file's OnClick has filled the menu. Returning nothing for
    // a shorter one keeps the hook from asking for an item that is not there.
    auto old = SetMenuChoiceHook([](TMenuItem* root) { return root->Count() > 1 ? root->Items(1) : nullptr; });
    menu->DropDown(0);
    SetMenuChoiceHook(old);
    EXPECT_GE(fills, 1);
    EXPECT_EQ(clicked, std::vector<int>{1});
}

}  // namespace

namespace {

TEST_F(VclForms, MouseEnterAndLeaveForWindowedAndGraphicControls)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 200, 100);
    auto* panel = new TPanel(&form);
    panel->SetParent(&form);
    panel->SetBounds(0, 0, 150, 80);
    auto* label = new TLabel(&form);
    label->SetParent(panel);
    // Without a caption an auto-sized label could shrink away; fixed, it covers 10 to 49 across
    // and 10 to 23 down.
    label->SetAutoSize(false);
    label->SetBounds(10, 10, 40, 14);
    std::string events;
    panel->OnMouseEnter = [&](TObject*) { events += "P+"; };
    panel->OnMouseLeave = [&](TObject*) { events += "P-"; };
    label->OnMouseEnter = [&](TObject*) { events += "L+"; };
    label->OnMouseLeave = [&](TObject*) { events += "L-"; };
    form.Show();
    HWND h = panel->Handle();
    // The first move enters the panel, and the second, still on it, adds nothing. Then the mouse
    // goes onto the label, off it and on again. The label is drawn on the panel, so the panel does
    // not report a leave for that. When the mouse leaves the window both end, the label first.
    SendMessage(h, WM_MOUSEMOVE, 0, MAKELPARAM(100, 50));
    SendMessage(h, WM_MOUSEMOVE, 0, MAKELPARAM(101, 50));
    SendMessage(h, WM_MOUSEMOVE, 0, MAKELPARAM(15, 15));
    SendMessage(h, WM_MOUSEMOVE, 0, MAKELPARAM(100, 15));
    SendMessage(h, WM_MOUSEMOVE, 0, MAKELPARAM(15, 15));
    SendMessage(h, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(events, "P+L+L-L+L-P-");
}

}  // namespace

namespace {

TEST_F(VclForms, EditSelectsItsTextWhenFocusedFromTheKeyboard)
{
    TForm form(nullptr);
    auto* a = new TEdit(&form);
    a->SetParent(&form);
    auto* b = new TEdit(&form);
    b->SetParent(&form);
    b->SetTop(30);
    b->SetText("3856");
    form.Show();
    a->SetFocus();
    b->SetFocus();
    // The selection may be made after the focus has moved, not within SetFocus, so the test waits
    // for it.
    EXPECT_TRUE(PumpUntil([&] { return b->SelLength() == 4; }, 30000));
    b->AutoSelect = false;
    b->SetSelStart(1);
    a->SetFocus();
    b->SetFocus();
    PumpPosted();
    EXPECT_EQ(b->SelLength(), 0);
}

}  // namespace

namespace {

TEST_F(VclForms, ApplicationRunEndsWhenTheMainFormClosesAndFreesIt)
{
    static int alive;
    struct TMainForm : TForm {
        explicit TMainForm(TComponent* owner) : TForm(owner) { ++alive; }
        ~TMainForm() override { --alive; }
    };
    alive = 0;
    TMainForm* main = nullptr;
    Application->CreateForm(main);
    ASSERT_EQ(Application->MainForm, main);
    int shown = 0;
    // The close request is posted, not sent, so Run is in its loop when it arrives. Without it Run
    // would not return.
    main->OnShow = [&](TObject*) {
        ++shown;
        PostMessage(main->Handle(), WM_CLOSE, 0, 0);
    };
    Application->Run();
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(Application->Terminated());
    // Run has deleted the form, so main points at nothing valid from here on.
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(Application->MainForm, nullptr);
    MSG quit;
    EXPECT_FALSE(PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) << "no quit is left for later loops";

    // Loops after it still run.
    TLoginForm form(nullptr);
    PostClick(form.Button2->Handle());
    EXPECT_EQ(form.ShowModal(), mrCancel);
}

}  // namespace

namespace {

TEST_F(VclForms, EnterAndExitRunOncePerFocusMove)
{
    TestWindow plain;  // a window that is no control must not confuse it
    plain.Create();
    TForm form(nullptr);
    auto* a = new TEdit(&form);
    a->SetParent(&form);
    auto* b = new TEdit(&form);
    b->SetParent(&form);
    b->SetTop(30);
    form.Show();
    std::string events;
    a->OnEnter = [&](TObject*) { events += "a+"; };
    a->OnExit = [&](TObject*) { events += "a-"; };
    b->OnEnter = [&](TObject*) { events += "b+"; };
    b->OnExit = [&](TObject*) { events += "b-"; };
    // Moves the focus off the form first, so that the next line is a real move into a.
    SetFocus(plain.hwnd);
    a->SetFocus();
    a->SetFocus();
    b->SetFocus();
    PumpPosted();
    // The second SetFocus on a changes nothing and stays silent. Moving to b runs the exit of a
    // before the entry of b.
    EXPECT_EQ(events, "a+a-b+");
    EXPECT_EQ(form.ActiveControl(), b);
}

}  // namespace

namespace {

TEST_F(VclForms, TabMovesAlongTheTabOrder)
{
    TLoginForm form(nullptr);
    auto* group = new TGroupBox(&form);
    group->SetParent(&form);
    group->SetBounds(12, 40, 200, 60);
    auto* inner = new TEdit(&form);
    inner->SetParent(group);
    inner->SetBounds(8, 20, 100, 21);
    form.Edit1->SetTabOrder(0);
    form.Show();
    form.Edit1->SetFocus();
    // Edit1, Button1, Button2, then the edit inside the group box.
    std::vector<TWinControl*> seen;
    for (int i = 0; i < 4; ++i) {
        // Tab goes to whichever control is active now, so each press starts where the last one
        // ended. The fourth wraps round to Edit1.
        SendMessage(form.ActiveControl()->Handle(), WM_KEYDOWN, VK_TAB, 0);
        seen.push_back(form.ActiveControl());
    }
    EXPECT_EQ(seen, (std::vector<TWinControl*>{form.Button1, form.Button2, inner, form.Edit1}));
    // The argument turns the direction: from Edit1, the first in the order, it wraps back to the
    // last.
    form.SelectNext(true);
    EXPECT_EQ(form.ActiveControl(), inner);
    // Keys sent to the form itself reach its dialog keys too.
    form.Edit1->SetText("abc");
    SendMessage(form.Handle(), WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(form.ModalResult(), mrOk);
}

}  // namespace

namespace {

// Pointer input (mouse_event) reaches the edit's own widget, not its window:
// the edit still reports the click, once; a press sent to its window too.
TEST_F(VclForms, AClickOnAnEditRaisesItsClickOnce)
{
    TForm form(nullptr);
    form.SetBounds(100, 100, 200, 120);
    auto* edit = new TEdit(&form);
    edit->SetParent(&form);
    edit->SetBounds(10, 10, 120, 22);
    edit->SetText("abc");
    std::string events;
    edit->OnClick = [&](TObject*) { events += "c"; };
    edit->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int x, int y) {
        events += "d" + std::to_string(x) + "," + std::to_string(y);
    };
    form.Show();
    PumpPosted();
    PointerClick(edit->Handle(), 20, 8);
    // The press gives d with its point and the release gives one c. A second c or d would mean
    // that the click was handled by both the inner widget and the window.
    EXPECT_EQ(events, "d20,8c");

    events.clear();
    Click(edit->Handle(), 20, 8);
    EXPECT_EQ(events, "d20,8c");
}

}  // namespace
