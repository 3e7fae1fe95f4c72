/*
 * Asks for a web address and, on OK, leaves it in the public url buffer, where the caller reads it
 * after the dialog has closed.
 */
#include "shell/SetNewsUrlForm.h"

#include "controls/FormLayout.h"
#include "controls/XPButton.h"
#include "controls/XPEdit.h"
#include "platform/Text.h"

#include <algorithm>
#include <cstring>

TTSetNewsUrlForm::TTSetNewsUrlForm(TComponent* owner) : TForm(owner)
{
    SetCaption(u8"设置新闻地址"_gbk);
    SetBorderStyle(bsDialog);
    SetPosition(poOwnerFormCenter);
    SetBounds(0, 0, 420, 120);
    Make<TLabel>(this, 12, 20, 100, 16, u8"新闻窗口地址：");
    XPEdit1 = Make<TXPEdit>(this, 112, 16, 284, 22);
    // Prefilled with the scheme, so pressing OK at once stores just this prefix rather than an
    // empty address.
    XPEdit1->SetText("http://");
    XPButton1 = Make<TXPButton>(this, 321, 50, 75, 25, u8"确定");
    XPButton1->Default = true;
    XPButton1->OnClick = Bind(this, &TTSetNewsUrlForm::XPButton1Click);
}

void TTSetNewsUrlForm::XPButton1Click(TObject*)
{
    // Cut before a double-byte character that does not fit whole.
    const std::string text = CutGbk(XPEdit1->Text(), sizeof url - 1);
    // All 128 bytes are cleared and at most 127 copied, so the text ends in a null and nothing of
    // an earlier address remains.
    std::memset(url, 0, sizeof url);
    std::memcpy(url, text.data(), std::min(text.size(), sizeof url - 1));
    SetModalResult(mrOk);
}
