// Every skinned control in each of its states on one form, saved under the
// build folder (screenshots/controls-gallery.png) for a person to look at.
#include "controls/KTPageTab.h"
#include "controls/KestTabSet.h"
#include "controls/MsgDrawGrid.h"
#include "controls/OwnerDrawPanel.h"
#include "controls/XPButton.h"
#include "controls/XPCheckBox.h"
#include "controls/XPCheckListBox.h"
#include "controls/XPComboBox.h"
#include "controls/XPDateTimePicker.h"
#include "controls/XPEdit.h"
#include "controls/XPImgEdit.h"
#include "controls/XPListBox.h"
#include "controls/XPListView.h"
#include "controls/XPMemo.h"
#include "controls/XPPriceEdit.h"
#include "controls/XPPushRadioButton.h"
#include "controls/XPRadioButton.h"
#include "controls/XPStringGrid.h"
#include "controls/XPTabControl.h"
#include "controls/XPTreeView.h"
#include "controls/XPUpDown.h"
#include "ControlTest.h"

#include "platform/Text.h"

#include <filesystem>
#include "support/Screenshot.h"

namespace {

class GalleryTest : public ControlTest {
protected:
    template <class C>
    C* Add(C* c, int x, int y, int w, int h, const char* caption = nullptr)
    {
        if (caption)
            c->SetCaption(caption);
        c->SetParent(form.get());
        c->SetBounds(x, y, w, h);
        return c;
    }
    enum Look { Normal, Hot, Pressed, Focused, Disabled };
    // Puts a control into a look by the messages a user would cause.
    void Apply(TWinControl* c, Look look)
    {
        PumpPosted();
        switch (look) {
        case Hot: Mouse(c, WM_MOUSEMOVE, 5, 5); break;
        case Pressed:
            Mouse(c, WM_MOUSEMOVE, 5, 5);
            Mouse(c, WM_LBUTTONDOWN, 5, 5, MK_LBUTTON);
            break;
        case Focused: c->SetFocus(); break;
        case Disabled: c->SetEnabled(false); break;
        default: break;
        }
    }
};

TEST_F(GalleryTest, SavesEveryControlInEveryState)
{
    form->SetBounds(0, 0, 780, 580);
    form->SetColor(static_cast<TColor>(RGB(236, 233, 216)));
    form->SetCaption("KT Controls");
    const char* looks[] = {"Normal", "Hot", "Pressed", "Focused", "Disabled"};

    std::vector<std::pair<TWinControl*, Look>> pending;
    for (int i = 0; i < 5; ++i) {
        auto* b = Add(new TXPButton(form.get()), 10 + i * 85, 10, 75, 23, looks[i]);
        pending.push_back({b, static_cast<Look>(i)});
    }
    auto* def = Add(new TXPButton(form.get()), 435, 10, 75, 23, "Default");
    def->Default = true;
    for (int i = 0; i < 5; ++i)
        for (int checked = 0; checked < 2; ++checked) {
            auto* c = Add(new TXPCheckBox(form.get()), 10 + i * 85, 45 + checked * 20, 80, 17, looks[i]);
            c->SetChecked(checked);
            pending.push_back({c, static_cast<Look>(i)});
        }
    for (int i = 0; i < 5; ++i)
        for (int checked = 0; checked < 2; ++checked) {
            auto* host = new TPanel(form.get());  // radios group by parent: one panel each
            host->BevelOuter = bvNone;
            host->SetColor(form->Color());
            Add(host, 10 + i * 85, 90 + checked * 20, 80, 17);
            auto* r = new TXPRadioButton(form.get());
            r->SetParent(host);
            r->SetBounds(0, 0, 80, 17);
            r->SetCaption(looks[i]);
            r->SetChecked(checked);
            pending.push_back({r, static_cast<Look>(i)});
        }
    for (int i = 0; i < 4; ++i) {
        auto* host = new TPanel(form.get());
        host->BevelOuter = bvNone;
        host->SetColor(form->Color());
        Add(host, 450 + i * 35, 45, 29, 48);
        auto* p = new TXPPushRadioButton(form.get());
        p->SetParent(host);
        p->SetBounds(0, 0, 29, 48);
        p->SetCaption(i == 1 ? u8"全部"_gbk : u8"持仓"_gbk);
        p->SetChecked(i == 1);
        pending.push_back({p, i == 2 ? Hot : i == 3 ? Disabled : Normal});
    }

    auto* edit = Add(new TXPEdit(form.get()), 10, 140, 120, 21);
    edit->SetText("XPEdit");
    auto* price = Add(new TXPPriceEdit(form.get()), 140, 140, 80, 21);
    price->SetText("-12.50");
    auto* memo = Add(new TXPMemo(form.get()), 10, 170, 120, 60);
    memo->Lines()->Add("XPMemo");
    auto* list = Add(new TXPListBox(form.get()), 140, 170, 100, 60);
    for (const char* s : {"one", "two", "three"})
        list->Items()->Add(s);
    list->SetItemIndex(1);
    auto* checks = Add(new TXPCheckListBox(form.get()), 250, 170, 100, 60);
    checks->Items()->Add("alpha");
    checks->Items()->Add("beta");
    checks->SetChecked(0, true);
    auto* combo = Add(new TXPComboBox(form.get()), 230, 140, 120, 21);
    combo->Items()->Add("XPComboBox");
    combo->SetItemIndex(0);
    auto* tree = Add(new TXPTreeView(form.get()), 360, 140, 120, 90);
    TTreeNode* root = tree->Items()->Add(nullptr, "root");
    tree->Items()->AddChild(root, "child");
    root->Expand(false);
    auto* view = Add(new TXPListView(form.get()), 490, 140, 270, 90);
    view->FlatHeader = true;
    view->Columns()->Add()->Caption = "Code";
    view->Columns()->Add()->Caption = "Price";
    TListItem* item = view->Items()->Add();
    item->SetCaption("IF2412");
    item->SubItems()->Add("3920.4");

    auto* tabs = new TKestTabSet(form.get());
    for (const char* s : {"上证A股", "深证A股", "创业板", "中小板", "沪深300", "期货"})
        tabs->Tabs()->Add(Utf8ToGbk(s));
    tabs->OnDrawBackGround = [](TObject*, HDC dc, RECT* r) { SkinFill(dc, *r, RGB(40, 40, 40)); };
    tabs->OnDrawItem = [](TObject* s, HDC dc, RECT* r, const AnsiString& caption, bool selected, bool hot) {
        (void)s;
        SkinFill(dc, RECT{r->left, r->top, r->right - 1, r->bottom}, selected ? RGB(90, 90, 90) : hot ? RGB(70, 70, 120) : RGB(55, 55, 55));
        SetTextColor(dc, selected ? RGB(255, 255, 0) : RGB(220, 220, 220));
        DrawText(dc, caption.c_str(), static_cast<int>(caption.size()), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    };
    Add(tabs, 10, 245, 300, 20);

    auto* pageTab = Add(new TKTPageTab(form.get()), 320, 245, 300, 24);
    for (const char* s : {"News", "Search", "Branch", "Notices", "Reports", "More"})
        pageTab->AddTitle(s);

    auto* tabControl = Add(new TXPTabControl(form.get()), 10, 280, 300, 120);
    for (const char* s : {"General", "Colours", "Fonts"})
        tabControl->Tabs()->Add(s);
    auto* slope0 = Add(new TKTPageTab(form.get()), 320, 280, 300, 24);
    slope0->SetSlope(0);
    for (const char* s : {"Flat", "Shaded", "Tabs"})
        slope0->AddTitle(s);
    slope0->SetActiveTabItem(1);

    auto* grid = Add(new TXPStringGrid(form.get()), 320, 315, 260, 110);
    grid->SetColCount(4);
    grid->SetRowCount(5);
    grid->SetDefaultColWidth(60);
    grid->SetDefaultRowHeight(18);
    for (int c = 0; c < 4; ++c)
        grid->SetCells(c, 0, "Col " + std::to_string(c));
    for (int r = 1; r < 5; ++r)
        grid->SetCells(0, r, "Row " + std::to_string(r));
    grid->SetCells(1, 1, "12.5");
    std::vector<TXPUpDown*> updowns;
    for (int i = 0; i < 3; ++i)
        updowns.push_back(Add(new TXPUpDown(form.get()), 600 + i * 24, 280, 16, 25));
    auto* picker = Add(new TXPDateTimePicker(form.get()), 600, 320, 120, 21);
    auto* panel = Add(new TOwnerDrawPanel(form.get()), 600, 350, 160, 40);
    panel->OnDraw = [](TObject*, HDC dc, RECT* r) {
        SkinFill(dc, *r, RGB(0, 0, 64));
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkMode(dc, TRANSPARENT);
        DrawText(dc, "OwnerDrawPanel", 14, r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    };
    auto* msgGrid = Add(new TMsgDrawGrid(form.get()), 10, 410, 300, 120);
    msgGrid->SetColCount(5);
    msgGrid->SetRowCount(8);

    // Image-backed edits: pictures drawn here in code, one per state.
    auto* pictures = new TImageList(form.get());
    pictures->SetSize(167, 26);
    for (COLORREF c : {RGB(40, 90, 160), RGB(60, 120, 200), RGB(150, 150, 150), RGB(20, 60, 120)}) {
        TBitmap bmp;
        bmp.SetSize(167, 26);
        bmp.Canvas()->Brush()->SetColor(static_cast<TColor>(c));
        bmp.Canvas()->FillRect(RECT{0, 0, 167, 26});
        bmp.Canvas()->Brush()->SetColor(clWhite);
        bmp.Canvas()->FillRect(RECT{4, 5, 20, 21});
        pictures->Add(&bmp);
    }
    std::vector<TXPImgEdit*> imgEdits;
    for (int i = 0; i < 4; ++i) {
        auto* e = Add(new TXPImgEdit(form.get()), 330 + (i % 2) * 180, 440 + (i / 2) * 34, 167, 26);
        e->SetImages(pictures);
        e->SetImageNormal(0);
        e->SetImageHover(1);
        e->SetImageDisable(2);
        e->SetImageEditting(3);
        e->SetClientRectLeft(25);
        e->SetClientRectTop(6);
        e->Font()->SetName("Courier");
        e->Font()->SetStyle(fsBold);
        e->Font()->SetColor(clWhite);
        e->SetText(i == 3 ? "password" : "user01");
        if (i == 3)
            e->SetPasswordChar('*');
        imgEdits.push_back(e);
    }
    auto* hotCombo = Add(new TXPComboBox(form.get()), 10, 540, 120, 21);
    auto* downCombo = Add(new TXPComboBox(form.get()), 140, 540, 120, 21);

    Settle();
    Mouse(imgEdits[1], WM_MOUSEMOVE, 5, 5);
    imgEdits[2]->SetEnabled(false);
    Mouse(hotCombo, WM_MOUSEMOVE, hotCombo->ButtonRect().left + 3, 5);
    Mouse(downCombo, WM_MOUSEMOVE, downCombo->ButtonRect().left + 3, 5, MK_LBUTTON);
    for (auto [c, look] : pending)
        Apply(c, look);
    Mouse(tabs, WM_MOUSEMOVE, 60, 5);
    Mouse(updowns[1], WM_MOUSEMOVE, 5, 3);
    Mouse(updowns[2], WM_LBUTTONDOWN, 5, 20, MK_LBUTTON);
    picker->Edit()->SetText("2024-1-5");
    imgEdits[3]->SetFocus();
    imgEdits[3]->SetSelStart(2);
    imgEdits[3]->SetSelLength(3);
    imgEdits[3]->Invalidate();
    Settle();
    EXPECT_TRUE(tabs->Overflow());

    const std::string file = SaveScreenshot(form->Handle(), "controls-gallery");
    ASSERT_FALSE(file.empty());
    EXPECT_GT(std::filesystem::file_size(file), 5000u);
}

}  // namespace
