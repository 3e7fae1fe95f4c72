// The login chain and the events around it: link, login answer, notices,
// statement, exchange state, password, margin-monitoring-centre data.
#include "trading/engine/CTradeEngine.h"

#include "foundation/ConfigureMgr.h"
#include "foundation/UserFolder.h"
#include "platform/File.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Module.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "trading/events/EventTexts.h"
#include "trading/records/TradeLists.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

// The format must take exactly one int. The result is cut at 159 bytes.
std::string Printf(const char8_t* formatUtf8, int value)
{
    char text[160];
    std::snprintf(text, sizeof text, GbkLiteral(formatUtf8).c_str(), value);
    return text;
}

// Files that live for one trade date: a file of another date starts afresh.
void KeepForTradeDate(const std::string& path, const std::string& date)
{
    // The first 8 characters are compared. A missing file or entry reads as empty, so it counts as
    // another date and the file is created with the current one.
    char stored[17] = {};
    GetPrivateProfileString("General", "Date", "", stored, sizeof stored, path.c_str());
    if (std::strncmp(stored, date.c_str(), 8) == 0)
        return;
    // Writing the new date alone would keep the old entries, so the whole file goes first.
    DeleteFile(path);
    WritePrivateProfileString("General", "Date", date.c_str(), path.c_str());
}

} // namespace

// Common end of a failed login. The text is set last, after the logout and the reset of the panel,
// so that neither of them wipes it.
void CTradeEngine::FailLogin(const std::string& text)
{
    reLogin = false;
    LogoutByUser();
    Ui().Reset(0);
    Ui().SetText(PanelText::LoginStatus, text);
}

void CTradeEngine::LogoutByUser()
{
    tradingReady = false;
    chainedRefresh = false;
    page = kPageLogin;
    // Contract records still under way are ignored from now on, and the half-written file is
    // closed below.
    contractLoadRunning_ = false;
    if (contractFile_ >= 0) {
        FileClose(contractFile_);
        contractFile_ = -1;
    }
    if (TradeDll.TradeFinalize)
        TradeDll.TradeFinalize();
    // Nothing of this login's contracts or condition orders outlives it: the
    // next login loads its own.
    ConditionOrders.RemoveAll();
    ReplaceContractTable(nullptr, 0);
    // Answers of this login that were still coming are dropped with it.
    DropAnswer(PanelList::Orders);
    DropAnswer(PanelList::Trades);
    DropAnswer(PanelList::Positions);
    ReleaseAllPositionStops();
    insertTimes_.Flush();
    Ui().Logout();
}

// Moves the login one step on from the page just confirmed. A step with nothing to show sets the
// next page and calls this method again, so each call goes forward until a page waits for the user
// or for an answer.
void CTradeEngine::ConfirmPage()
{
    switch (page) {
    case kPageLoginNotice:
        // The broker's note appears only when the user logs in himself. The page stays on it until
        // the next confirmation.
        if (!reLogin && Ui().LoadNoticeFile("..\\cfg\\brokernote.txt")) {
            page = kPageBrokerNotice;
            Ui().ShowPage(page);
            return;
        }
        page = kPageBrokerNotice;
        ConfirmPage();
        return;
    case kPageBrokerNotice: {
        const int result = TradeDll.QueryBrokerNotice ? TradeDll.QueryBrokerNotice() : kTradeNotBound;
        // The broker notice is optional: if it cannot be requested, the chain goes on with the
        // system notice.
        if (result != 0) {
            page = kPageSystemNotice;
            ConfirmPage();
            return;
        }
        page = kPageWaiting;
        Ui().ShowPage(page);
        Ui().SetText(PanelText::LoginStatus, u8"正在查询系统通知..."_gbk);
        return;
    }
    case kPageSystemNotice: {
        Ui().FormatNotice(TradingPanel::NoticeLook::NoticeConfirmed);
        // The low half of the flags says that there is a statement, the high half that it is
        // already confirmed; only the first without the second calls for one.
        const bool needed = (statementFlags & 0xFFFF) != 0 && (statementFlags >> 16) == 0;
        if (!needed || reLogin) {
            // Without a statement to confirm, the event is posted as if the confirmation had
            // succeeded, and OnSettlementConfirmed starts the contract load.
            PostSelf(TradeEvent::SettlementConfirmed, 0);
            page = kPageWaiting;
            Ui().ShowPage(page);
            return;
        }
        const int result = TradeDll.QuerySettlementInfo ? TradeDll.QuerySettlementInfo("", 1, 1) : kTradeNotBound;
        // Unlike the notices, a needed statement cannot be skipped, so a query that does not start
        // ends the login.
        if (result != 0) {
            FailLogin(Printf(u8"查询结算单失败 (%i) ", result));
            return;
        }
        page = kPageWaiting;
        Ui().ShowPage(page);
        Ui().SetText(PanelText::LoginStatus, u8"正在查询结算单..."_gbk);
        return;
    }
    case kPageStatement: {
        Ui().FormatNotice(TradingPanel::NoticeLook::StatementConfirmed);
        const int result = TradeDll.SettlementInfoConfirm ? TradeDll.SettlementInfoConfirm() : kTradeNotBound;
        if (result != 0) {
            FailLogin(Printf(u8"确认结算单失败 (%i) ", result));
            return;
        }
        page = kPageWaiting;
        Ui().ShowPage(page);
        Ui().SetText(PanelText::LoginStatus, u8"确认结算单..."_gbk);
        return;
    }
    // On the other pages there is nothing to confirm, so a stray call has no effect.
    default:
        return;
    }
}

// Last step of the login. The "4|" lines are the counterparts of the "3|" lines that OnLoginDone
// wrote when it switched tradingReady off.
void CTradeEngine::EnterTrading()
{
    reLogin = false;
    page = kPageTrading;
    Ui().ShowPage(page);
    // What the automatic orders start from goes to the log before any acts.
    LogTradeParameters();
    LogStopOrders();
    LogConditionOrders();
    LogPendingOrders();
    WriteTradeLog(kLogKeptOrders, "4|");
    WriteTradeLog(kLogStops, "4|");
    WriteTradeLog(kLogConditions, "4|");
    for (int i = 0; i < Positions.GetSize(); ++i)
        Ui().RefreshPositionStops(i);
    // Kept orders go only once the automatic orders are confirmed.
    tradingReady = true;
    // Called without an exchange id here, while OnExchangeState passes the id of the exchange that
    // changed its state.
    SubmitPendingOrders(nullptr);
}

void CTradeEngine::OnLinkState(intptr_t state)
{
    chainedRefresh = false;
    // Before the trading page, link changes are not even recorded; the login chain reports its own
    // failures.
    if (page < kPageTrading)
        return;
    // Must be worked out before linkState is overwritten. Going from -1 to 1 is a reconnection,
    // going from 0 to 1 is not.
    const bool reconnected = linkState < 0 && state > 0;
    linkState = state;
    Ui().ShowLinkState(int(state));
    if (reconnected) {
        // The refresh runs at once, whatever the interval; it then counts as
        // the last query.
        const uint32_t now = GetTickCount();
        // The tick count can be exactly 0 when it wraps round; 1 is stored then, so lastOrderQuery
        // never becomes 0 here.
        lastOrderQuery = now ? now : 1;
        ChainStep(PanelList::Orders);
    }
    if (state != -1)
        return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    // The date becomes one number that can be compared: year 2007, month 8, day 1 give 20070801.
    const unsigned today = now.wYear * 10000u + now.wMonth * 100u + now.wDay;
    const std::string consign = InvestorFile("Consign.ini");
    if (consign.empty())
        return;
    char stored[16] = {};
    GetPrivateProfileString("Config", "lndw", "0", stored, sizeof stored, consign.c_str());
    // The warning was already given today. A missing entry reads as 0 and lets it through.
    if (std::strtoul(stored, nullptr, 10) >= today)
        return;
    char text[16];
    std::snprintf(text, sizeof text, "%u%02u%02u", unsigned(now.wYear), unsigned(now.wMonth), unsigned(now.wDay));
    // Stored before the box opens, so another loss of the link while it is showing brings no
    // second one.
    WritePrivateProfileString("Config", "lndw", text, consign.c_str());
    ShowBox(frame_,
            u8"与交易服务器的网络连接已断开，正在重新连接。网络断开期间，止损止盈、条件单等功能将不可用。  \n\n"
            u8"要提高网络的可靠性，登录交易时应选择与您网络类型对应的交易站点，即电信用户登录电信站点、\n"
            u8"联通用户登录联通站点。交易期间，请勿运行占用网络带宽大的程序。\n\n本信息每日仅提示一次。"_gbk,
            u8"警告", MB_ICONWARNING | MB_TOPMOST);
}

void CTradeEngine::OnServerIndex(int index)
{
    if (index >= 0 && index < Ui().ServerCount())
        Ui().SelectServer(index);
}

// On success the buffer is the path of the statement file, otherwise an error text or null.
// Whoever is waiting gets it: first an open report dialog, then the login chain, then the query
// page; elsewhere it is dropped.
void CTradeEngine::OnSettlementFile(int status, char* buffer)
{
    const bool ok = status == 0 && buffer;
    if (Ui().ReportDialogOpen()) {
        const std::string text = buffer ? buffer : "";
        // A statement not yet published or generated reaches the dialog in the library's own
        // words, still marked as a failure.
        if (ok || text.find(u8"未发布"_gbk) != std::string::npos || text.find(u8"未生成"_gbk) != std::string::npos)
            Ui().ReportSettlement(text, !ok);
        else
            Ui().ReportSettlement(TextOr(buffer, u8"查询结算单失败，系统内存不足。"), true);
        return;
    }
    if (page == kPageWaiting) {
        if (!ok) {
            Ui().SetText(PanelText::LoginStatus, TextOr(buffer, u8"查询结算单失败，系统内存不足。"));
            // A statement that fails to arrive does not stop the login; the chain goes on as if it
            // were confirmed.
            PostSelf(TradeEvent::SettlementConfirmed, 0);
            return;
        }
        page = kPageStatement;
        Ui().ShowPage(page);
        Ui().SetNoticeText("");
        Ui().FormatNotice(TradingPanel::NoticeLook::Statement);
        Ui().LoadNoticeFile(buffer);
        DeleteFile(buffer);
        return;
    }
    if (page == kPageQuery) {
        if (!ok) {
            Ui().SetText(PanelText::QueryStatus, TextOr(buffer, u8"查询结算单失败，系统内存不足。"), kPanelRed);
            return;
        }
        Ui().LoadMemoFile(PanelText::QueryMemo, buffer);
        DeleteFile(buffer);
        Ui().StatementShown();
    }
}

// Starts the contract load, either after a real confirmation or after the event ConfirmPage posts
// when none is needed. The old table, count and file handle are cleared first; OnContractRecord
// opens its file only when the handle is -1.
void CTradeEngine::OnSettlementConfirmed(int status, char* buffer)
{
    if (status != 0) {
        FailLogin(TextOr(buffer, u8"确认结算单失败，系统内存不足。"));
        return;
    }
    ReplaceContractTable(nullptr, 0);
    contractLoadCount_ = 0;
    Ui().ClearContractPickers();
    if (contractFile_ >= 0) {
        FileClose(contractFile_);
        contractFile_ = -1;
    }
    // Set before the query, because OnContractRecord drops whatever arrives while it is false.
    contractLoadRunning_ = true;
    const int result = TradeDll.QueryContract ? TradeDll.QueryContract() : kTradeNotBound;
    if (result != 0) {
        contractLoadRunning_ = false;
        FailLogin(Printf(u8"查询商品失败 (%i) ", result));
        return;
    }
    Ui().SetText(PanelText::LoginStatus, u8"更新商品列表..."_gbk);
    page = kPageWaiting;
    Ui().ShowPage(page);
    Ui().SetNoticeText("");
}

// Prepares everything that belongs to the investor and the trade date: log, folders, dated files
// and settings. It then shows the first notice page. From there ConfirmPage carries the login on.
void CTradeEngine::OnLoginDone(int status, char* buffer)
{
    if (status != 0 || !buffer) {
        FailLogin(TextOr(buffer, u8"查询投资者信息失败。"));
        return;
    }
    char name[64] = {}, id[64] = {};
    if (TradeDll.GetInvestor)
        TradeDll.GetInvestor(name, id, nullptr);
    // Both texts are ended by force in case the library filled the buffers completely.
    name[sizeof name - 1] = id[sizeof id - 1] = '\0';
    // The id goes into a command line and folder names: only a plain one does.
    if (IsSafeFolderName(id)) {
        const std::string args = std::string("-HIDE-") + id + " 2";
        if (ProcessHandle* companion = CreateProcess("..\\z2orazezi\\z2orazezi.exe", args.c_str(), "..\\z2orazezi\\"))
            CloseProcess(companion);
    }
    Ui().SetText(PanelText::InvestorName, name);
    Ui().SetText(PanelText::InvestorId, id);
    const std::string folder = InvestorFolder();
    if (!folder.empty())
        LoadOptionShortcuts(folder);
    const std::string title = ConfigureMgr::Instance()->GetString(7, "AppTitle", "Title", u8"衡远"_gbk);
    Ui().SetText(PanelText::AppTitle, title + " " + name);

    const std::string date = TradeGetTradeDate();
    PurgeTradeLogs(*this, date);
    if (!OpenTradeLog(id, date))
        return;
    WriteTradeLog(kLogQuoteLink, quoteLinkUp ? "1|1|" : "1|0|");
    LogDiskSpace(*this);
    // Stop files can only be written into an existing folder.
    CreateDirectory(folder + "stoporder\\");
    // Closed before the check below, which may delete the very file it works on, and opened again
    // afterwards.
    insertTimes_.Close();
    KeepForTradeDate(folder + "ordrtime.ini", date);
    insertTimes_.Open(folder + "ordrtime.ini");
    KeepForTradeDate(folder + "scriptorder.ini", date);
    LoadAttachedStops();
    if (TradeDll.QueryCFMMC && GetPrivateProfileInt("UI", "CFMMC", 1, "..\\cfg\\Consign.ini") != 0) {
        const std::string consign = folder + "Consign.ini";
        char last[17] = {};
        GetPrivateProfileString("Config", "LASTCFMMC", "", last, sizeof last, consign.c_str());
        if (std::strncmp(last, date.c_str(), 8) != 0) {
            // The date is stored before the query, so it runs at most once per trade date, even if
            // it fails.
            WritePrivateProfileString("Config", "LASTCFMMC", date.c_str(), consign.c_str());
            TradeDll.QueryCFMMC();
        }
    }
    char version[48];
    // The number packs three parts: 10020003 becomes 1.2.3.
    std::snprintf(version, sizeof version, "0|%u.%u.%u", programVersion / 10000000, programVersion % 10000000 / 10000,
                  programVersion % 10000);
    WriteTradeLog(kLogVersion, version);
    // Stays off until EnterTrading, which runs only after the notices, the contracts and the lists
    // have been dealt with.
    tradingReady = false;
    WriteTradeLog(kLogKeptOrders, "3|");
    WriteTradeLog(kLogStops, "3|");
    WriteTradeLog(kLogConditions, "3|");
    settings = LoadTradeSettings(folder);
    Ui().Reset(1);

    page = kPageLoginNotice;
    Ui().ShowPage(page);
    // The buffer starts with two digits, for a statement and for its confirmation. "10" gives 1,
    // which calls for a confirmation; "11" gives 0x10001, which does not. The path of a notice
    // file follows at offset 32.
    statementFlags = uint32_t(uint8_t(buffer[0] - '0')) | uint32_t(uint8_t(buffer[1] - '0')) << 16;
    const std::string notice(buffer + 32, strnlen(buffer + 32, 260));
    std::string noticeText;
    const bool read = !notice.empty() && ReadFileWhole(notice, noticeText);
    Ui().SetNoticeText("");
    // An empty notice file is not loaded but is still deleted below, as is any that could be read.
    if (read && !noticeText.empty())
        Ui().LoadNoticeFile(notice);
    if (read)
        DeleteFile(notice);
    const bool needed = (statementFlags & 0xFFFF) != 0 && (statementFlags >> 16) == 0;
    // The page waits for 确认 even without a notice on it, unless the login
    // is the program's own or the trading system has no statement to confirm.
    if (reLogin || (TradeDll.GetShortNameOfTradeSystem && TradeDll.GetShortNameOfTradeSystem(nullptr) == 0 && !needed))
        ConfirmPage();
}

// The meaning of lParam depends on status: on success it tells the funds password (not 0) from the
// trading password, on failure it points to the error text.
void CTradeEngine::OnPasswordChanged(int status, LPARAM lParam)
{
    if (status == 0)
        ShowBox(frame_, lParam ? u8"修改资金密码成功，下次请使用新密码。"_gbk : u8"修改交易密码成功，下次登录请使用新密码。  "_gbk,
                u8"修改密码成功", MB_ICONINFORMATION);
    else
        ShowBox(frame_, TextOr(reinterpret_cast<const char*>(lParam), u8"系统内存不足。  "), u8"修改密码失败",
                MB_ICONERROR);
    Ui().Activate();
}

// Despite a failure the login goes on: without a notice file the page moves straight to the system
// notice step. After a notice is shown, the user's confirmation continues from that same step.
void CTradeEngine::OnBrokerNotice(int status, char*)
{
    const int file = status == 0 ? FileOpen(".\\BrokerNote.txt", kFileRead) : -1;
    if (file < 0) {
        page = kPageSystemNotice;
        ConfirmPage();
        return;
    }
    // The notice is read whole; one too large for memory still leaves the
    // page with a word in its place, and the chain goes on.
    std::string text;
    const int64_t size = FileSize(file);
    try {
        // A negative size counts as 0, and after reading the text shrinks to the bytes that really
        // came.
        text.resize(size_t(std::max<int64_t>(size, 0)));
        const int64_t read = FileRead(file, text.data(), text.size());
        text.resize(size_t(std::max<int64_t>(read, 0)));
    } catch (const std::bad_alloc&) {
        text = u8"内存不足，无法显示交易系统通知。"_gbk;
    }
    FileClose(file);
    Ui().SetNoticeText(text);
    Ui().FormatNotice(TradingPanel::NoticeLook::SystemNotice);
    page = kPageSystemNotice;
    Ui().ShowPage(page);
    // Nobody may be there to confirm during an automatic login, so it goes on at once.
    if (reLogin)
        ConfirmPage();
}

void CTradeEngine::OnSystemMessage(int status, char* buffer)
{
    if (buffer)
        ShowBox(frame_, buffer, u8"交易系统提示", MB_ICONINFORMATION | MB_TOPMOST);
}

// An lParam of 0 during trading leads to a new login. Otherwise the low word is the state and the
// high word the exchange's index: 0x00020001 means state 1 of exchange 2.
void CTradeEngine::OnExchangeState(LPARAM lParam)
{
    if (lParam == 0 && page >= kPageTrading) {
        StartRelogin();
        return;
    }
    if (lParam == 0 || !TradeDll.GetExchangeID)
        return;
    const int state = int(lParam & 0xFFFF), index = int((lParam >> 16) & 0xFFFF);
    // Other states are neither logged nor acted on.
    if (state != 1 && state != 2)
        return;
    char id[9] = {};
    TradeDll.GetExchangeID(index, id);
    id[8] = '\0';
    WriteTradeLog(kLogExchangeState, std::string(state == 1 ? "1|" : "2|") + id);
    // State 1 sends the kept orders of this exchange first and then fires its condition orders.
    if (state == 1) {
        SubmitPendingOrders(id);
        FireOpenConditionOrders(id);
    }
}

void CTradeEngine::StartRelogin()
{
    WriteTradeLog(kLogExchangeState, "0|");
    char id[64] = {}, password[64] = {};
    // Id and password are fetched before the logout, because LogoutByUser shuts the library down.
    if (TradeDll.GetInvestor)
        TradeDll.GetInvestor(nullptr, id, password);
    id[sizeof id - 1] = password[sizeof password - 1] = '\0';
    reLogin = true;
    LogoutByUser();
    // Set once more after the logout, so the new login surely runs as the program's own;
    // ConfirmPage and OnTransferLimit then skip the steps that wait for the user.
    reLogin = true;
    Ui().LoginAgain(id, password);
    std::memset(password, 0, sizeof password);
}

void CTradeEngine::OnCfmmcLogin(int status, char* buffer)
{
    if (status != 0 || !buffer) {
        // The error is shown only while the user is on the tab that displays this data.
        if (page == kPageQuery && Ui().QueryTab() == 1)
            Ui().SetText(PanelText::QueryStatus, TextOr(buffer, u8"系统内存不足。"), kPanelRed);
        return;
    }
    uint8_t info[52];
    // A successful answer has to supply at least these 52 bytes; they are handed on unchanged.
    std::memcpy(info, buffer, sizeof info);
    Ui().ShowCfmmc(info);
}

void CTradeEngine::OnTransferLimit(int status, char* buffer)
{
    // Reset first, so a failed query leaves no floor from an earlier login and OnFundsFile shows
    // no notice.
    withdrawalFloor = 0;
    if (status == 0 && buffer)
        std::memcpy(&withdrawalFloor, buffer, sizeof withdrawalFloor);
    // Automatic orders left from before are first listed for the user to confirm, and tradingReady
    // stays off until then. The program's own login, or one without such orders, enters trading at
    // once.
    if (reLogin || !HasAutoOrders()) {
        EnterTrading();
        return;
    }
    ListAutoOrders();
    page = kPageAutoOrders;
    Ui().ShowPage(page);
}
