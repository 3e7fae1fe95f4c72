// The smaller common controls: up-down buttons, track and progress bars,
// tabs and pages, tree views, speed buttons, splitters, tool bars and dates.
#include "support/GdiCanvas.h"
#include "support/ShownImage.h"
#include "support/GuiTest.h"

#include "platform/Text.h"
#include "platform/Vcl.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace {

using VclComCtrls = GuiTest;

void Press(HWND h, int x, int y)
{
    SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessage(h, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

TEST_F(VclComCtrls, UpDownStepsItsAssociateAndAsksFirst)
{
    TForm form(nullptr);
    auto* edit = new TEdit(&form);
    edit->SetParent(&form);
    auto* ud = new TUpDown(&form);
    ud->SetParent(&form);
    ud->Min = 1;
    ud->Max = 3;
    ud->SetPosition(2);
    ud->SetAssociate(edit);
    form.Show();
    std::vector<std::pair<short, TUpDownDirection>> asked;
    bool allow = true;
    ud->OnChangingEx = [&](TObject*, bool& a, short value, TUpDownDirection dir) {
        asked.push_back({value, dir});
        a = allow;
    };
    Press(ud->Handle(), 5, 2);  // the upper arrow
    EXPECT_EQ(ud->Position(), 3);
    EXPECT_EQ(edit->Text(), "3");
    Press(ud->Handle(), 5, 2);  // stops at Max
    EXPECT_EQ(ud->Position(), 3);
    ud->Wrap = true;
    ud->Step(btNext);
    EXPECT_EQ(ud->Position(), 1);
    allow = false;
    Press(ud->Handle(), 5, ud->Height() - 2);
    EXPECT_EQ(ud->Position(), 1);
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[2], (std::pair<short, TUpDownDirection>{1, updUp}));
    EXPECT_EQ(asked[3], (std::pair<short, TUpDownDirection>{3, updDown}));
}

// What the user typed into the edit is where the arrows step from.
TEST_F(VclComCtrls, UpDownStepsFromTheTypedText)
{
    TForm form(nullptr);
    auto* edit = new TEdit(&form);
    edit->SetParent(&form);
    auto* ud = new TUpDown(&form);
    ud->SetParent(&form);
    ud->Min = 1;
    ud->Max = 20;
    ud->SetPosition(8);
    ud->SetAssociate(edit);
    form.Show();
    const struct {
        const char* typed;
        TUDBtnType button;
        int position;
    } cases[] = {
        {"15", btNext, 16}, {"15", btPrev, 14}, {"40", btPrev, 19}, // above Max counts as Max
        {"abc", btNext, 20}, {"", btPrev, 19},                      // no number: the position stays
        {"1,2", btNext, 13},                                        // thousands separators
    };
    for (const auto& c : cases) {
        edit->SetText(c.typed);
        ud->Step(c.button);
        EXPECT_EQ(ud->Position(), c.position) << c.typed;
        EXPECT_EQ(edit->Text(), std::to_string(c.position)) << c.typed;
    }
}

TEST_F(VclComCtrls, TrackAndProgressBarsClamp)
{
    TForm form(nullptr);
    auto* track = new TTrackBar(&form);
    track->SetParent(&form);
    track->SetMax(5);
    auto* progress = new TProgressBar(&form);
    progress->SetParent(&form);
    form.Show();
    int changes = 0;
    track->OnChange = [&](TObject*) { ++changes; };
    SendMessage(track->Handle(), WM_KEYDOWN, VK_RIGHT, 0);
    SendMessage(track->Handle(), WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(track->Position(), 5);
    track->SetPosition(9);
    EXPECT_EQ(track->Position(), 5);
    EXPECT_EQ(changes, 2);
    progress->SetMax(50);
    progress->StepIt();
    progress->StepBy(100);
    EXPECT_EQ(progress->Position(), 50);
}

TEST_F(VclComCtrls, PageControlShowsTheChosenSheetUnlessRefused)
{
    TForm form(nullptr);
    auto* pages = new TPageControl(&form);
    pages->SetParent(&form);
    pages->SetBounds(0, 0, 300, 200);
    TTabSheet* sheets[3];
    const char* titles[] = {"行情", "交易", "资讯"};
    for (int i = 0; i < 3; ++i) {
        sheets[i] = new TTabSheet(&form);
        sheets[i]->SetCaption(Utf8ToGbk(titles[i]));
        sheets[i]->SetPageControl(pages);
    }
    pages->SetActivePageIndex(0);
    form.Show();
    EXPECT_EQ(pages->PageCount(), 3);
    EXPECT_TRUE(sheets[0]->Visible());
    EXPECT_FALSE(sheets[1]->Visible());
    EXPECT_EQ(sheets[1]->BoundsRect(), pages->DisplayRect());
    bool allow = false;
    int changes = 0;
    pages->OnChanging = [&](TObject*, bool& a) { a = allow; };
    pages->OnChange = [&](TObject*) { ++changes; };
    RECT tab = pages->TabRect(2);
    ASSERT_GT(tab.right, tab.left);
    Press(pages->Handle(), (tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2);
    EXPECT_EQ(pages->ActivePage(), sheets[0]);
    allow = true;
    Press(pages->Handle(), (tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2);
    EXPECT_EQ(pages->ActivePage(), sheets[2]);
    EXPECT_TRUE(sheets[2]->Visible());
    EXPECT_FALSE(sheets[0]->Visible());
    EXPECT_EQ(changes, 1);
    delete sheets[1];
    EXPECT_EQ(pages->PageCount(), 2);
    EXPECT_EQ(pages->Tabs()->Strings(1), u8"资讯"_gbk);
}

TEST_F(VclComCtrls, TreeViewNodesExpandSelectAndAskBeforeChanging)
{
    TForm form(nullptr);
    auto* tree = new TTreeView(&form);
    tree->SetParent(&form);
    tree->SetBounds(0, 0, 200, 200);
    TTreeNode* futures = tree->Items()->AddObject(nullptr, u8"期货"_gbk, reinterpret_cast<void*>(1));
    TTreeNode* rb = tree->Items()->AddChildObject(futures, "rb2405", reinterpret_cast<void*>(2));
    tree->Items()->AddChild(futures, "cu2405");
    TTreeNode* stocks = tree->Items()->Add(futures, u8"股票"_gbk);
    form.Show();
    EXPECT_EQ(tree->Items()->Count(), 4);
    EXPECT_EQ(tree->Items()->Item(3), stocks);
    EXPECT_EQ(rb->Parent(), futures);
    EXPECT_EQ(rb->Level(), 1);
    EXPECT_EQ(futures->GetNextSibling(), stocks);

    std::vector<std::string> expanding;
    tree->OnExpanding = [&](TObject*, TTreeNode* n, bool&) { expanding.push_back(n->Text()); };
    futures->Expand(false);
    EXPECT_TRUE(futures->Expanded());
    EXPECT_EQ(expanding, std::vector<std::string>{u8"期货"_gbk});

    std::vector<void*> changed;
    TTreeNode* refuse = nullptr;
    tree->OnChanging = [&](TObject*, TTreeNode* n, bool& allow) { allow = n != refuse; };
    tree->OnChange = [&](TObject*, TTreeNode* n) { changed.push_back(n ? n->Data : nullptr); };
    tree->SetSelected(futures);
    SendMessage(tree->Handle(), WM_KEYDOWN, VK_DOWN, 0);  // onto rb2405
    EXPECT_EQ(tree->Selected(), rb);
    refuse = tree->Items()->Item(2);
    SendMessage(tree->Handle(), WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(tree->Selected(), rb);
    EXPECT_EQ(changed, (std::vector<void*>{reinterpret_cast<void*>(1), reinterpret_cast<void*>(2)}));
    futures->DeleteChildren();
    // The selection moves off the deleted node, as the tree control does.
    EXPECT_TRUE(tree->Selected() == futures || tree->Selected() == stocks || !tree->Selected());
    EXPECT_EQ(tree->Items()->Count(), 2);
}

TEST_F(VclComCtrls, SpeedButtonsOfAGroupStayDownOneAtATime)
{
    TForm form(nullptr);
    TSpeedButton* b[3];
    for (int i = 0; i < 3; ++i) {
        b[i] = new TSpeedButton(&form);
        b[i]->SetParent(&form);
        b[i]->SetBounds(i * 30, 0, 25, 25);
        b[i]->GroupIndex = 1;
        b[i]->Flat = true;
    }
    b[2]->GroupIndex = 0;
    form.Show();
    int clicks = 0;
    b[1]->OnClick = [&](TObject*) { ++clicks; };
    Press(form.Handle(), 5, 5);
    EXPECT_TRUE(b[0]->Down());
    Press(form.Handle(), 35, 5);
    EXPECT_FALSE(b[0]->Down());
    EXPECT_TRUE(b[1]->Down());
    Press(form.Handle(), 35, 5);  // without AllowAllUp the last one stays down
    EXPECT_TRUE(b[1]->Down());
    b[1]->AllowAllUp = true;
    Press(form.Handle(), 35, 5);
    EXPECT_FALSE(b[1]->Down());
    Press(form.Handle(), 65, 5);
    EXPECT_FALSE(b[2]->Down());  // no group: never stays down
    EXPECT_EQ(clicks, 3);
}

TEST_F(VclComCtrls, SplitterResizesTheControlBesideIt)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 400, 200);
    auto* left = new TPanel(&form);
    left->SetParent(&form);
    left->SetWidth(100);
    left->SetAlign(alLeft);
    auto* split = new TSplitter(&form);
    split->SetParent(&form);
    split->SetLeft(100);
    split->SetAlign(alLeft);
    auto* rest = new TPanel(&form);
    rest->SetParent(&form);
    rest->SetAlign(alClient);
    form.Show();
    EXPECT_EQ(split->Left(), 100);
    int moved = 0;
    split->OnMoved = [&](TObject*) { ++moved; };
    SendMessage(form.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(101, 50));
    SendMessage(form.Handle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(141, 50));
    SendMessage(form.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(151, 50));
    EXPECT_EQ(left->Width(), 150);
    EXPECT_EQ(rest->Left(), 153);
    EXPECT_EQ(moved, 1);
}

TEST_F(VclComCtrls, ToolBarLaysOutButtonsAndChecksGroups)
{
    TForm form(nullptr);
    auto* bar = new TToolBar(&form);
    bar->SetParent(&form);
    bar->SetButtonSize(30, 24);
    TToolButton* b[3];
    for (int i = 0; i < 3; ++i) {
        b[i] = new TToolButton(&form);
        b[i]->SetParent(bar);
        b[i]->Style = i == 1 ? tbsSeparator : tbsCheck;
        b[i]->Grouped = true;
    }
    bar->ArrangeButtons();
    form.Show();
    EXPECT_EQ(bar->ButtonCount(), 3);
    EXPECT_EQ(b[0]->Left(), 2);
    EXPECT_EQ(b[1]->Left(), 32);
    EXPECT_EQ(b[2]->Left(), 40);
    Press(bar->Handle(), 45, 5);
    EXPECT_TRUE(b[2]->Down());
    Press(bar->Handle(), 5, 5);
    EXPECT_TRUE(b[0]->Down());
    EXPECT_FALSE(b[2]->Down());
}

TEST_F(VclComCtrls, DatePickerAndCalendarKeepTheDate)
{
    TDateTime d = EncodeDate(2024, 2, 29) + EncodeTime(13, 45, 30, 0);
    int y, m, day, h, min, s, ms;
    DecodeDate(d, y, m, day);
    DecodeTime(d, h, min, s, ms);
    EXPECT_EQ(y * 10000 + m * 100 + day, 20240229);
    EXPECT_EQ(h * 10000 + min * 100 + s, 134530);
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);

    TForm form(nullptr);
    auto* picker = new TDateTimePicker(&form);
    picker->SetParent(&form);
    auto* cal = new TMonthCalendar(&form);
    cal->SetParent(&form);
    form.Show();
    picker->SetDateTime(d);
    EXPECT_EQ(picker->Date(), EncodeDate(2024, 2, 29));
    int changes = 0;
    picker->OnChange = [&](TObject*) { ++changes; };
    picker->SetKind(dtkTime);
    picker->SetTime(EncodeTime(9, 0, 0, 0));
    EXPECT_EQ(picker->DateTime(), EncodeDate(2024, 2, 29) + EncodeTime(9, 0, 0, 0));
    picker->MinDate = EncodeDate(2024, 3, 1);
    picker->SetDateTime(d);
    EXPECT_EQ(picker->DateTime(), EncodeDate(2024, 3, 1));
    cal->SetDate(d);
    EXPECT_EQ(cal->Date(), EncodeDate(2024, 2, 29));
}

// A time picker works field by field, as a trader uses it with the mouse:
// a click selects the field under it, digits typed replace that field, and
// Up steps it.
TEST_F(VclComCtrls, TimePickerTakesDigitsTypedIntoTheClickedField)
{
    TForm form(nullptr);
    form.SetBounds(100, 100, 200, 80);
    auto* picker = new TDateTimePicker(&form);
    picker->SetParent(&form);
    picker->SetKind(dtkTime);
    picker->SetBounds(10, 10, 90, 22);
    form.Show();
    picker->SetTime(EncodeTime(14, 55, 0, 0));
    picker->SetFocus();
    DrawPending(form.Handle());
    auto click = [&](int x) {
        POINT p{x, 11};
        ClientToScreen(picker->Handle(), &p);
        SetCursorPos(p.x, p.y);
        mouse_event(MOUSEEVENTF_MOVE, 0, 0, 0, 0);
        mouse_event(MOUSEEVENTF_LEFTDOWN, 0, 0, 0, 0);
        mouse_event(MOUSEEVENTF_LEFTUP, 0, 0, 0, 0);
        PumpPosted();
    };
    auto type = [](std::initializer_list<BYTE> keys) {
        for (BYTE vk : keys) {
            keybd_event(vk, 0, 0, 0);
            keybd_event(vk, 0, KEYEVENTF_KEYUP, 0);
        }
        PumpPosted();
    };
    auto shown = [&] {
        int h, m, s, ms;
        DecodeTime(picker->Time(), h, m, s, ms);
        return h * 10000 + m * 100 + s;
    };
    // "14:55:00": the hours lie at the left, the minutes in the middle.
    click(26);
    type({'3', '0'});
    EXPECT_EQ(shown(), 143000) << "digits typed into the clicked minutes";
    click(26);
    type({VK_UP});
    EXPECT_EQ(shown(), 143100) << "Up steps the field";
    click(8);
    type({'0', '9'});
    EXPECT_EQ(shown(), 93100) << "digits typed into the clicked hours";
}

// A disabled field is drawn grey whatever colours the form gave it: the
// condition dialog's fields for a trigger not chosen looked as if they took
// input.
TEST_F(VclComCtrls, DisabledFieldsAreDrawnGrey)
{
    TForm form(nullptr);
    form.SetBounds(100, 100, 300, 140);
    auto* edit = new TEdit(&form);
    edit->SetText("72010");
    auto* picker = new TDateTimePicker(&form);
    picker->SetKind(dtkTime);
    auto* combo = new TComboBox(&form);
    combo->SetText("72010");
    int top = 10;
    for (TWinControl* c : std::initializer_list<TWinControl*>{edit, picker, combo}) {
        c->SetParent(&form);
        c->SetBounds(10, top, 120, 22);
        c->SetColor(clWhite);
        c->Font()->SetColor(clBlack);
        top += 30;
    }
    form.Show();
    DrawPending(form.Handle());
    const RECT inside{4, 4, 60, 18};
    for (TWinControl* c : std::initializer_list<TWinControl*>{edit, picker, combo}) {
        const std::string name = c == edit ? "edit" : c == picker ? "time picker" : "combo box";
        EXPECT_GT(CountShownNear(c, inside, RGB(0, 0, 0)), 0) << name << " enabled: black text";
        c->SetEnabled(false);
        DrawPending(form.Handle());
        EXPECT_EQ(CountShownNear(c, inside, RGB(0, 0, 0)), 0) << name << " disabled: no black text";
        EXPECT_GT(CountShownNear(c, inside, RGB(190, 190, 190)), 0) << name << " disabled: grey text";
    }
}

}  // namespace

namespace {

// Per line of a window's shown image: how many pixels are far from white.
std::vector<int> InkPerLine(HWND window, int width, int lines)
{
    const std::string file = OwnFileName("tree-shown.bmp");
    if (!SaveWindowImage(window, file.c_str()))
        return {};
    HBITMAP shown = LoadBitmapFile(file.c_str());
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, shown);
    std::vector<int> ink(size_t(lines), 0);
    for (int y = 0; y < lines; ++y)
        for (int x = 0; x < width; ++x) {
            const COLORREF c = GetPixel(dc, x, y);
            ink[size_t(y)] += GetRValue(c) + GetGValue(c) + GetBValue(c) < 600;
        }
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(shown);
    std::remove(file.c_str());
    return ink;
}

// The lines painted as a highlight band: runs of at least four lines with
// most of the width inked (a focus frame's edge is one line).
std::vector<int> BandLines(const std::vector<int>& ink, int width)
{
    std::vector<int> band, run;
    for (size_t y = 0; y <= ink.size(); ++y) {
        if (y < ink.size() && ink[y] > width * 2 / 3) {
            run.push_back(int(y));
            continue;
        }
        if (run.size() >= 4)
            band.insert(band.end(), run.begin(), run.end());
        run.clear();
    }
    return band;
}

// A node refused by OnChanging under the pointer is not drawn as chosen:
// the highlight stays on the node that stays selected.
TEST_F(VclComCtrls, TreeViewKeepsTheHighlightOnTheNodeItKeepsWhenAClickIsRefused)
{
    TForm form(nullptr);
    form.SetBounds(50, 50, 220, 220);
    auto* tree = new TTreeView(&form);
    tree->SetParent(&form);
    tree->SetBounds(0, 0, 200, 200);
    TTreeNode* nodes[3];
    for (int i = 0; i < 3; ++i)
        nodes[i] = tree->Items()->Add(nullptr, "node " + std::to_string(i));
    form.Show();
    tree->SetSelected(nodes[0]);
    tree->OnChanging = [&](TObject*, TTreeNode* n, bool& allow) { allow = n != nodes[2]; };
    DrawPending(form.Handle());
    constexpr int kWidth = 150, kLines = 120;
    const std::vector<int> before = BandLines(InkPerLine(tree->Handle(), kWidth, kLines), kWidth);
    ASSERT_GE(before.size(), 8u) << "the chosen row stands out";
    const int top = before.front(), rowHeight = before.back() - before.front() + 1;

    PointerClick(tree->Handle(), 20, top + rowHeight * 2 + rowHeight / 2);
    EXPECT_EQ(tree->Selected(), nodes[0]);
    EXPECT_EQ(BandLines(InkPerLine(tree->Handle(), kWidth, kLines), kWidth), before);

    // An allowed click moves the highlight.
    PointerClick(tree->Handle(), 20, top + rowHeight + rowHeight / 2);
    EXPECT_EQ(tree->Selected(), nodes[1]);
    const std::vector<int> after = BandLines(InkPerLine(tree->Handle(), kWidth, kLines), kWidth);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.front(), top + rowHeight);
}

}  // namespace
