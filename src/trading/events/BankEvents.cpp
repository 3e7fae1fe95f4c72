// The banks money moves between: list, accounts one at a time, the
// transfer limit that ends the login chain, balances, records, transfers.
#include "trading/engine/CTradeEngine.h"

#include "platform/File.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "trading/events/EventTexts.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kBankIdWidth = 9, kBankNameWidth = 48, kAccountWidth = 32;

bool InOutPage()
{
    return GetPrivateProfileInt("InOut", "InOutPlatform", 0, "..\\cfg\\usersetting.ini") == 2;
}

std::string BankId(const CKestTransferBankField& b)
{
    return std::string(b.Bytes, strnlen(b.Bytes, kBankIdWidth));
}

std::string BankName(const CKestTransferBankField& b)
{
    return std::string(b.BankName(), strnlen(b.BankName(), kBankNameWidth));
}

CKestTransferBankField Terminated(const char* buffer)
{
    CKestTransferBankField b;
    std::memcpy(b.Bytes, buffer, sizeof b.Bytes);
    b.Bytes[sizeof b.Bytes - 1] = '\0';
    return b;
}

std::string PickerText(const CKestTransferBankField& b)
{
    return BankName(b) + " " + MaskAccount(b.BankAccount());
}

} // namespace

std::string MaskAccount(const char* account)
{
    std::string a(account, strnlen(account, kAccountWidth));
    if (a.size() > 4)
        for (size_t i = 0; i + 4 < a.size(); ++i)
            a[i] = '*';
    return a;
}

void CTradeEngine::AskTransferLimit()
{
    const CKestTransferBankField* first = bankEntries.GetSize() > 0 ? &bankEntries.GetData()[0] : nullptr;
    if (first && TradeDll.QueryFutureToBankLimit && TradeDll.QueryFutureToBankLimit(first, first->Bytes + 4) == 0) {
        Ui().SetText(PanelText::LoginStatus, u8"正在查询转帐限额..."_gbk);
        return;
    }
    PostSelf(TradeEvent::TransferLimit, 4);
}

bool CTradeEngine::AskNextBankAccount()
{
    if (!TradeDll.QueryBankAccount)
        return false;
    for (int i = 0; i < bankEntries.GetSize(); ++i) {
        CKestTransferBankField& b = bankEntries.GetData()[i];
        if (b.BankAccount()[0] != '\0')
            continue;
        // A refused query leaves the bank without an account and ends the asking.
        if (TradeDll.QueryBankAccount(&b) != 0)
            return false;
        b.Bytes[57] = 'X';
        Ui().SetText(PanelText::LoginStatus, u8"正在查询银行帐号..."_gbk);
        return true;
    }
    return false;
}

void CTradeEngine::OnBankRecord(int status, char* buffer)
{
    if (status != 0) {
        Ui().SetText(PanelText::BankNotice, TextOr(buffer, u8"查询银行列表失败，系统内存不足。"), kPanelRed);
    } else if (buffer) {
        const CKestTransferBankField b = Terminated(buffer);
        const std::string consign = InvestorFile("Consign.ini");
        if (!consign.empty())
            WritePrivateProfileString("Bank", ("B" + BankId(b)).c_str(), BankName(b).c_str(), consign.c_str());
        if (bankEntries.Add(b) >= 0) {
            const int kind = TradeDll.GetShortNameOfTradeSystem ? TradeDll.GetShortNameOfTradeSystem(nullptr) : 0;
            Ui().AddBank(kind == 1 || kind == 2 ? PickerText(b) : BankName(b));
        }
        return;
    }
    if (Ui().BankCount() == 0 || bankEntries.GetSize() == 0) {
        PostSelf(TradeEvent::TransferLimit, 4);
        return;
    }
    Ui().SelectBank(0);
    if (AskNextBankAccount())
        return;
    AskTransferLimit();
}

void CTradeEngine::OnBankAccount(int status, char* buffer)
{
    if (status != 0) {
        AskTransferLimit();
        return;
    }
    if (buffer) {
        const CKestTransferBankField answer = Terminated(buffer);
        for (int i = 0; i < bankEntries.GetSize(); ++i) {
            CKestTransferBankField& b = bankEntries.GetData()[i];
            if (BankId(b) != BankId(answer))
                continue;
            std::memcpy(b.Bytes + 57, answer.Bytes + 57, sizeof b.Bytes - 57);
            Ui().SetBank(i, PickerText(b));
            break;
        }
        return;
    }
    if (AskNextBankAccount())
        return;
    for (int i = bankEntries.GetSize() - 1; i >= 0; --i)
        if (bankEntries.GetData()[i].BankAccount()[0] == 'X' && bankEntries.GetData()[i].BankAccount()[1] == '\0') {
            bankEntries.RemoveAt(i);
            Ui().RemoveBank(i);
        }
    if (Ui().BankCount() > 0)
        Ui().SelectBank(0);
    AskTransferLimit();
}

void CTradeEngine::OnBankAccountNotice(int status, char* buffer)
{
    // A failed notice carries a text, not an entry.
    if (status != 0 || !buffer)
        return;
    CKestTransferBankField notice = Terminated(buffer);
    for (int i = 0; i < bankEntries.GetSize(); ++i) {
        CKestTransferBankField& b = bankEntries.GetData()[i];
        if (BankId(b) != BankId(notice))
            continue;
        if (notice.BankAccount()[0] != '\0') {
            std::memcpy(b.Bytes + 57, notice.Bytes + 57, sizeof b.Bytes - 57);
            Ui().SetBank(i, PickerText(b));
        } else {
            bankEntries.RemoveAt(i);
            Ui().RemoveBank(i);
            if (Ui().SelectedBank() < 0 && Ui().BankCount() > 0)
                Ui().SelectBank(0);
        }
        return;
    }
    const std::string consign = InvestorFile("Consign.ini");
    char name[kBankNameWidth + 1] = {};
    if (!consign.empty())
        GetPrivateProfileString("Bank", ("B" + BankId(notice)).c_str(), "", name, sizeof name, consign.c_str());
    std::memset(notice.Bytes + 9, 0, kBankNameWidth);
    std::memcpy(notice.Bytes + 9, name, strnlen(name, kBankNameWidth - 1));
    if (bankEntries.Add(notice) < 0)
        return;
    Ui().AddBank(PickerText(notice));
    if (Ui().BankCount() == 1)
        Ui().SelectBank(0);
}

void CTradeEngine::OnBankBalance(int status, char* buffer)
{
    const std::string failed = u8"查银行资金失败，系统内存不足。"_gbk;
    if (status != 0) {
        const std::string text = buffer ? std::string(buffer) : failed;
        Ui().SetText(PanelText::BankNotice, text, kPanelRed);
        ShowBox(frame_, text, u8"错误", MB_ICONERROR);
        return;
    }
    if (!buffer) {
        Ui().SetText(PanelText::BankNotice, failed, kPanelRed);
        return;
    }
    char floor[96] = {};
    if (withdrawalFloor != 0)
        std::snprintf(floor, sizeof floor, u8"交易期间，出金下限为%i元。"_gbk.c_str(), withdrawalFloor);
    Ui().SetText(PanelText::BankNotice, floor);
    double balance = 0;
    std::memcpy(&balance, buffer + 16, sizeof balance);
    char money[48];
    std::snprintf(money, sizeof money, "%.2f", balance);
    Ui().SetText(PanelText::BankBalance, money);
}

void CTradeEngine::OnBankTransferRecord(int status, char* buffer)
{
    if (status != 0) {
        Ui().SetText(PanelText::BankMemo, TextOr(buffer, u8"查转帐记录失败，系统内存不足。"));
        return;
    }
    const bool inOut = InOutPage();
    if (buffer) {
        if (inOut) {
            CKestTransferDetailField d;
            std::memcpy(d.Bytes, buffer, sizeof d.Bytes);
            d.Bytes[sizeof d.Bytes - 1] = '\0';
            transfers.Add(d);
        } else {
            Ui().SetText(PanelText::BankMemo, "");
            Ui().LoadMemoFile(PanelText::BankMemo, buffer);
            DeleteFile(buffer);
        }
        return;
    }
    if (!inOut)
        return;
    std::qsort(transfers.GetData(), size_t(transfers.GetSize()), sizeof(CKestTransferDetailField),
               CompareTransferDetails);
    static const int kColumns[] = {16, 24, 32, 64, 72, 80, 112, 132};
    for (int i = 0; i < transfers.GetSize(); ++i) {
        const CKestTransferDetailField& d = transfers.GetData()[i];
        PanelRow row;
        row.data = std::atoi(d.Bytes);
        row.texts.emplace_back(d.Bytes, strnlen(d.Bytes, 16));
        for (size_t c = 0; c < std::size(kColumns); ++c) {
            const int end = c + 1 < std::size(kColumns) ? kColumns[c + 1] : int(sizeof d.Bytes);
            row.texts.emplace_back(d.Bytes + kColumns[c], strnlen(d.Bytes + kColumns[c], size_t(end - kColumns[c])));
        }
        Ui().InsertRow(PanelList::InOut, 0, row);
    }
    if (transfers.GetSize() == 0)
        Ui().SetText(PanelText::BankMemo, u8"无转账记录"_gbk);
    PostListsChanged();
}

void CTradeEngine::OnTransfer(bool intoFutures, int status, char* buffer)
{
    const bool inOut = InOutPage();
    if (status != 0) {
        const std::string text = TextOr(buffer, intoFutures ? u8"转帐（银行转期货）失败，系统内存不足。"
                                                             : u8"转帐（期货转银行）失败，系统内存不足。");
        Ui().SetText(inOut ? PanelText::InOutNotice : PanelText::BankNotice, text, kPanelRed);
        ShowBox(frame_, text, u8"错误", MB_ICONERROR);
        return;
    }
    const std::string text =
        TextOr(buffer, intoFutures ? u8"转帐（银行转期货）成功。" : u8"转帐（期货转银行）成功。");
    MarkFundsStale();
    if (inOut) {
        Ui().SetText(intoFutures ? PanelText::AmountIn : PanelText::AmountOut, "");
        Ui().SetText(PanelText::InOutNotice, text, kPanelBlue);
        Ui().SetText(PanelText::InOutWithdrawable, u8"待查"_gbk);
        Ui().SetText(PanelText::InOutBalance, u8"待查"_gbk);
        return;
    }
    Ui().SetText(PanelText::AmountBank, "");
    Ui().SetText(PanelText::BankNotice, text, kPanelBlue);
    Ui().SetText(PanelText::BankWithdrawable, u8"待查"_gbk);
    Ui().SetText(PanelText::BankBalance, u8"待查"_gbk);
}
