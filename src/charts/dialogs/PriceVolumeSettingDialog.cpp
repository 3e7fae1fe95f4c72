/*
 * Collects a volume limit and one of three time scopes for an instrument, and checks them when OK
 * is pressed. The instrument's market group supplies the default time range and the largest number
 * of minutes. Change handlers keep the radio buttons in step with the field being edited, and
 * OKClick either lets the dialog close or withdraws its result. The caller then reads the answers
 * from the controls through the const getters.
 */
#include "charts/dialogs/PriceVolumeSettingDialog.h"

#include "controls/FormLayout.h"
#include "controls/XPButton.h"
#include "controls/XPCheckBox.h"
#include "controls/XPEdit.h"
#include "controls/XPRadioButton.h"
#include "controls/XPUpDown.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "platform/MessageBox.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kMaxVolume = 32767;

// Minutes since midnight with the seconds dropped: 09:30:59 gives 570.
int MinuteOf(TDateTime t)
{
    int h, m, s, ms;
    DecodeTime(t, h, m, s, ms);
    return h * 60 + m;
}

// Puts a minute of the day on the given date. A minute past midnight wraps and stays on that date:
// 1500 becomes 60, that is 01:00, because EncodeTime takes hours below 24 only.
TDateTime AtMinute(TDateTime date, int minute)
{
    minute %= kMinutesPerDay;
    return std::floor(date) + EncodeTime(minute / 60, minute % 60, 0, 0);
}

// Null for an invalid instrument, a code without a record or an empty market slot, so callers must
// test the result. A group that is not null also proves that Markets[p.market] is there.
const MarketGroup* GroupOf(STKPTR p)
{
    const NameTableEntry* e = p.IsValid() ? GetCodeRecord(p) : nullptr;
    return e && Markets[p.market] ? Markets[p.market]->GetGroupOf(e) : nullptr;
}

} // namespace

TPriceVolumeSettingDialog::TPriceVolumeSettingDialog(STKPTR instrument, TComponent* owner)
    : TForm(owner), instrument_(instrument)
{
    BuildControls();
    OnShow = Bind(this, &TPriceVolumeSettingDialog::FormShow);
    OK->OnClick = Bind(this, &TPriceVolumeSettingDialog::OKClick);
    // The defaults are filled in before the pickers get their handlers, since TimeChange would
    // take the filling for an edit and move the choice from All to Range.
    FormCreate(this);
    StartTime->OnChange = Bind(this, &TPriceVolumeSettingDialog::TimeChange);
    EndTime->OnChange = Bind(this, &TPriceVolumeSettingDialog::TimeChange);
}

void TPriceVolumeSettingDialog::BuildControls()
{
    SetCaption(u8"价量分布图设置"_gbk);
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    Font()->SetName(u8"宋体"_gbk);
    Font()->SetHeight(-12);
    SetClientWidth(300);
    SetClientHeight(200);
    GroupBox1 = Make<TGroupBox>(this, 10, 8, 280, 124, u8" 统计范围 ");
    Make<TLabel>(GroupBox1, 14, 22, 60, 14, u8"数量:  ≥");
    VolumeLimit = Make<TXPEdit>(GroupBox1, 82, 18, 70, 22);
    VolumeUpDown = Make<TXPUpDown>(GroupBox1, 152, 18, 17, 22);
    VolumeUpDown->Min = 0;
    VolumeUpDown->Max = kMaxVolume;
    VolumeUpDown->SetAssociate(VolumeLimit);
    VolumeLimit->SetNumbersOnly(true);
    VolumeUpDown->SetPosition(0);
    Make<TLabel>(GroupBox1, 174, 22, 20, 14, u8"手");
    All = Make<TXPRadioButton>(GroupBox1, 14, 46, 60, 18, u8"全部");
    All->SetChecked(true);
    Near = Make<TXPRadioButton>(GroupBox1, 14, 70, 60, 18, u8"最近");
    TimeLimit = Make<TXPEdit>(GroupBox1, 82, 68, 70, 22);
    TimeUpDown = Make<TXPUpDown>(GroupBox1, 152, 68, 17, 22);
    TimeUpDown->Min = 0;
    TimeUpDown->Max = kMinutesPerDay;
    TimeUpDown->SetAssociate(TimeLimit);
    TimeLimit->SetNumbersOnly(true);
    Make<TLabel>(GroupBox1, 174, 72, 40, 14, u8"分钟");
    Range = Make<TXPRadioButton>(GroupBox1, 14, 96, 40, 18, u8"从");
    StartTime = Make<TDateTimePicker>(GroupBox1, 58, 94, 86, 22);
    StartTime->SetKind(dtkTime);
    StartTime->Format = "HH:mm";
    Make<TLabel>(GroupBox1, 150, 98, 20, 14, u8"到");
    EndTime = Make<TDateTimePicker>(GroupBox1, 174, 94, 86, 22);
    EndTime->SetKind(dtkTime);
    EndTime->Format = "HH:mm";
    Default = Make<TXPCheckBox>(this, 14, 140, 150, 18, u8"保存为默认设置");
    OK = Make<TXPButton>(this, 132, 166, 75, 24, u8"确定");
    OK->Default = true;
    OK->ModalResult = mrOk;
    CANCEL = Make<TXPButton>(this, 215, 166, 75, 24, u8"取消");
    CANCEL->Cancel = true;
    CANCEL->ModalResult = mrCancel;
}

void TPriceVolumeSettingDialog::FormCreate(TObject*)
{
    TDateTime date = EncodeDate(2014, 1, 1);
    // Without trading periods the range falls back to 09:00 to 15:00, minutes 540 to 900. The
    // fixed date above does no harm, as the getters read only the time of day.
    int start = 9 * 60, end = 15 * 60;
    const MarketGroup* group = GroupOf(instrument_);
    if (group && group->periodCount > 0) {
        const TMarketData* m = Markets[instrument_.market];
        CTimeFields today;
        CTimeFields::NightToCalendar(today, m->clock, m->GetFridayNightEnd());
        date = EncodeDate(today.year, today.month, today.day);
        // The default range runs from the start of the first trading period to the end of the
        // last, spanning the breaks between them.
        start = group->periodBegin[0];
        end = group->periodEnd[group->periodCount - 1];
    }
    StartTime->SetDateTime(AtMinute(date, start));
    EndTime->SetDateTime(AtMinute(date, end));
    TimeUpDown->SetPosition(30);
    TimeLimit->SetText("30");
}

void TPriceVolumeSettingDialog::FormShow(TObject*)
{
    // Attached only now, so that the "30" set by FormCreate does not select Near.
    TimeLimit->OnChange = Bind(this, &TPriceVolumeSettingDialog::TimeChange);
}

// Editing a value selects the scope it belongs to, so the user need not click the radio button as
// well.
void TPriceVolumeSettingDialog::TimeChange(TObject* sender)
{
    if (sender == TimeLimit)
        Near->SetChecked(true);
    else if (sender == StartTime || sender == EndTime)
        Range->SetChecked(true);
}

int TPriceVolumeSettingDialog::Mode() const
{
    return Near->Checked() ? 1 : Range->Checked() ? 2 : 0;
}

// Returns the typed number without a limit, and 0 for an empty edit; OKClick is what rejects
// numbers above kMaxVolume.
int TPriceVolumeSettingDialog::VolumeValue() const { return std::atoi(VolumeLimit->Text().c_str()); }
int TPriceVolumeSettingDialog::MinutesValue() const { return std::atoi(TimeLimit->Text().c_str()); }
int TPriceVolumeSettingDialog::StartMinute() const { return MinuteOf(StartTime->Time()); }
int TPriceVolumeSettingDialog::EndMinute() const { return MinuteOf(EndTime->Time()); }

void TPriceVolumeSettingDialog::Refuse(const std::string& text)
{
    // Clearing the modal result is what keeps the dialog open; the message alone would not stop it
    // from closing.
    SetModalResult(mrNone);
    ShowBox(Handle(), text, u8"提示", MB_ICONWARNING);
}

// A range that ends before it starts is a night range only on a market that
// trades at night, and only between its two day-boundary minutes.
bool TPriceVolumeSettingDialog::CheckRangeOrder()
{
    // Equal times pass. Suppose the boundaries come to 21:00 (1260) and 15:00 (900) after the
    // modulo: 21:00 to 02:00 passes, as 1260 >= 1260 and 120 <= 900, while 20:00 to 02:00 fails
    // because 1200 < 1260.
    const int start = StartMinute(), end = EndMinute();
    if (!Range->Checked() || end >= start)
        return true;
    // The pointer is used untested, which relies on OKClick having found a group for the
    // instrument first.
    const TMarketData* m = Markets[instrument_.market];
    if (m->HasNightSession() && start >= m->info.dayStart % kMinutesPerDay &&
        end <= m->info.dayEnd % kMinutesPerDay)
        return true;
    return false;
}

void TPriceVolumeSettingDialog::OKClick(TObject*)
{
    const MarketGroup* group = GroupOf(instrument_);
    // Without a group there are no limits to check against, so the dialog closes as cancelled.
    if (!group) {
        SetModalResult(mrCancel);
        return;
    }
    if (!CheckRangeOrder())
        Refuse(u8"起始时间应早于结束时间。  "_gbk);
    if (VolumeValue() > kMaxVolume)
        Refuse(u8"数量限制不能超过 32767。  "_gbk);
    // Tested only when Near is chosen, so a number left in the edit cannot block the other scopes.
    // With 240 points a day, 240 passes and 241 is refused.
    if (Near->Checked() && MinutesValue() > group->pointsPerDay) {
        char text[64];
        std::snprintf(text, sizeof text, u8"分钟数不能超过 %d。  "_gbk.c_str(), int(group->pointsPerDay));
        Refuse(text);
    }
}
