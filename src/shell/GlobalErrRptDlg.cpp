/*
 * Lays out the whole stay-on-top error box in its constructor. The report path is filled in
 * afterwards through SetReportPath, and the close button ends the modal loop with OK.
 */
#include "shell/GlobalErrRptDlg.h"

#include "controls/FormLayout.h"
#include "controls/XPButton.h"

TGlobalErrRptDlg* GlobalErrRptDlg = nullptr;

TGlobalErrRptDlg::TGlobalErrRptDlg(TComponent* owner) : TForm(owner)
{
    SetCaption(u8"程序运行出现错误"_gbk);
    SetBorderStyle(bsDialog);
    // Without border icons the caption offers no close box, which leaves XPButton2 as the visible
    // way out.
    SetBorderIcons(0);
    SetFormStyle(fsStayOnTop);
    SetPosition(poScreenCenter);
    Font()->SetName(u8"宋体"_gbk);
    Font()->SetHeight(-12);
    SetClientWidth(511);
    SetClientHeight(183);

    Label1 = Make<TLabel>(this, 16, 16, 402, 16, u8"衡远 在运行期间出现了一个错误。程序无法从错误中恢复，必须关闭。");
    Label1->WordWrap = true;
    Label2 = Make<TLabel>(this, 16, 40, 264, 32, u8"我们已经生成了一个错误报告文件。该文件位于：");
    Label2->WordWrap = true;
    Memo1 = Make<TMemo>(this, 16, 72, 481, 33);
    Memo1->SetReadOnly(true);
    Memo1->SetWordWrap(true);
    // The memo takes the form's own colour, so the read-only path reads as part of the message but
    // can still be selected.
    Memo1->SetColor(Color());
    Label3 = Make<TLabel>(this, 16, 120, 480, 16, u8"您可以将它通过电子邮件等方式寄给客服人员，以便获得更快速有效的响应。");
    XPButton1 = Make<TXPButton>(this, 336, 144, 75, 25, u8"发送报告");
    XPButton1->SetEnabled(false);
    XPButton2 = Make<TXPButton>(this, 424, 144, 75, 25, u8"关闭程序");
    XPButton2->OnClick = Bind(this, &TGlobalErrRptDlg::XPButton2Click);
}

void TGlobalErrRptDlg::SetReportPath(const std::string& path) { Memo1->SetText(path); }

void TGlobalErrRptDlg::XPButton2Click(TObject*) { SetModalResult(mrOk); }
