/*
 * Asks for a whole-number volume threshold and for whether the filter stays on. The constructor
 * creates the controls before it reads the stored tick, since it needs the tick box to show it.
 * The number is not kept in a field: Volume() parses the edit's text at each call.
 */
#include "charts/dialogs/BigAmount.h"

#include "controls/FormLayout.h"
#include "controls/XPButton.h"
#include "controls/XPCheckBox.h"
#include "controls/XPEdit.h"
#include "controls/XPUpDown.h"
#include "foundation/ConfigureMgr.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr uint8_t kUiSettings = 6; // defui.ini
constexpr int kMaxVolume = 32767;

} // namespace

TBigAmount::TBigAmount(TComponent* owner) : TForm(owner)
{
    BuildControls();
    XPCheckBox1->SetChecked(ConfigureMgr::Instance()->GetInt(kUiSettings, "UI", "BVEnabled", 0) != 0);
}

void TBigAmount::BuildControls()
{
    SetCaption(u8"大单提取"_gbk);
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    Font()->SetName(u8"宋体"_gbk);
    Font()->SetHeight(-12);
    SetClientWidth(292);
    SetClientHeight(124);
    Label1 = Make<TLabel>(this, 14, 12, 120, 14, u8"大单标准:");
    Label2 = Make<TLabel>(this, 14, 34, 266, 14, u8"现手大于等于以下标准时才在明细中显示:");
    Edit1 = Make<TXPEdit>(this, 14, 56, 100, 22);
    Edit1->SetText("0");
    UpDown1 = Make<TXPUpDown>(this, 114, 56, 17, 22);
    UpDown1->Min = 0;
    UpDown1->Max = kMaxVolume;
    UpDown1->SetAssociate(Edit1);
    Edit1->SetNumbersOnly(true);
    UpDown1->SetPosition(0);
    XPCheckBox1 = Make<TXPCheckBox>(this, 14, 92, 170, 18, u8"大单提取功能始终有效");
    Button1 = Make<TXPButton>(this, 203, 88, 75, 24, u8"确定");
    Button1->Default = true;
    Button1->ModalResult = mrOk;
}

int TBigAmount::Volume() const
{
    // The up-down's limits are applied again because the edit also takes typed text: 40000 comes
    // back as 32767, and an empty edit gives 0.
    return std::clamp(std::atoi(Edit1->Text().c_str()), 0, kMaxVolume);
}
