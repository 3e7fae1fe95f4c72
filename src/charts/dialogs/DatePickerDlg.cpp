/*
 * Lets the user pick one day in a month calendar. The constructor creates the buttons at 0, 0
 * without a final place; FormShow then sizes the form and positions them from the calendar's
 * actual size. It also selects today, so a date set before showing is replaced.
 */
#include "charts/dialogs/DatePickerDlg.h"

#include "controls/FormLayout.h"
#include "controls/XPButton.h"
#include "platform/Time.h"

namespace {

constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 24;

} // namespace

TDatePickerDlg::TDatePickerDlg(TComponent* owner) : TForm(owner)
{
    BuildControls();
    OnShow = Bind(this, &TDatePickerDlg::FormShow);
}

void TDatePickerDlg::BuildControls()
{
    SetCaption(u8"选择日期"_gbk);
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    Font()->SetName(u8"宋体"_gbk);
    Font()->SetHeight(-12);
    MonthCalendar1 = Make<TMonthCalendar>(this, 0, 0, 290, 180);
    Button1 = Make<TXPButton>(this, 0, 0, kButtonWidth, kButtonHeight, u8"确定");
    Button1->Default = true;
    Button1->ModalResult = mrOk;
    Button2 = Make<TXPButton>(this, 0, 0, kButtonWidth, kButtonHeight, u8"取消");
    Button2->Cancel = true;
    Button2->ModalResult = mrCancel;
}

// The form is laid out around the calendar.
void TDatePickerDlg::FormShow(TObject*)
{
    const int border = GetSystemMetrics(SM_CXFRAME);
    const int caption = GetSystemMetrics(SM_CYCAPTION);
    // Width and height are outer sizes, so the frame and the caption are added to what the
    // calendar and the button row need.
    SetWidth(MonthCalendar1->Width() + 2 * border + 4);
    SetHeight(MonthCalendar1->Height() + kButtonHeight + border + caption + 18);
    const int top = MonthCalendar1->Top() + MonthCalendar1->Height() + 7;
    // The buttons are placed from the right edge after the resize, and Button2 goes first because
    // Button1's place is derived from it.
    Button2->SetBounds(ClientWidth() - 12 - kButtonWidth, top, kButtonWidth, kButtonHeight);
    Button1->SetBounds(Button2->Left() - 17 - kButtonWidth, top, kButtonWidth, kButtonHeight);
    SYSTEMTIME today{};
    GetLocalTime(&today);
    MonthCalendar1->SetDate(EncodeDate(today.wYear, today.wMonth, today.wDay));
}
