/*
 * Loads a drawn line's one or two end points and its colour into a modal form and later carries
 * the edited values back. The constructor copies from the line and fills the controls, the OK
 * handler reads the controls into Points, and ApplyTo moves Points and Color onto a line. Because
 * the form works on copies, the line stays untouched until ApplyTo runs. Points holds usable times
 * only after OK, so ApplyTo belongs after that.
 */
#include "charts/lines/LinePropertyDlg.h"

#include "charts/lines/Line.h"
#include "controls/FormLayout.h"
#include "controls/XPButton.h"
#include "controls/XPEdit.h"
#include "marketdata/MarketTypes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kButtonWidth = 65;
constexpr int kButtonHeight = 22;
constexpr int kButtonTop = 168;
// The full form's 168 less the 76-pixel shift gives 92, so the buttons rise by exactly the height
// of the hidden rows.
constexpr int kOnePointButtonTop = 92;
constexpr int kOnePointHeight = 158;
constexpr int kSecondPointShift = 76; // the second point's rows below the first's

} // namespace

std::string FormatLinePrice(double price, int decimals)
{
    char format[16], text[64];
    // The first call builds the format for the second: 2 decimals give "%.2f", which turns 12.5
    // into "12.50".
    std::snprintf(format, sizeof format, "%%.%df", std::clamp(decimals, 0, 8));
    std::snprintf(text, sizeof text, format, price);
    return text;
}

TLinePropertyDlg::TLinePropertyDlg(const NameTableEntry* codeRecord, TComponent* owner, const TLine& line)
    : TForm(owner)
{
    BuildControls();
    XPButton1->OnClick = Bind(this, &TLinePropertyDlg::XPButton1Click);
    XPButton2->OnClick = Bind(this, &TLinePropertyDlg::XPButton2Click);
    // Must be set before the first ShowPoint, which formats the price with decimals_.
    decimals_ = codeRecord ? std::clamp<int>(codeRecord->decimals, 0, 8) : 4;
    Kind = line.Kind;
    PointCount = 1;
    Points[0] = line.Anchors[0];
    ShowPoint(Points[0], DateTimePicker1, DateTimePicker2, Edit1);
    if (line.AnchorCount < 2) {
        for (TControl* c : std::initializer_list<TControl*>{Label5, Label6, Label7, Panel2, DateTimePicker3,
                                                             DateTimePicker4, Edit2})
            c->SetVisible(false);
        for (TXPButton* b : {XPButton1, XPButton2, XPButton3})
            b->SetTop(kOnePointButtonTop);
        SetHeight(kOnePointHeight);
    } else {
        PointCount = 2;
        Points[1] = line.Anchors[1];
        ShowPoint(Points[1], DateTimePicker3, DateTimePicker4, Edit2);
    }
    // Zeroed only after ShowPoint has used the times; ReadPoint sets them anew on OK.
    Points[0].Time = Points[1].Time = 0;
    Color = line.Color;
}

void TLinePropertyDlg::BuildControls()
{
    SetCaption(u8"自画线属性"_gbk);
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    Font()->SetName("Tahoma");
    Font()->SetHeight(-12);
    SetClientWidth(251);
    SetClientHeight(200);
    // Builds one point's rows and stores the new controls through the reference parameters, so one
    // lambda fills both sets of members. A shift of 76 moves the date picker's top from 32 to 108.
    auto pointRows = [this](int shift, const char8_t* title, TLabel*& head, TLabel*& time, TLabel*& price,
                            TPanel*& rule, TDateTimePicker*& date, TDateTimePicker*& clock, TEdit*& edit) {
        head = Make<TLabel>(this, 8, 10 + shift, 70, 14, title);
        rule = Make<TPanel>(this, 80, 17 + shift, 157, 2);
        rule->BevelOuter = bvLowered;
        time = Make<TLabel>(this, 16, 36 + shift, 36, 14, u8"时间:");
        price = Make<TLabel>(this, 16, 60 + shift, 36, 14, u8"价格:");
        // A little wider than the classic 95 pixels: the full date must show.
        date = Make<TDateTimePicker>(this, 54, 32 + shift, 102, 22);
        date->SetKind(dtkDate);
        clock = Make<TDateTimePicker>(this, 159, 32 + shift, 76, 22);
        clock->SetKind(dtkTime);
        clock->Format = "HH:mm";
        edit = Make<TXPEdit>(this, 54, 56 + shift, 181, 22);
    };
    pointRows(0, u8"端点①坐标", Label2, Label3, Label4, Panel1, DateTimePicker1, DateTimePicker2, Edit1);
    pointRows(kSecondPointShift, u8"端点②坐标", Label5, Label6, Label7, Panel2, DateTimePicker3, DateTimePicker4,
              Edit2);
    XPButton1 = Make<TXPButton>(this, 16, kButtonTop, kButtonWidth, kButtonHeight, u8"颜色");
    XPButton2 = Make<TXPButton>(this, 93, kButtonTop, kButtonWidth, kButtonHeight, u8"确定");
    XPButton2->Default = true;
    XPButton2->ModalResult = mrOk;
    XPButton3 = Make<TXPButton>(this, 170, kButtonTop, kButtonWidth, kButtonHeight, u8"取消");
    XPButton3->Cancel = true;
    XPButton3->ModalResult = mrCancel;
    ColorDialog1 = new TColorDialog(this);
}

void TLinePropertyDlg::ShowPoint(const LinePoint& p, TDateTimePicker* date, TDateTimePicker* time, TEdit* price)
{
    date->SetDate(EncodeDate(BarTimeYear(p.Time), BarTimeMonth(p.Time), BarTimeDay(p.Time)));
    time->SetTime(EncodeTime(BarTimeHour(p.Time), BarTimeMinute(p.Time), 0, 0));
    // OK reads the price back from this text, so 3.14159 shown with 2 decimals returns as 3.14
    // even when left untouched.
    price->SetText(FormatLinePrice(p.Price, decimals_));
}

void TLinePropertyDlg::ReadPoint(LinePoint& p, TDateTimePicker* date, TDateTimePicker* time, TEdit* price)
{
    // The leading number of the text; none reads as 0.
    p.Price = float(std::strtod(price->Text().c_str(), nullptr));
    int year, month, day, hour, minute, second, ms;
    DecodeDate(date->Date(), year, month, day);
    DecodeTime(time->Time(), hour, minute, second, ms);
    // Seconds and milliseconds are decoded but dropped, as a bar time is built from nothing finer
    // than the minute.
    p.Time = MakeBarTime(year, month, day, hour, minute);
}

void TLinePropertyDlg::XPButton1Click(TObject*)
{
    ColorDialog1->Color = TColor(Color);
    // Cancelling the colour picker leaves Color as it was.
    if (ColorDialog1->Execute())
        Color = uint32_t(ColorDialog1->Color) & 0xFFFFFF;
}

void TLinePropertyDlg::XPButton2Click(TObject*)
{
    ReadPoint(Points[0], DateTimePicker1, DateTimePicker2, Edit1);
    if (PointCount == 2)
        ReadPoint(Points[1], DateTimePicker3, DateTimePicker4, Edit2);
    SetModalResult(mrOk);
}

void TLinePropertyDlg::ApplyTo(TLine& line, bool dayPeriod) const
{
    line.Color = Color;
    const CLineContext& c = line.Context;
    // Stops at the smaller count, so a line with fewer anchors than the dialog had points is not
    // overrun.
    for (uint32_t i = 0; i < PointCount && i < line.AnchorCount; ++i) {
        BarTime t = Points[i].Time;
        if (dayPeriod)
            t &= ~BarTime(0x7FF);
        LinePoint& a = line.Anchors[i];
        // Without bars the anchor keeps its old time and takes just the new price.
        if (c.BarTimeCount > 0) {
            // The search needs BarTimes in ascending order. With bars at 10, 20 and 30, a time of
            // 15 lands on 20, 20 stays on 20, and 35 runs past the end and takes 30.
            const BarTime* found = std::lower_bound(c.BarTimes, c.BarTimes + c.BarTimeCount, t);
            a.Time = found == c.BarTimes + c.BarTimeCount ? c.BarTimes[c.BarTimeCount - 1] : *found;
        }
        a.Price = Points[i].Price;
        // Comes last because it works on the anchor, whose time and price must both be in place.
        PointToPixel(a, c);
    }
}
