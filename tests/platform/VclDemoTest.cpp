// A plain dialog built from the VCL-shaped controls and saved as PNG under
// the build folder (screenshots/vcl-dialog.png) for a person to look at.
#include "support/GuiTest.h"
#include "support/Screenshot.h"

#include "platform/Text.h"
#include "platform/Vcl.h"

#include <filesystem>
#include <string>

namespace {

using VclDemo = GuiTest;

// Each control is made with the dialog as its owner and then given a parent. The owner deletes it,
// while the parent decides where it is drawn and what its bounds are measured from.
class TOrderDialog : public TForm {
public:
    explicit TOrderDialog(TComponent* owner) : TForm(owner)
    {
        SetCaption(u8"下单"_gbk);
        SetBorderStyle(bsDialog);
        SetBounds(0, 0, 320, 230);
        Header = new TPanel(this);
        Header->SetParent(this);
        // An alTop control keeps its height and takes the full width of its parent, so the height
        // is the one dimension to set here.
        Header->SetHeight(32);
        Header->SetAlign(alTop);
        Header->SetCaption(u8"螺纹钢 rb2405  最新价 3856"_gbk);
        Header->Font()->SetStyle(fsBold);
        // These narrow literals hold UTF-8 and go through Utf8ToGbk at run time, since the
        // controls hold GBK text. The values below are plain ASCII, which has the same bytes in
        // both encodings, so they are passed as they are.
        const char* names[] = {"合约", "价格", "数量"};
        const char* values[] = {"rb2405", "3856", "1"};
        for (int i = 0; i < 3; ++i) {
            auto* label = new TLabel(this);
            label->SetParent(this);
            // Rows are 30 apart, so the third label is at 50 + 60 = 110. The label sits 4 below
            // the top of its edit, which brings the middle of its 14-high box (57) level with the
            // middle of the 21-high edit (56.5).
            label->SetBounds(20, 50 + 30 * i, 40, 14);
            label->SetCaption(Utf8ToGbk(names[i]));
            auto* edit = new TEdit(this);
            edit->SetParent(this);
            edit->SetBounds(70, 46 + 30 * i, 120, 21);
            edit->SetText(values[i]);
        }
        Direction = new TGroupBox(this);
        Direction->SetParent(this);
        Direction->SetBounds(205, 42, 100, 82);
        Direction->SetCaption(u8"方向"_gbk);
        const char* sides[] = {"买入", "卖出"};
        for (int i = 0; i < 2; ++i) {
            auto* r = new TRadioButton(this);
            // The group box is the parent, so these bounds count from its corner and the two
            // buttons exclude each other and nothing outside it.
            r->SetParent(Direction);
            r->SetBounds(12, 22 + 26 * i, 80, 18);
            r->SetCaption(Utf8ToGbk(sides[i]));
            r->SetChecked(i == 0);
        }
        Confirm = new TCheckBox(this);
        Confirm->SetParent(this);
        Confirm->SetBounds(20, 142, 160, 18);
        Confirm->SetCaption(u8"下单前确认"_gbk);
        Confirm->SetChecked(true);
        auto* ok = new TButton(this);
        ok->SetParent(this);
        ok->SetBounds(140, 190, 80, 26);
        ok->SetCaption(u8"确定"_gbk);
        ok->Default = true;
        ok->ModalResult = mrOk;
        auto* cancel = new TButton(this);
        cancel->SetParent(this);
        cancel->SetBounds(228, 190, 80, 26);
        cancel->SetCaption(u8"取消"_gbk);
        cancel->Cancel = true;
        cancel->ModalResult = mrCancel;
    }
    TPanel* Header;
    TGroupBox* Direction;
    TCheckBox* Confirm;
};

TEST_F(VclDemo, SavesTheSampleDialog)
{
    TOrderDialog dialog(nullptr);
    dialog.Show();
    DrawPending(dialog.Handle());
    const std::string file = SaveScreenshot(dialog.Handle(), "vcl-dialog");
    // file_size throws for a path that does not exist, so an empty name has to end the test first.
    ASSERT_FALSE(file.empty());
    EXPECT_GT(std::filesystem::file_size(file), 1000u);
}

// A main window: menu bar, tool bar, a quote list beside a grid, tabs below.
TEST_F(VclDemo, SavesASampleMainWindow)
{
    TForm form(nullptr);
    form.SetCaption(u8"行情"_gbk);
    form.SetBounds(0, 0, 560, 340);
    auto* menu = new TMainMenu(&form);
    for (const char* title : {"文件(&F)", "行情(&Q)", "交易(&T)", "帮助(&H)"}) {
        auto* item = new TMenuItem(menu);
        item->SetCaption(Utf8ToGbk(title));
        menu->Items()->Add(item);
    }
    form.SetMenu(menu);
    auto* bar = new TToolBar(&form);
    bar->SetParent(&form);
    bar->SetShowCaptions(true);
    for (const char* caption : {"买入", "卖出", "撤单"}) {
        auto* b = new TToolButton(&form);
        b->SetParent(bar);
        b->SetCaption(Utf8ToGbk(caption));
    }
    bar->SetButtonSize(48, 24);
    auto* tabs = new TTabSet(&form);
    tabs->SetParent(&form);
    tabs->SetHeight(24);
    tabs->SetAlign(alBottom);
    for (const char* t : {"期货", "股票", "期权"})
        tabs->Tabs()->Add(Utf8ToGbk(t));
    auto* list = new TListView(&form);
    list->SetParent(&form);
    list->SetWidth(300);
    list->SetAlign(alLeft);
    list->RowSelect = true;
    const char* titles[] = {"合约", "最新", "涨跌"};
    for (int i = 0; i < 3; ++i) {
        TListColumn* c = list->Columns()->Add();
        c->Caption = Utf8ToGbk(titles[i]);
        // The columns take 100 + 90 + 90 = 280 of the list's 300, which leaves room inside its
        // frame.
        c->Width = i == 0 ? 100 : 90;
        c->Alignment = i == 0 ? taLeftJustify : taRightJustify;
    }
    const char* codes[] = {"rb2405", "cu2405", "au2406", "IF2403", "m2405"};
    for (int i = 0; i < 5; ++i) {
        TListItem* item = list->Items()->Add();
        item->SetCaption(codes[i]);
        item->SubItems()->Add(std::to_string(3800 + 17 * i));
        item->SubItems()->Add(i % 2 ? "+12" : "-8");
    }
    list->Items()->Item(1)->SetSelected(true);
    list->HideSelection = false;
    auto* split = new TSplitter(&form);
    split->SetParent(&form);
    // The list is aligned left too, and controls on the same side are ordered by their Left. 300
    // puts the splitter at the list's right edge rather than before it.
    split->SetLeft(300);
    split->SetAlign(alLeft);
    auto* grid = new TStringGrid(&form);
    grid->SetParent(&form);
    grid->SetAlign(alClient);
    grid->SetColCount(3);
    grid->SetRowCount(8);
    grid->SetDefaultColWidth(70);
    grid->SetDefaultRowHeight(20);
    const char* heads[] = {"价位", "买量", "卖量"};
    for (int c = 0; c < 3; ++c)
        grid->SetCells(c, 0, Utf8ToGbk(heads[c]));
    // Row 0 holds the headings. The rows below run from 3859 down to 3853, and the remainders keep
    // the made-up amounts under 50 and 40, as in 4 * 13 % 50 = 2.
    for (int r = 1; r < 8; ++r) {
        grid->SetCells(0, r, std::to_string(3860 - r));
        grid->SetCells(1, r, std::to_string(r * 13 % 50));
        grid->SetCells(2, r, std::to_string(r * 7 % 40));
    }
    form.Show();
    DrawPending(form.Handle());
    const std::string file = SaveScreenshot(form.Handle(), "vcl-main");
    ASSERT_FALSE(file.empty());
    EXPECT_GT(std::filesystem::file_size(file), 1000u);
}

}  // namespace
