/*
 * Filters the options of the ticked products and stores those that pass in a user block.
 * XPButton1Click reads the criteria, posts the dialog a first message and waits in the progress
 * box's modal loop; WndProc drives Step with that message and with each later reply. Step asks for
 * quotes only where a criterion needs them, ReadReply writes them into the market tables, and
 * FilterSeries and TestActivity judge the options from there. RequestCounter ties a reply to its
 * request, and Outcome tells the click handler how the run ended.
 */
#include "optionviews/OptionFilterForm.h"
#include "optionviews/KTProgressForm.h"

#include "client/NormalClnt.h"
#include "controls/FormLayout.h"
#include "controls/XPButton.h"
#include "controls/XPCheckBox.h"
#include "controls/XPCheckListBox.h"
#include "controls/XPComboBox.h"
#include "controls/XPEdit.h"
#include "controls/XPRadioButton.h"
#include "controls/XPUpDown.h"
#include "foundation/TimeZoneMgr.h"
#include "foundation/UserMessages.h"
#include "marketdata/Blocks.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "options/OptionsCalculator.h"
#include "pages/FrameServices.h"
#include "platform/File.h"
#include "platform/MessageBox.h"
#include "platform/Path.h"
#include "platform/Time.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

namespace {

OptionsCalculator* Calc() { return GetOptionsCalculator(); }

// Text that does not start with a number reads as 0, which the click handler refuses for the
// number of strike levels.
int EditNumber(TXPEdit* e) { return std::atoi(e->Text().c_str()); }
double EditValue(TXPEdit* e) { return std::atof(e->Text().c_str()); }

// Today as the option market counts it: the machine's date may be days away
// from the market's, and the nearest months are the market's.
BarTime LocalNow()
{
    // The first loaded market of type 1 supplies the clock; without one, or before CurrentBarTime
    // is set, the machine's local time is used.
    if (CurrentBarTime != 0)
        for (int i = 0; i < MarketCount; ++i)
            if (Markets[i] && Markets[i]->info.type == 1)
                return CReferMgr::Instance().UtcToMarketTime(i, CurrentBarTime);
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return MakeBarTime(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute);
}

void Box(HWND owner, const std::string& text) { ShowBox(owner, text, u8"提示", MB_OK); }

// The record of one answer for a field: its size, or 0 for a field that stores nothing.
size_t RecordSize(int field)
{
    // Each record starts with a 2-byte market id and a 2-byte index. Field 10 adds two 4-byte
    // prices and field 7 one 8-byte double, 12 bytes in both cases; fields 59 and 6 add one 4-byte
    // number, making 8.
    switch (field) {
    case 10: case 7: return 12;
    case 59: case 6: return 8;
    default: return 0;
    }
}

} // namespace

namespace {
// The frame's one dialog; cleared when its owner frees it.
TOptionFilterForm* theDialog = nullptr;
} // namespace

TOptionFilterForm* ShowOptionFilter(TComponent* frame)
{
    // An existing dialog is shown again with its last entries, and the frame passed in is then
    // ignored.
    if (!theDialog)
        theDialog = new TOptionFilterForm(frame);
    theDialog->Show();
    return theDialog;
}

TOptionFilterForm::~TOptionFilterForm()
{
    // Without this, the next ShowOptionFilter would use a freed dialog once the owner has deleted
    // it.
    if (theDialog == this)
        theDialog = nullptr;
}

TOptionFilterForm::TOptionFilterForm(TComponent* owner) : TForm(owner)
{
    // The order matters: WireEvents attaches handlers to the controls made here, and LoadProducts
    // reads the ticks that BuildControls sets.
    BuildControls();
    WireEvents();
    LoadProducts();
}

void TOptionFilterForm::BuildControls()
{
    SetCaption(u8"期权筛选"_gbk);
    SetBorderStyle(bsDialog);
    SetFormStyle(fsStayOnTop);
    SetPosition(poScreenCenter);
    SetClientWidth(560);
    SetClientHeight(444);
    auto* g1 = Make<TGroupBox>(this, 8, 8, 544, 194, u8"关注的品种");
    XPCheckBox1 = Make<TXPCheckBox>(g1, 12, 22, 70, 20, u8"指数");
    XPCheckBox2 = Make<TXPCheckBox>(g1, 90, 22, 70, 20, u8"期货");
    XPCheckListBox1 = Make<TXPCheckListBox>(g1, 12, 46, 520, 84);
    XPCheckListBox1->SetColumns(4);
    XPRadioButton2 = Make<TXPRadioButton>(g1, 12, 138, 80, 20, u8"近一月");
    XPRadioButton3 = Make<TXPRadioButton>(g1, 100, 138, 80, 20, u8"近三月");
    XPRadioButton1 = Make<TXPRadioButton>(g1, 188, 138, 90, 20, u8"所有月份");
    XPCheckBox3 = Make<TXPCheckBox>(g1, 12, 164, 70, 20, u8"看涨");
    XPCheckBox4 = Make<TXPCheckBox>(g1, 90, 164, 70, 20, u8"看跌");
    auto* g2 = Make<TGroupBox>(this, 8, 208, 544, 100, u8"活跃度");
    // Builds one activity criterion: check box, number edit, spin buttons and unit label. Edit and
    // spin buttons start disabled to match the unticked box; the handlers from WireEvents keep
    // them in step with it afterwards.
    auto row = [&](TGroupBox* g, int y, const char8_t* caption, const char8_t* unit, TXPCheckBox*& box, TXPEdit*& edit,
                   TXPUpDown*& up, int lo, int hi) {
        box = Make<TXPCheckBox>(g, 12, y, 200, 20, caption);
        edit = Make<TXPEdit>(g, 220, y, 60, 20);
        edit->SetText("0");
        edit->SetNumbersOnly(true);
        up = Make<TXPUpDown>(g, 280, y, 16, 20);
        up->Min = lo;
        up->Max = hi;
        up->SetAssociate(edit);
        Make<TLabel>(g, 302, y + 2, 30, 18, unit);
        edit->SetEnabled(false);
        up->SetEnabled(false);
    };
    row(g2, 20, u8"成交量大于标的成交量的", u8"%", XPCheckBox5, XPEdit1, XPUpDown1, 0, 30000);
    row(g2, 46, u8"持仓量大于标的持仓量的", u8"%", XPCheckBox6, XPEdit2, XPUpDown2, 0, 30000);
    row(g2, 72, u8"只选择平值期权上下", u8"档", XPCheckBox7, XPEdit3, XPUpDown3, 0, 1000);
    auto* g3 = Make<TGroupBox>(this, 8, 314, 544, 76, u8"价值");
    XPRadioButton4 = Make<TXPRadioButton>(g3, 12, 20, 70, 20, u8"所有");
    XPRadioButton5 = Make<TXPRadioButton>(g3, 90, 20, 130, 20, u8"只选择实值期权");
    XPRadioButton6 = Make<TXPRadioButton>(g3, 12, 46, 100, 20, u8"溢价率小于");
    // Unlike the edits made by row, this one is not limited to digits, as the spin range of -100
    // to 100 allows negative premiums.
    XPEdit4 = Make<TXPEdit>(g3, 116, 46, 60, 20);
    XPEdit4->SetText("0");
    XPUpDown4 = Make<TXPUpDown>(g3, 176, 46, 16, 20);
    XPUpDown4->Min = -100;
    XPUpDown4->Max = 100;
    XPUpDown4->SetAssociate(XPEdit4);
    Make<TLabel>(g3, 198, 48, 80, 18, u8"% 的期权");
    XPEdit4->SetEnabled(false);
    XPUpDown4->SetEnabled(false);
    Make<TLabel>(this, 12, 406, 100, 18, u8"筛选结果存储到");
    XPComboBox1 = Make<TXPComboBox>(this, 112, 402, 150, 22);
    Make<TLabel>(this, 268, 406, 30, 18, u8"板块");
    XPButton1 = Make<TXPButton>(this, 380, 400, 80, 26, u8"执行筛选");
    XPButton2 = Make<TXPButton>(this, 468, 400, 80, 26, u8"放弃");
    XPButton2->ModalResult = mrCancel;
    XPButton2->Cancel = true;
    for (TXPCheckBox* b : {XPCheckBox1, XPCheckBox2, XPCheckBox3, XPCheckBox4})
        b->SetChecked(true);
    XPRadioButton1->SetChecked(true);
    XPRadioButton4->SetChecked(true);
    Timer1 = new TTimer(this);
    Timer1->SetInterval(10);
    Timer1->SetEnabled(false);
}

void TOptionFilterForm::WireEvents()
{
    XPCheckBox1->OnClick = [this](TObject*) { LoadProducts(); };
    XPCheckBox2->OnClick = [this](TObject*) { LoadProducts(); };
    // The pointers are captured by value because the click handlers outlive this function's
    // parameters.
    auto follow = [](TXPCheckBox* box, TXPEdit* edit, TXPUpDown* up) {
        box->OnClick = [box, edit, up](TObject*) {
            edit->SetEnabled(box->Checked());
            up->SetEnabled(box->Checked());
        };
    };
    follow(XPCheckBox5, XPEdit1, XPUpDown1);
    follow(XPCheckBox6, XPEdit2, XPUpDown2);
    follow(XPCheckBox7, XPEdit3, XPUpDown3);
    for (TXPRadioBase* r : {XPRadioButton4, XPRadioButton5, XPRadioButton6})
        r->OnClick = [this](TObject*) {
            XPEdit4->SetEnabled(XPRadioButton6->Checked());
            XPUpDown4->SetEnabled(XPRadioButton6->Checked());
        };
    XPButton1->OnClick = [this](TObject* s) { XPButton1Click(s); };
    XPButton2->OnClick = [this](TObject*) { Close(); };
    Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };
    OnShow = [this](TObject*) { FormShow(); };
}

void TOptionFilterForm::LoadProducts()
{
    // Products and the check list are filled in the same order. Every click on a kind box rebuilds
    // both and ticks all products, so ticks the user had removed come back.
    Products.clear();
    if (Calc()) {
        // 'p' is 112, the group type of index options, and 'n' is 110, that of options on futures.
        if (XPCheckBox1->Checked())
            for (const std::string& p : Calc()->GetProductsOfKind('p'))
                Products.push_back(p);
        if (XPCheckBox2->Checked())
            for (const std::string& p : Calc()->GetProductsOfKind('n'))
                Products.push_back(p);
    }
    XPCheckListBox1->Items()->Clear();
    for (size_t i = 0; i < Products.size(); ++i) {
        XPCheckListBox1->Items()->Add(Products[i]);
        XPCheckListBox1->SetChecked(static_cast<int>(i), true);
    }
}

void TOptionFilterForm::FormShow()
{
    // The list is rebuilt at each show because blocks can be added in between. The block id
    // travels in the item's object slot as a plain number, which StoreResult casts back; it must
    // not be followed as a pointer.
    XPComboBox1->Items()->Clear();
    for (int i = 0; i < BlockCount; ++i) {
        const BlockRecord& b = BlockTable[i];
        if (b.inUse && b.kind == BLOCK_USER)
            XPComboBox1->Items()->AddObject(b.name, reinterpret_cast<TObject*>(static_cast<intptr_t>(b.id)));
    }
    if (XPComboBox1->Items()->Count() > 0)
        XPComboBox1->SetItemIndex(0);
}

void TOptionFilterForm::ReadCriteria()
{
    // Range 1 moves the limit one month ahead and range 2 three months, as the loop then runs
    // three times. Range 0 leaves the limit at the present time, and FilterSeries does not look at
    // it.
    MonthRange = XPRadioButton2->Checked() ? 1 : XPRadioButton3->Checked() ? 2 : 0;
    MonthLimit = LocalNow();
    for (int i = 0; i < (MonthRange == 2 ? 3 : MonthRange); ++i)
        MinuteTimeAddMonth(MonthLimit);
    const bool calls = XPCheckBox3->Checked(), puts = XPCheckBox4->Checked();
    // 0 takes both sides, 1 calls only, 2 puts only, and 3, with neither box ticked, lets nothing
    // through.
    SideFilter = calls && puts ? 0 : calls ? 1 : puts ? 2 : 3;
    // -2 switches a criterion off; the later tests ask for -1 or more. An entry of 5 becomes the
    // ratio 0.05.
    VolumeRatio = XPCheckBox5->Checked() ? static_cast<float>(EditValue(XPEdit1) * 0.01) : -2;
    OpenInterestRatio = XPCheckBox6->Checked() ? static_cast<float>(EditValue(XPEdit2) * 0.01) : -2;
    AtMoneyLevels = XPCheckBox7->Checked() ? EditNumber(XPEdit3) : -2;
    ValueFilter = XPRadioButton5->Checked() ? 1 : XPRadioButton6->Checked() ? 2 : 0;
    PremiumLimit = static_cast<float>(EditValue(XPEdit4));
}

void TOptionFilterForm::XPButton1Click(TObject*)
{
    // Input is checked before any state of the run changes, so a refused entry leaves the dialog
    // open and starts nothing.
    if (XPCheckBox5->Checked() && EditValue(XPEdit1) < 0)
        return (void)Box(Handle(), u8"成交量比较值输入错误！"_gbk);
    if (XPCheckBox6->Checked() && EditValue(XPEdit2) < 0)
        return (void)Box(Handle(), u8"持仓量比较值输入错误！"_gbk);
    if (XPCheckBox7->Checked() && EditNumber(XPEdit3) <= 0)
        return (void)Box(Handle(), u8"平直期权上下档位数输入错误！"_gbk);
    // The block name field holds 15 bytes and its NUL.
    const std::string name = XPComboBox1->Text();
    if (name.empty() || name.size() >= kBlockNameSize)
        return (void)Box(Handle(), u8"板块名称过长或为空！"_gbk);
    ReadCriteria();
    // The results of an earlier run must go, or they would be stored again with the new ones.
    // Stage has to be 0 because WndProc takes the posted message for the start of a run only then.
    Results.clear();
    SeriesMap.clear();
    Underlyings.clear();
    Stage = 0;
    Batch = 0;
    Outcome = 0;
    Timer1->SetEnabled(true);
    if (!Progress)
        Progress = new TKTProgressForm(this);
    Progress->Reset();
    // Posted rather than called, so that the first step is handled inside RunModal's message loop.
    // The message carries the present RequestCounter, without which WndProc would not accept it as
    // current.
    PostMessage(Handle(), WM_USER_REPLY_FILE, static_cast<WPARAM>(RequestCounter), RequestCounter);
    RunModal(*Progress);
    // After a cancel a reply may still be on its way; the new number makes it out of date, so
    // WndProc removes its file and does not step the run.
    ++RequestCounter;
    const int results = static_cast<int>(Results.size());
    char text[160];
    // A cancelled run matches none of these branches, since Completed is false and Outcome is not
    // 2, and it ends without a message. The dialog closes only after a successful store; otherwise
    // the user can change the criteria and try again.
    if (Outcome == 2) {
        Box(Handle(), u8"行情数据请求失败，筛选失败"_gbk);
    } else if (Progress->Completed && results > 0 && Outcome == 3) {
        std::snprintf(text, sizeof text, u8"筛选到%d个期权品种\r\n添加到%s板块失败！"_gbk.c_str(), results, name.c_str());
        Box(Handle(), text);
    } else if (Progress->Completed && results > 0) {
        std::snprintf(text, sizeof text, u8"筛选到%d个期权品种\r\n并成功存储到%s板块"_gbk.c_str(), results, name.c_str());
        Box(Handle(), text);
        Close();
    } else if (Progress->Completed) {
        Box(Handle(), u8"筛选到的期权个数为0！"_gbk);
    }
    Outcome = 0;
}

void TOptionFilterForm::WndProc(TMessage& m)
{
    if (m.Msg == WM_USER_REPLY_FILE) {
        // Every batch raises RequestCounter, so only the answer to the latest request counts as
        // current.
        const bool current = static_cast<int>(m.LParam) == RequestCounter;
        if (current && Stage == 0) {
            Step();
        } else if (current) {
            // The reply does not name its field, so it is taken from the stage. This holds because
            // Step returns right after sending and leaves Stage alone until the answer arrives.
            // The low 16 bits of WParam number the file.
            const int field = Stage == 3 ? 7 : Stage == 4 ? 59 : 10;
            ReadReply(field, static_cast<unsigned>(m.WParam & 0xFFFF));
            Step();
        } else if (Stage > 0) {
            // An answer of an ended run: its file is only removed.
            DeleteFile(GetTempFolder() + std::to_string(m.WParam & 0xFFFF) + ".tmp");
        }
    }
    TForm::WndProc(m);
}

// One step of the run after an answer (or the dialog's own first message):
// sends the next batch and returns, or runs on into the next stage.
void TOptionFilterForm::Step()
{
    // Rounds up for the progress bar: one and a half batches give 1 + 1 = 2. An exact multiple
    // counts one too many, so two full batches in stage 1 end at 2 * 250 / 3 = 166 before the bar
    // is set to 250.
    auto batches = [](int n) { return n / kFilterBatch + 1; };
    if (Stage == 0) {
        SetProgress(0);
        Stage = 1;
        Batch = 0;
        // The underlyings' prices are needed here only to place strikes around the money or to
        // tell which options are in the money. Without either criterion the run goes straight on
        // to choosing the series.
        if (AtMoneyLevels >= -1 || ValueFilter == 1) {
            RequestUnderlyingQuotes(10);
            // No product ticked: nothing to wait for.
            if (!Underlyings.empty())
                return;
            // SendBatch has marked a request as pending although it had nothing to send; the mark
            // is cleared because no answer will come.
            Outcome = 0;
        }
    } else if (Stage == 1) {
        ++Batch;
        SetProgress(Batch * 250 / batches(static_cast<int>(Underlyings.size())));
        if (Batch * kFilterBatch < static_cast<int>(Underlyings.size())) {
            RequestUnderlyingQuotes(10);
            return;
        }
    }
    // Reached either directly from stage 0 or after the last underlying answer. The series are
    // chosen only now, because FilterSeries reads the prices those answers stored.
    if (Stage == 1) {
        SetProgress(250);
        SelectSeries();
        Stage = 2;
        Batch = 0;
        // Without the ItemCount test an empty selection would send nothing, and the run would wait
        // until the timeout. The premium criterion needs prices of the options themselves, so they
        // are fetched for the selected series.
        if (ValueFilter == 2 && ItemCount > 0) {
            RequestSeriesQuotes(10);
            return;
        }
    } else if (Stage == 2) {
        ++Batch;
        SetProgress(Batch * 500 / batches(ItemCount));
        if (Batch * kFilterBatch < ItemCount) {
            RequestSeriesQuotes(10);
            return;
        }
    }
    if (Stage == 2) {
        SetProgress(500);
        // Stage moves on even when its request is skipped, so the next block takes over in the
        // same call. Stage 3 fetches volumes and stage 4 open interest, each only if its criterion
        // is on.
        Stage = 3;
        Batch = 0;
        if (VolumeRatio >= -1 && ItemCount > 0) {
            RequestSeriesQuotes(7);
            return;
        }
    } else if (Stage == 3) {
        SetProgress(600);
        ++Batch;
        SetProgress(Batch * 750 / batches(ItemCount));
        if (Batch * kFilterBatch < ItemCount) {
            RequestSeriesQuotes(7);
            return;
        }
    }
    if (Stage == 3) {
        SetProgress(750);
        Stage = 4;
        Batch = 0;
        if (OpenInterestRatio >= -1 && ItemCount > 0) {
            RequestSeriesQuotes(59);
            return;
        }
    } else if (Stage == 4) {
        ++Batch;
        SetProgress(Batch * 1000 / batches(ItemCount));
        if (Batch * kFilterBatch < ItemCount) {
            RequestSeriesQuotes(59);
            return;
        }
    }
    // Comes after the last stage 4 answer, or at once when that stage had nothing to ask.
    Finish();
}

void TOptionFilterForm::Finish()
{
    TestActivity();
    // StoreResult also fails when no option passed. Outcome is then 3 as well, but the click
    // handler checks the number of results first and reports zero options instead of a failed
    // store.
    if (!StoreResult())
        Outcome = Outcome == 2 ? 2 : 3;
    // Reaching the maximum sets Completed, which the click handler reads once the modal result has
    // ended RunModal; it has to be set before that.
    SetProgress(1000);
    Timer1->SetEnabled(false);
    Progress->SetModalResult(mrOk);
}

void TOptionFilterForm::SetProgress(int position)
{
    if (Progress)
        Progress->SetProgress(position);
}

void TOptionFilterForm::SendBatch(const std::vector<STKPTR>& items, int field)
{
    const size_t from = static_cast<size_t>(Batch) * kFilterBatch;
    // Limiting the start to the list size keeps the unsigned subtraction from wrapping: a start of
    // 50 in a list of 30 gives 30 - 30 = 0, not a huge count.
    const size_t n = std::min<size_t>(kFilterBatch, items.size() - std::min(from, items.size()));
    // The request is marked as pending before the link is checked. With no link nothing is sent,
    // and the timer then ends the run as failed. Clearing the ticks here gives each batch its own
    // full timeout.
    ++RequestCounter;
    Outcome = 1;
    TimeoutTicks = 0;
    TNormalClnt* link = Frame()->RequestLink();
    if (!link || n == 0)
        return;
    auto* list = new STKPTR[n];
    std::copy_n(items.begin() + static_cast<std::ptrdiff_t>(from), n, list);
    link->RequestSortedList(static_cast<uint32_t>(RequestCounter), static_cast<uint32_t>(field), static_cast<int>(n),
                            list, Handle(), 2);
}

// Visits each series of the ticked products together with its underlying, and passes over a series
// whose underlying has no record. The quote request and the series selection share it, so both
// cover the same series.
void TOptionFilterForm::ForEachSeries(
    const std::function<void(const std::string&, const std::string&, STKPTR)>& visit)
{
    if (!Calc())
        return;
    for (int i = 0; i < XPCheckListBox1->Items()->Count(); ++i) {
        if (!XPCheckListBox1->Checked(i))
            continue;
        const std::string product = XPCheckListBox1->Items()->Strings(i);
        for (const std::string& series : Calc()->GetProductUnderlyings(product))
            if (const NameTableEntry* u = Calc()->GetSeriesUnderlying(product, series))
                visit(product, series, STKPTR(*u));
    }
}

void TOptionFilterForm::RequestUnderlyingQuotes(int field)
{
    // The list is built for the first batch only; later batches cut their part out of the same
    // list by Batch.
    if (Batch == 0) {
        Underlyings.clear();
        ForEachSeries([this](const std::string&, const std::string&, STKPTR u) {
            // Compares with the last entry only, so a run of series on one underlying asks for it
            // once.
            if (Underlyings.empty() || Underlyings.back().ToInt() != u.ToInt())
                Underlyings.push_back(u);
        });
    }
    SendBatch(Underlyings, field);
}

void TOptionFilterForm::RequestSeriesQuotes(int field)
{
    std::vector<STKPTR> items;
    items.reserve(static_cast<size_t>(ItemCount));
    // The list is rebuilt for every batch. The batch offsets still fit, because SeriesMap does not
    // change after SelectSeries and is walked in the same order each time. The underlying goes in
    // as well, since TestActivity measures its options against it.
    for (const auto& [key, options] : SeriesMap) {
        items.push_back(STKPTR(key));
        items.insert(items.end(), options.begin(), options.end());
    }
    SendBatch(items, field);
}

void TOptionFilterForm::ReadReply(int field, unsigned fileNumber)
{
    // The answer has arrived, so the timer stops counting, even if the file turns out to be
    // unusable.
    Outcome = 0;
    const std::string path = GetTempFolder() + std::to_string(fileNumber) + ".tmp";
    std::string bytes;
    const size_t size = RecordSize(field);
    // A file that is not a whole number of records is damaged: nothing of it is used.
    if (size && ReadFileWhole(path, bytes) && bytes.size() % size == 0) {
        for (size_t at = 0; at + size <= bytes.size(); at += size) {
            const char* r = bytes.data() + at;
            uint16_t id = 0, index = 0;
            std::memcpy(&id, r, 2);
            std::memcpy(&index, r + 2, 2);
            TMarketData* m = FindMarketById(static_cast<int16_t>(id));
            // Only an instrument the market table holds takes a value.
            if (!m || !m->quotes || index >= m->count)
                continue;
            RealQuoteRecord& q = m->quotes[index];
            int32_t a = 0, b = 0;
            double v = 0;
            switch (field) {
            case 10:
                std::memcpy(&a, r + 4, 4);
                std::memcpy(&b, r + 8, 4);
                // A zero price leaves the stored one in place, whereas volume and open interest
                // below are overwritten even with zero.
                if (a)
                    q.last = a;
                if (b)
                    q.prevSettlement = b;
                break;
            case 7:
                std::memcpy(&v, r + 4, 8);
                q.volume = v;
                break;
            case 59:
                std::memcpy(&a, r + 4, 4);
                q.openInterest = static_cast<uint32_t>(a);
                break;
            case 6:
                std::memcpy(&a, r + 4, 4);
                q.last = a;
                break;
            default: break;
            }
        }
    }
    DeleteFile(path);
}

void TOptionFilterForm::SelectSeries()
{
    ForEachSeries([this](const std::string& product, const std::string& series, STKPTR u) {
        FilterSeries(Calc()->GetSeriesOptions(product, series), u);
    });
    ItemCount = 0;
    // Counts each underlying once plus its options: two underlyings with 3 and 5 options give 4 +
    // 6 = 10, the length of the list RequestSeriesQuotes builds.
    for (const auto& [key, options] : SeriesMap)
        ItemCount += 1 + static_cast<int>(options.size());
}

void TOptionFilterForm::FilterSeries(std::vector<STKPTR> options, STKPTR underlying)
{
    OptionsCalculator* calc = Calc();
    TMarketData* um = GetMarket(underlying.market);
    if (!calc || !um || !um->quotes)
        return;
    const RealQuoteRecord& uq = um->quotes[underlying.index];
    // Before the first trade of the day the previous settlement stands in for the last price. If
    // both are zero, the series is dropped when a criterion depends on the price.
    const int32_t raw = uq.last ? uq.last : uq.prevSettlement;
    if ((AtMoneyLevels >= -1 || ValueFilter == 1) && raw == 0)
        return;
    // Strikes are scaled by the option's divisor: the underlying's price is
    // brought to that scale before the two are compared.
    const NameTableEntry* ue = GetCodeRecord(underlying);
    const NameTableEntry* oe = options.empty() ? nullptr : GetCodeRecord(options.front());
    // A raw price of 35000 with divisor 100 becomes 350000 for options with divisor 1000. The
    // product is formed in 64 bits so that it cannot overflow before the division; without both
    // records or with a zero divisor, the raw price is used.
    const int32_t s = ue && oe && ue->priceDivisor
                          ? static_cast<int32_t>(static_cast<int64_t>(raw) * oe->priceDivisor / ue->priceDivisor)
                          : raw;
    if (AtMoneyLevels >= -1) {
        // The sets below order the strikes themselves; the sort fixes the order in which the
        // options reach the results.
        std::stable_sort(options.begin(), options.end(),
                         [calc](STKPTR a, STKPTR b) { return calc->GetStrike(a) < calc->GetStrike(b); });
        // The N nearest distinct strikes above and below the underlying, and one equal to it.
        std::set<int32_t> above, below;
        for (STKPTR o : options) {
            const int32_t k = calc->GetStrike(o);
            if (k > s)
                above.insert(k);
            else if (k < s)
                below.insert(k);
        }
        // With strikes 90, 95, 100, 105 and 110, a price of 100 and one level, 95, 100 and 105
        // stay. At a price of 102 it would be 100 and 105, as no strike equals 102. All options on
        // a kept strike stay, whatever their expiry.
        std::set<int32_t> keep;
        int n = 0;
        for (auto it = above.begin(); it != above.end() && n < AtMoneyLevels; ++it, ++n)
            keep.insert(*it);
        n = 0;
        for (auto it = below.rbegin(); it != below.rend() && n < AtMoneyLevels; ++it, ++n)
            keep.insert(*it);
        keep.insert(s);
        std::erase_if(options, [&](STKPTR o) { return !keep.count(calc->GetStrike(o)); });
    }
    std::vector<STKPTR> passed;
    for (STKPTR o : options) {
        if (SideFilter == 3)
            break;
        if (MonthRange != 0) {
            BarTime expiry = 0;
            // An option whose expiry is unknown is dropped as soon as a month range is set.
            if (!calc->GetExpiryDate(o, expiry) || expiry > MonthLimit)
                continue;
        }
        const int sign = calc->GetCallPut(o);
        if ((SideFilter == 1 && sign >= 0) || (SideFilter == 2 && sign <= 0))
            continue;
        int money = 0;
        // Only a moneyness above zero passes; an option for which it cannot be worked out is left
        // out too.
        if (ValueFilter == 1 && (!calc->GetMoneyness(o, money) || money <= 0))
            continue;
        passed.push_back(o);
    }
    if (!passed.empty()) {
        // Series of several products can share an underlying, so the options are added to the
        // entry; assigning would lose those of an earlier series.
        std::vector<STKPTR>& entry = SeriesMap[underlying.ToInt()];
        entry.insert(entry.end(), passed.begin(), passed.end());
    }
}

void TOptionFilterForm::TestActivity()
{
    OptionsCalculator* calc = Calc();
    for (const auto& [key, options] : SeriesMap) {
        const STKPTR u(key);
        TMarketData* um = GetMarket(u.market);
        // Options whose underlying has no quote table are left out even when no activity criterion
        // is on.
        if (!um || !um->quotes)
            continue;
        const RealQuoteRecord& uq = um->quotes[u.index];
        for (STKPTR o : options) {
            TMarketData* m = GetMarket(o.market);
            if (!m || !m->quotes)
                continue;
            const RealQuoteRecord& q = m->quotes[o.index];
            // Equality fails too: at 0.05 and an underlying volume of 1000, an option needs more
            // than 50. An entry of 0 therefore still drops options that have not traded.
            if (VolumeRatio >= -1 && VolumeRatio * uq.volume >= q.volume)
                continue;
            if (OpenInterestRatio >= -1 && !(q.openInterest > OpenInterestRatio * uq.openInterest))
                continue;
            double rate = 0;
            // Tested this late because the rate needs the option prices fetched in stage 2. An
            // option without a computable rate does not pass.
            if (ValueFilter == 2 && (!calc || !calc->GetPremiumRate(o, rate) || rate >= PremiumLimit))
                continue;
            Results.push_back(o);
        }
    }
}

bool TOptionFilterForm::StoreResult()
{
    if (Results.empty())
        return false;
    const std::string name = XPComboBox1->Text();
    // -1 means that no listed block bears the typed name; a new user block is then made and the
    // frame's menu rebuilt to show it.
    int id = -1;
    for (int i = 0; i < XPComboBox1->Items()->Count(); ++i)
        if (XPComboBox1->Items()->Strings(i) == name)
            id = static_cast<int>(reinterpret_cast<intptr_t>(XPComboBox1->Items()->Objects(i)));
    if (id < 0) {
        if (!TBlockGroup::GetUserCategory())
            return false;
        BlockRecord* made = TBlockGroup::NewUserBlock(name.c_str());
        if (!made)
            return false;
        id = made->id;
        Frame()->BuildCustomBlockMenu();
    }
    BlockRecord* b = TBlockGroup::GetBlock(id);
    if (!b || !b->members)
        return false;
    // An empty block takes its market and group from the first result; one with members keeps its
    // own.
    if (b->memberCount == 0) {
        b->marketIndex = Results.front().market;
        b->group = Results.front().group;
    }
    for (STKPTR p : Results) {
        // The limit is tested before each write into the member array; results beyond it are not
        // added.
        if (b->memberCount >= kMaxBlockMembers)
            break;
        // Market and index identify an instrument, so filtering into the same block again adds
        // only the options it does not yet hold.
        const bool member = std::any_of(b->members, b->members + b->memberCount, [&](const BLKSTKPTR& m) {
            return m.market == p.market && m.index == p.index;
        });
        if (member)
            continue;
        BLKSTKPTR& m = b->members[b->memberCount];
        m = BLKSTKPTR{};
        m.market = p.market;
        m.group = p.group;
        m.index = p.index;
        m.order = b->memberCount;
        ++b->memberCount;
    }
    // Saved once after the loop, before the views are notified.
    TBlockGroup::SaveUserBlocks();
    Frame()->BuildCustomBlockMenu();
    Frame()->NotifyViews(10, STKPTR(), id, 0);
    return true;
}

void TOptionFilterForm::Timer1Timer(TObject*)
{
    // Ticks count only while a request is pending, so time spent between requests does not add to
    // the timeout.
    if (Outcome != 1)
        return;
    if (++TimeoutTicks < TimeoutLimit)
        return;
    // A late answer must not drive the ended run, so the number it carries is made out of date
    // before the progress box is closed. Outcome 2 makes the click handler report the failed
    // request.
    ++RequestCounter;
    Outcome = 2;
    Timer1->SetEnabled(false);
    if (Progress)
        Progress->SetModalResult(mrCancel);
}
