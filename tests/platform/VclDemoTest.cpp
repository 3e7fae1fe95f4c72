// A plain dialog built from the VCL-shaped controls and saved as PNG under
// the build folder (screenshots/vcl-dialog.png) for a person to look at.
#include "support/GuiTest.h"

#include "platform/Text.h"
#include "platform/Vcl.h"

#include <filesystem>

namespace {

using VclDemo = GuiTest;

class TOrderDialog : public TForm {
public:
    explicit TOrderDialog(TComponent* owner) : TForm(owner)
    {
        SetCaption("下单"_gbk);
        SetBorderStyle(bsDialog);
        SetBounds(0, 0, 320, 230);
        Header = new TPanel(this);
        Header->SetParent(this);
        Header->SetHeight(32);
        Header->SetAlign(alTop);
        Header->SetCaption("螺纹钢 rb2405  最新价 3856"_gbk);
        Header->Font()->SetStyle(fsBold);
        const char* names[] = {"合约", "价格", "数量"};
        const char* values[] = {"rb2405", "3856", "1"};
        for (int i = 0; i < 3; ++i) {
            auto* label = new TLabel(this);
            label->SetParent(this);
            label->SetBounds(20, 50 + 30 * i, 40, 14);
            label->SetCaption(GbkLiteral(names[i]));
            auto* edit = new TEdit(this);
            edit->SetParent(this);
            edit->SetBounds(70, 46 + 30 * i, 120, 21);
            edit->SetText(values[i]);
        }
        Direction = new TGroupBox(this);
        Direction->SetParent(this);
        Direction->SetBounds(205, 42, 100, 82);
        Direction->SetCaption("方向"_gbk);
        const char* sides[] = {"买入", "卖出"};
        for (int i = 0; i < 2; ++i) {
            auto* r = new TRadioButton(this);
            r->SetParent(Direction);
            r->SetBounds(12, 22 + 26 * i, 80, 18);
            r->SetCaption(GbkLiteral(sides[i]));
            r->SetChecked(i == 0);
        }
        Confirm = new TCheckBox(this);
        Confirm->SetParent(this);
        Confirm->SetBounds(20, 142, 160, 18);
        Confirm->SetCaption("下单前确认"_gbk);
        Confirm->SetChecked(true);
        auto* ok = new TButton(this);
        ok->SetParent(this);
        ok->SetBounds(140, 190, 80, 26);
        ok->SetCaption("确定"_gbk);
        ok->Default = true;
        ok->ModalResult = mrOk;
        auto* cancel = new TButton(this);
        cancel->SetParent(this);
        cancel->SetBounds(228, 190, 80, 26);
        cancel->SetCaption("取消"_gbk);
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
    PumpFor(50);
    std::filesystem::path dir = std::filesystem::path(KT_BUILD_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    std::filesystem::path file = dir / "vcl-dialog.png";
    ASSERT_TRUE(dialog.SaveImage(file.string()));
    EXPECT_GT(std::filesystem::file_size(file), 1000u);
}

}  // namespace
