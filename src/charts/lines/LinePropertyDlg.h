// Shows and edits the end points (date, time, price) and the colour of a
// drawn line.
#pragma once

#include "charts/lines/LineContext.h"
#include "platform/Vcl.h"

#include <cstdint>
#include <string>

class TLine;
class TXPButton;
struct NameTableEntry;

class TLinePropertyDlg : public TForm {
public:
    // codeRecord gives the price decimals (4 without one).
    TLinePropertyDlg(const NameTableEntry* codeRecord, TComponent* owner, const TLine& line);

    void XPButton1Click(TObject* sender);
    void XPButton2Click(TObject* sender);
    // What the chart does with a result of 1: the colour, and each anchor on
    // the first bar at or after the point's time (the last bar when none),
    // with the point's price. Day and longer periods drop hour and minute.
    void ApplyTo(TLine& line, bool dayPeriod) const;

    uint32_t Kind = 0;
    uint32_t PointCount = 1;
    LinePoint Points[2];
    uint32_t Color = 0;

    TLabel *Label2, *Label3, *Label4, *Label5, *Label6, *Label7;
    TDateTimePicker *DateTimePicker1, *DateTimePicker2, *DateTimePicker3, *DateTimePicker4;
    TEdit *Edit1, *Edit2;
    TPanel *Panel1, *Panel2;
    TXPButton *XPButton1, *XPButton2, *XPButton3;
    TColorDialog* ColorDialog1;

private:
    void BuildControls();
    void ShowPoint(const LinePoint& p, TDateTimePicker* date, TDateTimePicker* time, TEdit* price);
    static void ReadPoint(LinePoint& p, TDateTimePicker* date, TDateTimePicker* time, TEdit* price);
    int decimals_ = 4;
};

// The price with that many decimals.
std::string FormatLinePrice(double price, int decimals);
