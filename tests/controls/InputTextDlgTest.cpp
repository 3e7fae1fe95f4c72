// The one-line input dialog: its modes, the check box and the limit.
#include "controls/FormLayout.h"
#include "controls/InputTextDlg.h"
#include "controls/ModalFlags.h"
#include "controls/XPButton.h"
#include "controls/XPCheckBox.h"
#include "controls/XPEdit.h"
#include "support/GuiTest.h"
#include "support/Screenshot.h"
#include "support/SourceText.h"

namespace {

using InputTextDlgTest = GuiTest;

TEST_F(InputTextDlgTest, SetupChoosesTheEditModeTheBoxAndTheLimit)
{
    TInputTextDlg d(nullptr);
    EXPECT_TRUE(d.CheckBox1->Checked());
    struct Case {
        const char8_t* check;
        int mode;
        int maxLength;
        char passwordChar;
        bool editShown;
        int limit;
    } cases[] = {
        {nullptr, TInputTextDlg::imText, 31, 0, true, 31},
        {u8"所有加密指标均使用此密码", TInputTextDlg::imPassword, 31, '*', true, 31},
        {u8"全部", TInputTextDlg::imNone, -1, 0, false, 0},
    };
    for (const Case& c : cases) {
        d.Edit1->SetText("left over");
        d.Setup(u8"输入密码"_gbk, u8"请输入:"_gbk, c.check, c.mode, c.maxLength);
        EXPECT_EQ(GbkToUtf8(d.Caption()), "输入密码");
        EXPECT_EQ(d.Edit1->Text(), "");
        EXPECT_EQ(d.Edit1->PasswordChar(), c.passwordChar);
        EXPECT_EQ(d.Edit1->Visible(), c.editShown);
        EXPECT_EQ(d.Edit1->MaxLength(), c.limit);
        EXPECT_EQ(d.CheckBox1->Visible(), c.check != nullptr);
        EXPECT_EQ(GbkToUtf8(d.CheckBox1->Caption()), Utf8(c.check));
    }
}

TEST_F(InputTextDlgTest, OkAndCancelCloseTheDialogWithTheModalFlagsSet)
{
    TInputTextDlg d(nullptr);
    d.Setup(u8"新建指标分组"_gbk, u8"请输入指标分组名称:"_gbk, nullptr, TInputTextDlg::imText, 31);
    TTimer answer(nullptr);
    answer.SetInterval(5);
    uint8_t flagsSeen = 0;
    answer.OnTimer = [&](TObject*) {
        if (!d.Visible() || d.ModalResult() != mrNone)
            return;
        flagsSeen = ModalDialogActive & KeyRoutingSuspended;
        d.Edit1->SetText("Trend");
        d.Button1->Click();
    };
    EXPECT_EQ(RunModal(d, true), mrOk);
    EXPECT_EQ(flagsSeen, 1);
    EXPECT_EQ(ModalDialogActive, 0);
    EXPECT_EQ(d.Edit1->Text(), "Trend");

    d.Setup(u8"输入密码"_gbk, u8"请输入指标 P1 的密码:"_gbk, u8"所有加密指标均使用此密码", TInputTextDlg::imPassword, 31);
    d.Show();
    d.Edit1->SetText("secret");
    DrawPending(d.Handle());
    EXPECT_FALSE(SaveScreenshot(d.Handle(), "controls-input-text").empty());
    d.Hide();
    answer.OnTimer = [&](TObject*) {
        if (d.Visible() && d.ModalResult() == mrNone)
            d.Button2->Click();
    };
    EXPECT_EQ(RunModal(d), mrCancel);
}

} // namespace
