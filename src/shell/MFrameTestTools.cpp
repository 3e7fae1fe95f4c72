// The 测试工具 menu: simulated market opening, the market clock a day back,
// a provoked error, K-line loading switches, the trend's averaging mode and
// the two latency recorders.
#include "shell/MFrame.h"

#include "client/PushDispatch.h"
#include "client/ServerLinks.h"
#include "controls/ModalFlags.h"
#include "charts/trend/TickData.h"
#include "foundation/LatencyRecorder.h"
#include "marketdata/DataAgent.h"
#include "marketdata/MarketData.h"
#include "platform/Crash.h"
#include "platform/Text.h"
#include "views/MarketSelectDlg.h"
#include "controls/FormLayout.h"

#include <stdexcept>

namespace {

// The market picker, modal with the second flag only (keys still route): the
// chosen market's index, or -1.
int ChooseMarket(TMFrame* frame)
{
    ModalScope modal;
    TMarketSelectDlg dialog(frame);
    return dialog.ShowModal() == mrOk ? dialog.chosenMarket : -1;
}

// The trend charts read the averaging from here each time they lay out a day.
void PublishAveragePriceMode(const TMFrame& frame)
{
    const int mode = frame.AveragePriceMode();
    TrendAverage.serverFirst = mode < 0;
    if (mode >= 0)
        TrendAverage.mode = mode;
}

}  // namespace

void TMFrame::BuildTestTools()
{
    auto item = [this](TMenuItem* parent, const char8_t* caption, void (TMFrame::*handler)(TObject*)) {
        TMenuItem* it = AddMenu(parent, caption);
        if (handler)
            it->OnClick = Bind(this, handler);
        return it;
    };
    // The items of other menus that this work's commands need.
    C1 = new TMenuItem(this);
    C1->SetCaption(u8"连接主站(&C)"_gbk);
    C1->OnClick = Bind(this, &TMFrame::C1Click);
    MenuSystem->Insert(0, C1);
    N54 = new TMenuItem(this);
    N54->OnClick = [this](TObject*) { ExecuteCommand(40); };
    MenuSystem->Insert(1, N54);
    MenuSystem->OnClick = Bind(this, &TMFrame::N1Click);
    item(MenuTools, u8"修改密码(&P)", &TMFrame::N73Click);
    item(MenuTools, u8"热键定义(&H)", &TMFrame::N35Click);
    N1Click(nullptr);

    O3 = item(TestTool, u8"模拟市场开盘(&O)", &TMFrame::O3Click);
    N83 = item(TestTool, u8"均价计算模式", nullptr);
    N84 = item(N83, u8"服务端优先(&S)", &TMFrame::N84Click);
    N84->SetChecked(true);
    item(N83, u8"-", nullptr);
    N86 = item(N83, u8"采用金额(&O)", &TMFrame::OnAvgCalcModeClick);
    N87 = item(N83, u8"累计金额(&A)", &TMFrame::OnAvgCalcModeClick);
    N88 = item(N83, u8"累计笔数(&T)", &TMFrame::OnAvgCalcModeClick);
    for (TMenuItem* m : {N86, N87, N88}) {
        m->RadioItem = true;
        m->GroupIndex = 1;
        m->Enabled = false;
    }
    N86->SetChecked(true);
    PublishAveragePriceMode(*this);
    E1 = item(TestTool, u8"产生致命错误(&E)", &TMFrame::E1Click);
    KH1 = item(TestTool, u8"K线根数折半(&H)", &TMFrame::KH1Click);
    T2 = item(TestTool, u8"K线仅历史数据(&K)", &TMFrame::T2Click);
    N111 = item(TestTool, u8"市场时间-1", &TMFrame::N111Click);
    TMenuItem* timing = item(TestTool, u8"程序计时(&T)", nullptr);
    item(timing, u8"开始计时(&S)", &TMFrame::S3Click);
    item(timing, u8"停止计时(&T)", &TMFrame::T4Click);
    item(timing, u8"-", nullptr);
    item(timing, u8"保存结果(&V)", &TMFrame::V2Click);
    TMenuItem* latency = item(TestTool, u8"测速数据记录(&D)", nullptr);
    R4 = item(latency, u8"重新记录(&R)", &TMFrame::R4Click);
    R4->Enabled = false;
    item(latency, u8"保存结果(&V)", &TMFrame::V3Click);
}

int TMFrame::AveragePriceMode() const
{
    if (N84->Checked())
        return -1;  // the instrument's own rule
    return N86->Checked() ? 1 : N87->Checked() ? 2 : 0;
}

void TMFrame::O3Click(TObject*)
{
    const int market = ChooseMarket(this);
    if (market < 0 || market >= MarketCount || !Markets[market])
        return;
    Markets[market]->state = MARKET_OPEN;
    PostMessage(Handle(), WM_USER_PUSH, PUSH_MARKET_STATE, 0x10002 + market * 256);
    supervisor.immediateCodeTableUpdate = true;
}

void TMFrame::N84Click(TObject*)
{
    N84->SetChecked(!N84->Checked());
    for (TMenuItem* m : {N86, N87, N88})
        m->Enabled = !N84->Checked();
    PublishAveragePriceMode(*this);
}

void TMFrame::OnAvgCalcModeClick(TObject* sender)
{
    if (N84->Checked())
        return;
    for (TMenuItem* m : {N86, N87, N88})
        m->SetChecked(m == sender);
    PublishAveragePriceMode(*this);
}

void TMFrame::E1Click(TObject*)
{
    // A provoked fault must not take the program down: it is raised as an
    // exception and shown in the standard box, and the program goes on.
    try {
        throw std::runtime_error("Access violation at address 00000000. Write of address 00000000.");
    } catch (const std::exception& e) {
        ShowException(e);
    }
}

void TMFrame::KH1Click(TObject*)
{
    KH1->SetChecked(!KH1->Checked());
    KLineTestTools.halveCount = KH1->Checked();
}

void TMFrame::T2Click(TObject*)
{
    T2->SetChecked(!T2->Checked());
    KLineTestTools.historyOnly = T2->Checked();
}

void TMFrame::N111Click(TObject*)
{
    const int market = ChooseMarket(this);
    if (market < 0 || market >= MarketCount || !Markets[market])
        return;
    CTimeFields time = Markets[market]->clock;
    time.PrevDay();
    Markets[market]->SetMarketTime(time);
    supervisor.immediateCodeTableUpdate = true;
}

void TMFrame::S3Click(TObject*) { TimeRecorder::Instance()->Start(); }

void TMFrame::T4Click(TObject*) { TimeRecorder::Instance()->Stop(); }

void TMFrame::V2Click(TObject*) { TimeRecorder::Instance()->SaveCsv(".\\SpeedTest"); }

void TMFrame::R4Click(TObject*)
{
    if (g_pRealDataClnt)
        ClearLatencyLog();
}

void TMFrame::V3Click(TObject*)
{
    if (g_pRealDataClnt)
        SaveLatencyLog();
}
