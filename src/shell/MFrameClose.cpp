// Closing the main frame: the questions before it closes, and the shutdown
// in order once it does.
#include "shell/MFrame.h"
#include "shell/SmartKBWizard.h"
#include "optionviews/OptionColumnSet.h"
#include "pages/MultiViewMain.h"
#include "pages/PageCatalogue.h"
#include "shell/FrameTrading.h"
#include "trading/link/LinkPort.h"
#include "tradingui/panel/TTradePanel.h"

#include "client/ServerLinks.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/DisplaySettings.h"
#include "foundation/ESock.h"
#include "foundation/UserFolder.h"
#include "marketdata/BlockTree.h"
#include "marketdata/Blocks.h"
#include "marketdata/DataIO.h"
#include "options/CalcCenter.h"
#include "options/DataCenter.h"
#include "platform/File.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "views/ViewServices.h"
#include "charts/lines/LineToolBox.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

bool EqualNoCase(const std::string& a, const char* b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

int Ask(HWND owner, const char8_t* text, const char8_t* caption, UINT type)
{
    return ShowBox(owner, GbkLiteral(text), caption, type);
}

// The online-service client learns of the close through WM_USER+514 to its
// windows; on this desktop its windows are out of our reach, so it is not told.
void NotifyOnlineServiceClient() {}

}  // namespace

std::string InvestorFolder(const char* investorId)
{
    if (!investorId || !investorId[0])
        return {};
    for (const char* p = investorId; *p; ++p)
        if (!std::isalnum(static_cast<unsigned char>(*p)))
            return {};
    return UserFolder + investorId + "\\";
}

bool TMFrame::IsDefaultPage() const
{
    const std::string& path = page_->PagePath;
    return path.empty() || path == "Default" || EqualNoCase(path, "..\\Cfg\\Default.ppg");
}

void TMFrame::FormCloseQuery(TObject*, bool& CanClose)
{
    CanClose = true;
    if (closeWithoutAsking)
        return;
    if (page_ && IsDefaultPage()) {
        CanClose = SaveChangedDefaultPage();
        return;
    }
    CanClose = Ask(Handle(), u8"退出金融投资分析系统？  ", u8"确认", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

bool TMFrame::SaveChangedDefaultPage()
{
    const int answer = Ask(Handle(), u8"对默认页面所作的修改不会被保存，是否另存当前页面？  ", u8"确认",
                           MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3);
    if (answer == IDCANCEL)
        return false;
    if (answer == IDNO)
        return true;
    for (int i = page_->Panes.GetSize() - 1; i >= 0; --i)
        if (page_->Panes.GetAt(i)->Attr.ViewKind == VIEW_EMPTY) {
            Ask(Handle(), u8"请先指定空白窗口的内容。  ", u8"提示", MB_ICONINFORMATION);
            return false;
        }
    // A cancelled name or a full catalogue keeps the frame open: the page
    // would be lost otherwise.
    return page_->SavePage(SAVE_AS);
}

void TMFrame::FormClose(TObject*, TCloseAction&)
{
    Timer1->SetEnabled(false);
    Timer2->SetEnabled(false);
    NotifyOnlineServiceClient();
    StopLinkPort();
    DisarmAutoOrders();
    ClearConditionOrders();
    std::string investor;
    if (TradeLibraryBound()) {
        investor = GetInvestorId();
        TradeFinalize();
    }
    FreeTradableContracts();
    if (Panel7->Visible())
        WriteTradePanelLayout(InvestorFolder(investor.c_str()));
    supervisor.DisarmReLogin();
    // The re-login thread must not hand over links while they go.
    StopReLogin();
    Timer3->SetEnabled(false);
    // The trade log notes the real-time link's end while the link is still there.
    if (g_pRealDataClnt && TradeLogOpen())
        WriteTradeLog(3072, "1|0|");
    DeleteLinks();
    RemoveSmartKBWizard();
    if (lineToolBox) {
        // Closed first: its close lets go of the tool button and the chart menus.
        SendMessage(lineToolBox->Handle(), WM_CLOSE, 0, 0);
        delete lineToolBox;
        lineToolBox = nullptr;
    }
    WriteFrameSettings();
    SaveTableDefs();
    SaveOptionTableDefs();
    InstallAlarmHooks(nullptr);
    DeleteAlarmEngine();
    if (page_) {
        WriteLastPage();
        page_->FormClose();  // saves the page when automatic saving is on
        delete page_;
        page_ = nullptr;
        delete TMultiViewMain::TranspWnd;
        TMultiViewMain::TranspWnd = nullptr;
    }
    Application->OnHint = nullptr;
    CalcCenter::Instance()->Clear();
    DataCenter::Instance()->Clear();
    CalcCenter::DestroyInstance();
    DataCenter::DestroyInstance();
    CBlockTreeMgr::DestroyInstance();
    g_DataIO.reset();
    delete blockGroup;
    blockGroup = nullptr;
    menuBar_.Destroy();
    FreeTableDefs();
    DestroySocketWindow();
}

void TMFrame::WriteTradePanelLayout(const std::string& investorFolder)
{
    TTradePanel* panel = FrameTradePanelOf();
    if (investorFolder.empty() || !panel)
        return;
    CreateDirectory(investorFolder);
    panel->WriteLayoutKeys(investorFolder + "Consign.ini");
}

void TMFrame::WriteFrameSettings()
{
    ConfigureMgr& c = *ConfigureMgr::Instance();
    c.WriteInt(4, "Parameter", "TickFirst", T1->Checked() ? 1 : 0);
    c.WriteInt(4, "Parameter", "TrendFirst", MenuItem94->Checked() ? 1 : 0);
    // The quick-deal bar trades on with the panel hidden: the panel comes back with it.
    const bool quickDealTrading = TradePanelPage() > 10 && PanelQuickDeal->Visible();
    c.WriteInt(4, "Parameter", "Directbysell", N37->Checked() || quickDealTrading ? 1 : 0);
    c.WriteInt(4, "Parameter", "LastTheme", LastTheme);
    c.WriteInt(4, "Parameter", "QuoteBoard", Q1->Checked() ? 1 : 0);
    c.WriteInt(4, "Parameter", "QuoteCol", DrawGrid1->ColCount());
    const BlockRecord* block = board.blockId >= 0 ? TBlockGroup::GetBlock(board.blockId) : nullptr;
    c.WriteString(4, "Parameter", "QuoteBlock",
                  block ? std::string(block->name, strnlen(block->name, sizeof block->name)) : std::string());
    const int state = MenuItem95->Checked() ? 1 : WindowState() != wsNormal ? 2 : 0;
    char pos[96];
    std::snprintf(pos, sizeof pos, "%d,%d,%d,%d,%d", state, Left(), Top(), Width(), Height());
    c.WriteString(4, "Parameter", "WndPos", pos);
}

void TMFrame::WriteLastPage()
{
    if (!page_->PagePath.empty())
        WriteLastPagePath(page_->PagePath);
}
