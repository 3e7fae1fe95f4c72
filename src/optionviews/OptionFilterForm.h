// The option filter: picks options of whole products by expiry, side,
// activity against the underlying and value into a user block. The quote
// fields it needs come from the quote server in batches of 500, one window
// message per answer, while the progress box is up.
#pragma once

#include "foundation/DateTime.h"
#include "marketdata/MarketTypes.h"
#include "platform/Vcl.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

class TXPCheckBox;
class TXPCheckListBox;
class TXPComboBox;
class TXPEdit;
class TXPUpDown;
class TXPRadioBase;
class TXPButton;
class TKTProgressForm;

constexpr int kFilterBatch = 500;

// The frame's 期权筛选 command: one dialog for the whole run of the program,
// made on first use and shown again later (not modal).
class TOptionFilterForm;
TOptionFilterForm* ShowOptionFilter(TComponent* frame);

class TOptionFilterForm : public TForm {
public:
    explicit TOptionFilterForm(TComponent* owner);
    ~TOptionFilterForm() override;

    void LoadProducts();
    void FormShow();
    void XPButton1Click(TObject* Sender);
    void WndProc(TMessage& m) override;
    void Timer1Timer(TObject* Sender);

    // ---- The run ----
    void ReadCriteria();
    void RequestUnderlyingQuotes(int field);
    void RequestSeriesQuotes(int field);
    // Stores an answer file's records; the file is deleted in every case.
    void ReadReply(int field, unsigned fileNumber);
    void SelectSeries();
    void FilterSeries(std::vector<STKPTR> options, STKPTR underlying);
    void TestActivity();
    bool StoreResult();

    // The controls.
    TXPCheckBox *XPCheckBox1 = nullptr, *XPCheckBox2 = nullptr, *XPCheckBox3 = nullptr, *XPCheckBox4 = nullptr,
                *XPCheckBox5 = nullptr, *XPCheckBox6 = nullptr, *XPCheckBox7 = nullptr;
    TXPCheckListBox* XPCheckListBox1 = nullptr;
    TXPRadioBase *XPRadioButton1 = nullptr, *XPRadioButton2 = nullptr, *XPRadioButton3 = nullptr,
                 *XPRadioButton4 = nullptr, *XPRadioButton5 = nullptr, *XPRadioButton6 = nullptr;
    TXPEdit *XPEdit1 = nullptr, *XPEdit2 = nullptr, *XPEdit3 = nullptr, *XPEdit4 = nullptr;
    TXPUpDown *XPUpDown1 = nullptr, *XPUpDown2 = nullptr, *XPUpDown3 = nullptr, *XPUpDown4 = nullptr;
    TXPComboBox* XPComboBox1 = nullptr;
    TXPButton *XPButton1 = nullptr, *XPButton2 = nullptr;
    TTimer* Timer1 = nullptr;
    TKTProgressForm* Progress = nullptr;

    // The criteria; -2 is off.
    int MonthRange = 0;
    BarTime MonthLimit = 0;
    int SideFilter = 0;
    float VolumeRatio = -2;
    float OpenInterestRatio = -2;
    int AtMoneyLevels = -2;
    int ValueFilter = 0;
    float PremiumLimit = 0;

    // The run state.
    std::vector<STKPTR> Underlyings;
    std::map<int32_t, std::vector<STKPTR>> SeriesMap;
    int ItemCount = 0;
    std::vector<STKPTR> Results;
    int Stage = 0, Batch = 0, RequestCounter = 0, TimeoutTicks = 0;
    // Ticks of 10 ms without an answer before the run gives up.
    int TimeoutLimit = 1000;
    // 0 idle or answered, 1 waiting, 2 timed out, 3 the block could not be written.
    int Outcome = 0;
    std::vector<std::string> Products;

private:
    void BuildControls();
    void WireEvents();
    void Step();
    void Finish();
    void SendBatch(const std::vector<STKPTR>& items, int field);
    void SetProgress(int position);
    // Every series of the ticked products that has an underlying, in list order.
    void ForEachSeries(const std::function<void(const std::string&, const std::string&, STKPTR)>& visit);
};
