// The trend and K-line page: the detail items of the information window per
// instrument class, the chart switches and the default indicators and period.
#include "shell/QuoteOptionDlg.h"

#include "controls/FormLayout.h"
#include "controls/XPButton.h"
#include "controls/XPCheckBox.h"
#include "controls/XPCheckListBox.h"
#include "controls/XPComboBox.h"
#include "controls/XPEdit.h"
#include "controls/XPTabControl.h"
#include "controls/XPUpDown.h"
#include "formula/KtIndexManager.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/UserMessages.h"
#include "marketdata/MarketData.h"
#include "pages/FrameServices.h"
#include "pages/ViewAttr.h"
#include "platform/MessageBox.h"

#include <cstdio>
#include <cstring>

namespace {

// This number and kClrFont are the first argument of the ConfigureMgr calls here and pick the
// store: kDefUi goes with section "UI", kClrFont with section "Parameter". A key must be loaded
// and saved under the same pair, or the dialog would show a value other than the one it stored.
constexpr int kDefUi = 6;
constexpr int kClrFont = 5;
constexpr int kChartWidth = 516;
// The right-hand column of the page and of its two groups.
constexpr int kRightColumn = 260;
// Measured from the left edge of a group box. Fields start 94 to the right of their labels, which
// are 90 wide, and end at 330 + 176 = 506, inside the group width of 516.
constexpr int kGroupLabel = 236;
constexpr int kGroupField = 330;
constexpr int kFieldWidth = 176;

// Indexed by detail class, the same index as detailItems and the tabs of the full layout. The
// class numbers tested in IsFuturesLike and DetailItemName rely on this order.
constexpr const char8_t* kClassNames[kDetailItemKinds] = {u8"期货", u8"股票",   u8"外汇",     u8"指数",    u8"港股",
                                                       u8"国外期货", u8"现货", u8"国债利率", u8"国债期货"};

// The code is what the item lists store; 0 cannot be used as one because it ends a list. Two codes
// may share a name: 52 offers 金额 in the futures-like classes too, where 11 is shown as 持仓.
struct DetailName {
    uint8_t code;
    const char8_t* name;
};
// Every code the dialog knows, in the order unticked items are listed.
constexpr DetailName kDetailNames[] = {
    {1, u8"最新"},  {2, u8"均价"},  {3, u8"涨跌"},  {4, u8"昨结"},  {5, u8"幅度"},  {6, u8"开盘"},  {7, u8"总手"},
    {8, u8"最高"},  {9, u8"现手"},  {10, u8"最低"}, {11, u8"金额"}, {12, u8"量比"}, {13, u8"外盘"}, {14, u8"内盘"},
    {15, u8"委比"}, {16, u8"委差"}, {17, u8"买一"}, {18, u8"买二"}, {19, u8"买三"}, {20, u8"买四"}, {21, u8"买五"},
    {27, u8"卖一"}, {28, u8"卖二"}, {29, u8"卖三"}, {30, u8"卖四"}, {31, u8"卖五"}, {37, u8"涨停"}, {38, u8"跌停"},
    {39, u8"买均"}, {40, u8"卖均"}, {43, u8"昨收"}, {44, u8"市盈"}, {45, u8"市净"}, {46, u8"换手"}, {47, u8"均价"},
    {48, u8"利率"}, {49, u8"利息"}, {50, u8"全价"}, {51, u8"±BP"},  {52, u8"金额"},
};

// Classes 0, 5 and 8 are 期货, 国外期货 and 国债期货 in kClassNames. For them codes 11 and 12 are named as
// open interest and its change.
bool IsFuturesLike(int detailClass) { return detailClass == 0 || detailClass == 5 || detailClass == 8; }

// The name of a code in a class; null for a code the dialog does not know.
const char8_t* DetailItemName(int code, int detailClass)
{
    const bool spot = detailClass == 6;
    // Names that depend on the class are settled here, before the table is searched. Code 2 is 结算
    // in class 0 alone; the other futures-like classes keep 均价.
    switch (code) {
    case 1: return spot ? u8"现价" : u8"最新";
    case 2: return detailClass == 0 ? u8"结算" : u8"均价";
    case 4: return spot ? u8"前均" : u8"昨结";
    case 7: return spot ? u8"成交量" : u8"总手";
    case 9: return spot ? u8"现量" : u8"现手";
    case 11: return IsFuturesLike(detailClass) ? u8"持仓" : spot ? u8"订货量" : u8"金额";
    case 12: return IsFuturesLike(detailClass) ? u8"仓差" : spot ? u8"订货差" : u8"量比";
    default: break;
    }
    for (const DetailName& d : kDetailNames)
        if (d.code == code)
            return d.name;
    return nullptr;
}

// The position in kCycles is the item index of the period box, while the code is what DefCycle
// stores. The two differ: code 5 (15分钟) is item 7. Reordering the table is harmless to stored
// settings as long as 日线 stays first.
struct CycleItem {
    int code;
    const char8_t* name;
};
constexpr CycleItem kCycles[] = {{8, u8"日线"},   {9, u8"周线"},   {10, u8"月线"},   {11, u8"季线"},
                                 {1, u8"1分钟"},  {2, u8"3分钟"},  {4, u8"5分钟"},   {5, u8"15分钟"},
                                 {6, u8"30分钟"}, {7, u8"60分钟"}, {13, u8"120分钟"}, {14, u8"240分钟"}};

int CycleItemOf(int code)
{
    for (int i = 0; i < static_cast<int>(std::size(kCycles)); ++i)
        if (kCycles[i].code == code)
            return i;
    // An unknown stored code shows as item 0, the daily line, so the box has a selection.
    return 0;
}

// Check boxes of the property word: the bit and whether ticked means set.
struct PropertyBox {
    // A pointer to member, so that the tables can be constants shared by loading and saving and
    // are applied to a dialog passed in.
    TXPCheckBox* TQuoteOptionDlg::*box;
    uint32_t bit;
    bool tickedSets;
};
// These boxes are stored whichever chart groups are visible; the two tables below are stored only
// while their group is visible.
constexpr PropertyBox kAlwaysBoxes[] = {
    {&TQuoteOptionDlg::XPCheckBox7, 0x1, true},
    {&TQuoteOptionDlg::XPCheckBox10, 0x200, false},
    {&TQuoteOptionDlg::XPCheckBox3, 0x4, true},
    {&TQuoteOptionDlg::XPCheckBox14, 0x4000, false},
};
constexpr PropertyBox kKLineBoxes[] = {
    {&TQuoteOptionDlg::XPCheckBox6, 0x20, true},
    {&TQuoteOptionDlg::XPCheckBox4, 0x40, true},
};
constexpr PropertyBox kTrendBoxes[] = {
    {&TQuoteOptionDlg::XPCheckBox5, 0x8, false},
    {&TQuoteOptionDlg::XPCheckBox11, 0x400, false},
    {&TQuoteOptionDlg::XPCheckBox12, 0x1000, true},
    {&TQuoteOptionDlg::XPCheckBox13, 0x2000, false},
};

// A box is ticked when the state of its bit equals tickedSets. With property 0, XPCheckBox10
// (0x200, false) gives false == false and is ticked, while XPCheckBox7 (0x1, true) is not.
template <size_t N>
void ShowBits(TQuoteOptionDlg* d, const PropertyBox (&boxes)[N], uint32_t property)
{
    for (const PropertyBox& b : boxes)
        (d->*b.box)->SetChecked(((property & b.bit) != 0) == b.tickedSets);
}

// The inverse of ShowBits: it clears the bit of each listed box and sets it again if the box asks
// for it. Bits outside the table pass through, so calls for several tables can be chained on one
// word.
template <size_t N>
uint32_t TakeBits(const TQuoteOptionDlg* d, const PropertyBox (&boxes)[N], uint32_t property)
{
    for (const PropertyBox& b : boxes) {
        property &= ~b.bit;
        if ((d->*b.box)->Checked() == b.tickedSets)
            property |= b.bit;
    }
    return property;
}

// A part of an indicator list as it is looked up: at most 15 characters,
// without blanks at either end.
std::string IndicatorName(const std::string& part)
{
    // The cut comes before the trimming, so leading blanks count towards the 15 characters.
    std::string name = part.substr(0, 15);
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!name.empty() && blank(name.back()))
        name.pop_back();
    size_t start = 0;
    while (start < name.size() && blank(name[start]))
        ++start;
    return name.substr(start);
}

// Empty parts are kept: "K,,MA" gives "K", "" and "MA". Even an empty text gives one empty part,
// which is why CheckIndicators may read parts[0] without a size test.
std::vector<std::string> SplitAtCommas(const std::string& text)
{
    std::vector<std::string> parts;
    size_t at = 0;
    for (;;) {
        const size_t comma = text.find(',', at);
        parts.push_back(text.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
        if (comma == std::string::npos)
            return parts;
        at = comma + 1;
    }
}

// The format must hold exactly one %s, for the name. It is converted to GBK first because the name
// is in the dialog's own text encoding; snprintf cuts a message that would exceed the buffer.
void ShowError(HWND owner, const char8_t* format, const std::string& name)
{
    char text[256];
    std::snprintf(text, sizeof text, GbkLiteral(format).c_str(), name.c_str());
    ShowBox(owner, text, u8"错误", MB_OK | MB_ICONERROR);
}

// As CheckIndicators uses the result: 2 is a main-chart indicator, 1 an overlay on the main chart,
// 0 a sub-chart indicator, and a negative value means there is none of that name.
int IndicatorPlacement(const std::string& name) { return GetKtIndexManager().PlacementOf(name.c_str()); }

// The message is queued, so the caller goes on without waiting for the frame to act on it. Values
// must therefore be written before this is called. Without a frame window nothing is sent.
void PostDisplayChanged(int what)
{
    if (HWND frame = Frame()->FrameWindow())
        PostMessage(frame, WM_USER_DISPLAY_CHANGED, 0, what);
}

// Widths " 1(最窄)" to "count(最宽)", the default one marked "(默认)".
void AddWidthItems(TComboBox* box, int count, int standard)
{
    for (int i = 1; i <= count; ++i) {
        char item[8];
        // The remainder keeps the number within two digits, and so within the small buffer.
        // Padding to two places lines up the one-digit widths.
        std::snprintf(item, sizeof item, "%2d", i % 100);
        std::string text = item;
        // With count 7 and standard 4 the marks fall on 1, 4 and 7. The standard is counted from 1
        // but stored as an item index from 0, so it must be one more than the default used when
        // loading and saving.
        if (i == 1 || i == standard || i == count)
            text += GbkLiteral(i == 1 ? u8"(最窄)" : i == standard ? u8"(默认)" : u8"(最宽)");
        box->Items()->Add(text);
    }
}

// Tests the flags of the group and the control, since a control in a hidden group can still have
// its own flag set. Saving skips what is not shown, which leaves the stored value alone.
bool Shown(const TControl* group, const TControl* control) { return group->Visible() && control->Visible(); }

}  // namespace

// The list and the two move buttons are children of the tab control, so their positions count from
// its corner. Multiple selection is what lets 上移 and 下移 shift several rows at once.
void TQuoteOptionDlg::BuildChartPanel()
{
    TPanel* p = ChartPanel;
    XPTabControl1 = Make<TXPTabControl>(p, 0, 0, kChartWidth, 178);
    XPCheckListBox1 = Make<TXPCheckListBox>(XPTabControl1, 6, 28, 380, 144);
    XPCheckListBox1->SetMultiSelect(true);
    XPCheckListBox1->SetColumns(4);
    XPButton3 = Make<TXPButton>(XPTabControl1, 410, 60, 80, 25, u8"上移");
    XPButton4 = Make<TXPButton>(XPTabControl1, 410, 100, 80, 25, u8"下移");

    XPCheckBox3 = Make<TXPCheckBox>(p, 4, 186, 200, 20, u8"将信息窗口置于左侧");
    XPCheckBox7 = Make<TXPCheckBox>(p, kRightColumn, 186, 200, 20, u8"成交明细由下至上显示");
    XPCheckBox10 = Make<TXPCheckBox>(p, 4, 210, 200, 20, u8"按下回车键时在报价、");
    // The check box's caption goes on in a second line.
    Make<TLabel>(p, 22, 230, 160, 16, u8"走势、K线间循环");
    XPCheckBox14 = Make<TXPCheckBox>(p, kRightColumn, 210, 200, 20, u8"显示持仓线和委托线");
    Make<TLabel>(p, kRightColumn, 237, 120, 16, u8"买一卖一字体放大");
    XPEditF4 = Make<TXPEdit>(p, kRightColumn + 120, 233, 40, 22);
    XPUpDownF1 = MakeZoomUpDown(p, XPEditF4);
    Make<TLabel>(p, kRightColumn + 182, 237, 20, 16, u8"号");
    BuildChartGroups();
}

void TQuoteOptionDlg::BuildChartGroups()
{
    KLineGroup = Make<TGroupBox>(ChartPanel, 0, 262, kChartWidth, 122, u8"K 线图");
    TGroupBox* k = KLineGroup;
    XPCheckBox1 = Make<TXPCheckBox>(k, 10, 18, 170, 20, u8"分钟线只显示当日数据");
    XPCheckBox6 = Make<TXPCheckBox>(k, 10, 42, 170, 20, u8"不显示坐标");
    XPCheckBox4 = Make<TXPCheckBox>(k, 10, 66, 170, 20, u8"坐标置于右侧");
    XPCheckBox8 = Make<TXPCheckBox>(k, 10, 90, 90, 20, u8"空心 K 线");
    XPCheckBox9 = Make<TXPCheckBox>(k, 100, 90, 90, 20, u8"曲线平滑");
    MainGraphLabel = Make<TLabel>(k, kGroupLabel, 21, 90, 16, u8"默认主图指标:");
    XPEdit1 = Make<TXPEdit>(k, kGroupField, 17, kFieldWidth, 22);
    XPEdit1->SetMaxLength(255);
    SubGraphLabel = Make<TLabel>(k, kGroupLabel, 45, 90, 16, u8"默认副图指标:");
    XPEdit2 = Make<TXPEdit>(k, kGroupField, 41, kFieldWidth, 22);
    XPEdit2->SetMaxLength(255);
    CycleLabel = Make<TLabel>(k, kGroupLabel, 69, 90, 16, u8"默认周期:");
    XPComboBox1 = Make<TXPComboBox>(k, kGroupField, 65, kFieldWidth, 22);
    XPComboBox1->SetStyle(csDropDownList);
    // Filled in table order, because SaveChartPage uses the item index directly as an index into
    // kCycles.
    for (const CycleItem& c : kCycles)
        XPComboBox1->Items()->Add(GbkLiteral(c.name));
    Make<TLabel>(k, kGroupLabel, 93, 90, 16, u8"K 线宽窄:");
    XPComboBox3 = Make<TXPComboBox>(k, kGroupField, 89, kFieldWidth, 22);
    XPComboBox3->SetStyle(csDropDownList);
    // Width 17 is item 16, the default of ZoomLevel; likewise width 4 below is item 3, the default
    // of TickZoomLevel.
    AddWidthItems(XPComboBox3, 29, 17);

    TrendGroup = Make<TGroupBox>(ChartPanel, 0, 390, kChartWidth, 84, u8"走势图");
    TGroupBox* t = TrendGroup;
    XPCheckBox5 = Make<TXPCheckBox>(t, 10, 18, 170, 20, u8"分时图以昨收为中线");
    XPCheckBox11 = Make<TXPCheckBox>(t, 10, 42, 170, 20, u8"闪电图中显示均线");
    XPCheckBox12 = Make<TXPCheckBox>(t, kGroupLabel, 18, 170, 20, u8"成交量线分红绿显示");
    XPCheckBox13 = Make<TXPCheckBox>(t, kGroupLabel, 42, 170, 20, u8"持仓量线抬高显示");
    Make<TLabel>(t, kGroupLabel, 63, 90, 16, u8"Tick图宽窄:");
    XPComboBox6 = Make<TXPComboBox>(t, kGroupField, 59, kFieldWidth, 22);
    XPComboBox6->SetStyle(csDropDownList);
    AddWidthItems(XPComboBox6, 7, 4);
}

// Fills the page from the settings, or from the defaults alone. The full layout gets a tab per
// detail class; the compact one gets a single tab for the class of its instrument, and
// SaveDetailItemsPage later tells the layouts apart by that tab count.
void TQuoteOptionDlg::LoadChartPage(bool pageList, bool defaultsOnly)
{
    // "恢复为初始值" keeps the class on show.
    const int shown = pageList && XPTabControl1->Tabs()->Count() == kDetailItemKinds ? detailClass_ : 0;
    XPTabControl1->Tabs()->Clear();
    for (const char8_t* name : kClassNames)
        XPTabControl1->Tabs()->Add(GbkLiteral(name));
    // Reloads the lists of all classes, not just the one on show, so edits not yet stored are
    // replaced.
    for (int c = 0; c < kDetailItemKinds; ++c)
        LoadDetailItems(c, detailItems[c], defaultsOnly);
    XPTabControl1->SetTabIndex(shown);
    if (pageList) {
        FillDetailList(shown);
    } else {
        // The class number is kept in detailClass_ by FillDetailList, because the single tab has
        // index 0 whatever the class is.
        const int detailClass = GetDetailItemKind(instrument.ToInt());
        FillDetailList(detailClass);
        XPTabControl1->Tabs()->Clear();
        XPTabControl1->Tabs()->Add(GbkLiteral(kClassNames[detailClass]));
        XPTabControl1->SetTabIndex(0);
        // The market number is checked against MarketCount before it indexes either table. An
        // instrument without a valid market gets type -1 and so an editable list.
        const TMarketData* market = instrument.market < MarketCount ? Markets[instrument.market] : nullptr;
        const int type = instrument.market < MarketCount ? MarketInfoTable[instrument.market].type : -1;
        // For these groups in markets of type 0 or 6 the list can be seen but neither ticked nor
        // reordered.
        const bool fixedList = market && (type == 0 || type == 6) && market->IsGroupType10_40_120(instrument.group);
        for (TControl* c : std::initializer_list<TControl*>{XPCheckListBox1, XPButton3, XPButton4})
            c->SetEnabled(!fixedList);
    }

    ConfigureMgr& config = *ConfigureMgr::Instance();
    // One word holds the bits of all three box tables. Bits absent from the stored value count as
    // 0, which ticks the boxes whose tickedSets is false.
    const uint32_t property = static_cast<uint32_t>(config.GetInt(kDefUi, "UI", "Property", 0, defaultsOnly));
    ShowBits(this, kAlwaysBoxes, property);
    ShowBits(this, kKLineBoxes, property);
    ShowBits(this, kTrendBoxes, property);
    // Read from its own key and not from bit 0x10 of the property word, though SaveProperty writes
    // both.
    XPCheckBox1->SetChecked(config.GetInt(kDefUi, "UI", "TodayMinOnly", 0, defaultsOnly) != 0);
    XPCheckBox8->SetChecked(config.GetInt(kClrFont, "Parameter", "KLineMode", 1, defaultsOnly) != 0);
    XPCheckBox9->SetChecked(config.GetInt(kClrFont, "Parameter", "AntiAlias", 1, defaultsOnly) != 0);
    XPComboBox3->SetItemIndex(config.GetInt(kClrFont, "Parameter", "ZoomLevel", 16, defaultsOnly));
    XPComboBox6->SetItemIndex(config.GetInt(kClrFont, "Parameter", "TickZoomLevel", 3, defaultsOnly));

    // The defaults of new charts belong to the full dialog only; a chart's
    // own dialog keeps its enlargement on "恢复为初始值".
    for (TControl* c : std::initializer_list<TControl*>{MainGraphLabel, XPEdit1, SubGraphLabel, XPEdit2, CycleLabel,
                                                        XPComboBox1})
        c->SetVisible(pageList);
    const bool defaults = defaultsOnly && pageList;
    XPEdit1->SetText(config.GetString(kDefUi, "UI", "MainGraph", "K,MA", defaults));
    XPEdit2->SetText(config.GetString(kDefUi, "UI", "SubGraph", "VOL,MACD", defaults));
    XPComboBox1->SetItemIndex(CycleItemOf(config.GetInt(kDefUi, "UI", "DefCycle", 8, defaults)));
    XPEditF4->SetText(std::to_string(config.GetInt(kDefUi, "UI", "BSZoom1", 6, defaults)));
}

// --- the detail-item list ------------------------------------------------------------

void TQuoteOptionDlg::FillDetailList(int detailClass)
{
    // Set before rows are added, since the add helper takes the names from this class. It also
    // tells TakeDetailList's callers where the rows belong.
    detailClass_ = detailClass;
    XPCheckListBox1->Clear();
    // Indexed by the 8-bit item code, so 256 entries cover any value a list can hold. It drops
    // duplicates and keeps a ticked item from being listed again among the unticked.
    bool listed[256] = {};
    auto add = [this](int code, bool ticked) {
        // The item code itself is stored in the object slot, not a pointer to an object;
        // TakeDetailList casts it back.
        const int row = XPCheckListBox1->Items()->AddObject(GbkLiteral(DetailItemName(code, detailClass_)),
                                                            reinterpret_cast<TObject*>(static_cast<intptr_t>(code)));
        XPCheckListBox1->SetChecked(row, ticked);
    };
    const uint8_t* items = detailItems[detailClass];
    // Ticked items come first, in their stored order. The count is tested as well because a full
    // list has no closing 0. Codes without a name are skipped, and so disappear from the list when
    // it is next taken.
    for (int i = 0; i < kDetailItemCount && items[i]; ++i)
        if (DetailItemName(items[i], detailClass) && !listed[items[i]]) {
            listed[items[i]] = true;
            add(items[i], true);
        }
    // The remaining known codes follow unticked, so the user can add them.
    for (const DetailName& d : kDetailNames)
        if (!listed[d.code])
            add(d.code, false);
}

// Turns the rows back into a list: ticked codes from top to bottom, so row order is display order.
// The order of unticked rows is lost, and ticks beyond kDetailItemCount are ignored.
void TQuoteOptionDlg::TakeDetailList(uint8_t items[kDetailItemCount]) const
{
    // Zeroing first supplies the end mark when fewer than kDetailItemCount rows are ticked.
    std::memset(items, 0, kDetailItemCount);
    int n = 0;
    for (int row = 0; row < XPCheckListBox1->Count() && n < kDetailItemCount; ++row)
        if (XPCheckListBox1->Checked(row))
            items[n++] = static_cast<uint8_t>(reinterpret_cast<intptr_t>(XPCheckListBox1->Items()->Objects(row)));
}

// Runs while the rows still belong to the old class. Once FillDetailList has changed detailClass_
// and the rows, unsaved ticks and order would be gone.
void TQuoteOptionDlg::XPTabControl1Changing(TObject*, bool&) { TakeDetailList(detailItems[detailClass_]); }

void TQuoteOptionDlg::XPTabControl1Change(TObject*)
{
    const int tab = XPTabControl1->TabIndex();
    if (tab >= 0 && tab < kDetailItemKinds)
        FillDetailList(tab);
}

// Keeps the order that switching needs: take the old rows, move the tab, fill the new rows.
// Choosing the current tab does nothing, so its rows are not rebuilt.
void TQuoteOptionDlg::ChooseDetailTab(int tab)
{
    if (tab == XPTabControl1->TabIndex() || tab < 0 || tab >= XPTabControl1->Tabs()->Count())
        return;
    bool allow = true;
    XPTabControl1Changing(XPTabControl1, allow);
    XPTabControl1->SetTabIndex(tab);
    XPTabControl1Change(XPTabControl1);
}

void TQuoteOptionDlg::ExchangeDetailRows(int a, int b)
{
    // Both states are read before the exchange and then set crosswise, so tick and selection
    // travel with their item whatever Exchange itself does with them.
    const bool aChecked = XPCheckListBox1->Checked(a), bChecked = XPCheckListBox1->Checked(b);
    const bool aSelected = XPCheckListBox1->Selected(a), bSelected = XPCheckListBox1->Selected(b);
    XPCheckListBox1->Items()->Exchange(a, b);
    XPCheckListBox1->SetChecked(a, bChecked);
    XPCheckListBox1->SetChecked(b, aChecked);
    XPCheckListBox1->SetSelected(a, bSelected);
    XPCheckListBox1->SetSelected(b, aSelected);
}

void TQuoteOptionDlg::MoveUpClick(TObject*)
{
    // Going downwards lets a selected block move as one: with rows 2 and 3 selected, 2 goes to 1,
    // which leaves row 2 unselected for 3 to move into. A block already at the top stays put, as
    // its rows have a selected row or nothing above them.
    for (int row = 1; row < XPCheckListBox1->Count(); ++row)
        if (XPCheckListBox1->Selected(row) && !XPCheckListBox1->Selected(row - 1))
            ExchangeDetailRows(row, row - 1);
}

void TQuoteOptionDlg::MoveDownClick(TObject*)
{
    // The mirror image of MoveUpClick, from the bottom up so that a row moves once per click. With
    // fewer than two rows the loop does not start.
    for (int row = XPCheckListBox1->Count() - 2; row >= 0; --row)
        if (XPCheckListBox1->Selected(row) && !XPCheckListBox1->Selected(row + 1))
            ExchangeDetailRows(row, row + 1);
}

// --- OK ------------------------------------------------------------------------------

bool TQuoteOptionDlg::CheckIndicators()
{
    if (Shown(KLineGroup, XPEdit1)) {
        // The limit equals the edit's maximum length. The text is stored as typed; the trimmed
        // names serve only for the lookup.
        const std::string text = XPEdit1->Text().substr(0, 255);
        const std::vector<std::string> parts = SplitAtCommas(text);
        // The first name must be a main-chart indicator and the later ones overlays: in "K,MA" K
        // has to have placement 2 and MA placement 1. Empty later parts are passed over, so a
        // trailing comma is accepted.
        const std::string first = IndicatorName(parts[0]);
        if (first.empty()) {
            ShowBox(Handle(), u8"主图指标不能为空。  "_gbk, u8"错误", MB_OK | MB_ICONERROR);
            return false;
        }
        const int kind = IndicatorPlacement(first);
        if (kind != 2) {
            ShowError(Handle(), kind < 0 ? u8"主图指标 %s 不存在。  " : u8"%s 不是主图指标。  ", first);
            return false;
        }
        for (size_t i = 1; i < parts.size(); ++i) {
            const std::string name = IndicatorName(parts[i]);
            if (name.empty())
                continue;
            const int overlay = IndicatorPlacement(name);
            if (overlay != 1) {
                ShowError(Handle(), overlay < 0 ? u8"主图叠加指标 %s 不存在。  " : u8"%s 不是主图叠加指标。  ", name);
                return false;
            }
        }
        ConfigureMgr::Instance()->WriteString(kDefUi, "UI", "MainGraph", text);
    }
    // Unlike the main chart, the sub-chart list may be empty. Each name that is present must have
    // placement 0.
    if (Shown(KLineGroup, XPEdit2)) {
        const std::string text = XPEdit2->Text().substr(0, 255);
        for (const std::string& part : SplitAtCommas(text)) {
            const std::string name = IndicatorName(part);
            if (name.empty())
                continue;
            const int kind = IndicatorPlacement(name);
            if (kind != 0) {
                ShowError(Handle(), kind < 0 ? u8"副图指标 %s 不存在。  " : u8"%s 不是副图指标。  ", name);
                return false;
            }
        }
        ConfigureMgr::Instance()->WriteString(kDefUi, "UI", "SubGraph", text);
    }
    return true;
}

// Stores the chart page, and also the wheel choice of the quote page, because that shares the
// property word. Controls that are not shown keep their stored values.
void TQuoteOptionDlg::SaveChartPage()
{
    ConfigureMgr& config = *ConfigureMgr::Instance();
    if (Shown(KLineGroup, XPComboBox1)) {
        const int item = XPComboBox1->ItemIndex();
        // No selection (-1) and item 0 both mean the daily line, code 8.
        config.WriteInt(kDefUi, "UI", "DefCycle", item > 0 ? kCycles[item].code : 8);
    }
    struct Choice {
        TControl* group;
        TXPComboBox* box;
        const char* key;
        int none;
        int what;
    };
    // The fourth value is written when nothing is selected and matches the default in
    // LoadChartPage. The last one tells the frame which display setting changed.
    const Choice widths[] = {{KLineGroup, XPComboBox3, "ZoomLevel", 16, 3},
                             {TrendGroup, XPComboBox6, "TickZoomLevel", 3, 5}};
    for (const Choice& c : widths)
        if (Shown(c.group, c.box)) {
            const int item = c.box->ItemIndex();
            config.WriteInt(kClrFont, "Parameter", c.key, item >= 0 ? item : c.none);
            PostDisplayChanged(c.what);
        }
    struct Switch {
        TXPCheckBox* box;
        const char* key;
        int what;
    };
    const Switch switches[] = {{XPCheckBox8, "KLineMode", 2}, {XPCheckBox9, "AntiAlias", 4}};
    for (const Switch& s : switches)
        if (Shown(KLineGroup, s.box)) {
            config.WriteInt(kClrFont, "Parameter", s.key, s.box->Checked() ? 1 : 0);
            PostDisplayChanged(s.what);
        }
    SaveProperty();
    SaveDetailItemsPage();

    // Loaded afresh after SaveProperty has stored its bits; reusing an older copy would undo them.
    // Only 0x80 and 0x100 change here: item 1 sets the first, item 2 the second, anything else
    // neither.
    VIEW_ATTR_15 attr;
    attr.LoadProperty();
    attr.Property &= ~0x180u;
    const int wheel = XPComboBox2->ItemIndex();
    attr.Property |= wheel == 1 ? 0x80u : wheel == 2 ? 0x100u : 0u;
    attr.SaveProperty();
}

// Starts from the stored word and replaces the bits of the visible groups plus kAlwaysBoxes. A
// compact dialog that hides the K-line or trend group thus leaves that group's bits as they were.
void TQuoteOptionDlg::SaveProperty()
{
    VIEW_ATTR_15 attr;
    attr.LoadProperty();
    uint32_t property = attr.Property;
    if (KLineGroup->Visible()) {
        const bool todayOnly = XPCheckBox1->Checked();
        // This setting is kept twice, under its own key and as bit 0x10, and both must be written
        // together to agree.
        ConfigureMgr::Instance()->WriteInt(kDefUi, "UI", "TodayMinOnly", todayOnly ? 1 : 0);
        property = todayOnly ? property | 0x10u : property & ~0x10u;
        property = TakeBits(this, kKLineBoxes, property);
    }
    if (TrendGroup->Visible())
        property = TakeBits(this, kTrendBoxes, property);
    attr.Property = TakeBits(this, kAlwaysBoxes, property);
    attr.SaveProperty();
}

void TQuoteOptionDlg::SaveDetailItemsPage()
{
    // Fewer than two tabs means the compact layout: the rows are saved for its instrument, and the
    // lists of the other classes are not written.
    if (XPTabControl1->Tabs()->Count() < 2) {
        uint8_t items[kDetailItemCount];
        TakeDetailList(items);
        SaveDetailItemsOf(instrument.ToInt(), items);
        return;
    }
    // The rows on show reach detailItems only when the tab changes, so the current class has to be
    // taken before the lists are stored.
    TakeDetailList(detailItems[detailClass_]);
    for (int c = 0; c < kDetailItemKinds; ++c)
        SaveDetailItems(c, detailItems[c]);
}
