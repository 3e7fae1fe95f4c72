// A trading panel that records what the engine shows and keeps its lists
// as rows, built from the engine's records the way the real panel fills them.
#pragma once

#include "platform/File.h"
#include "trading/engine/CTradeEngine.h"

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class RecordingPanel : public TradingPanel {
public:
    explicit RecordingPanel(CTradeEngine& engine) : engine_(engine) {}

    void SetText(PanelText c, const std::string& text, COLORREF color) override { texts[c] = {text, color}; }
    std::string GetText(PanelText c) const override
    {
        const auto it = texts.find(c);
        return it == texts.end() ? std::string() : it->second.first;
    }
    std::string Text(PanelText c) const { return GetText(c); }
    COLORREF Color(PanelText c) const
    {
        const auto it = texts.find(c);
        return it == texts.end() ? kPanelDefaultColor : it->second.second;
    }
    void SetVisible(PanelText c, bool v) override { visible[c] = v; }
    void ShowPage(int page) override { pages.push_back(page); }
    void Logout() override { ++logouts; }
    void Reset(int mode) override { resets.push_back(mode); }
    void ShowLinkState(int state) override { linkStates.push_back(state); }
    void SelectServer(int index) override { selectedServer = index; }
    int ServerCount() const override { return 3; }
    void LoginAgain(const std::string& account, const std::string& password) override
    {
        loginAgain.push_back(account + "/" + password);
        if (onLoginAgain)
            onLoginAgain();
    }
    bool LoadNoticeFile(const std::string& path) override
    {
        notices.push_back(path);
        std::string bytes;
        return ReadFileWhole(path, bytes);
    }
    void SetNoticeText(const std::string& text) override { noticeText = text; }
    bool LoadMemoFile(PanelText memo, const std::string& path) override
    {
        memos.push_back(path);
        return true;
    }
    void ClearContractPickers() override { pickerCodes.clear(); }
    void FillContractPickers(const std::vector<std::string>& codes) override { pickerCodes = codes; }

    void RefillList(PanelList list) override
    {
        std::vector<PanelRow>& rows = lists[list];
        rows.clear();
        if (list == PanelList::Orders)
            for (int i = 0; i < engine_.orders.GetSize(); ++i)
                rows.push_back(OrderRowTexts(engine_.orders.GetData()[i], i));
        if (list == PanelList::Trades) {
            tradeRows.clear();
            for (int i = 0; i < engine_.trades.GetSize(); ++i)
                AddTradeRow(i);
        }
        if (list == PanelList::Positions) {
            cells.clear();
            for (int i = 0; i < Positions.GetSize(); ++i)
                rows.push_back(PanelRow{{Positions.GetData()[i].Code}, i});
        }
    }
    int RowCount(PanelList list) const override
    {
        const auto it = lists.find(list);
        return it == lists.end() ? 0 : int(it->second.size());
    }
    PanelRow Row(PanelList list, int row) const override { return lists.at(list).at(size_t(row)); }
    void SetRow(PanelList list, int row, const PanelRow& r) override { lists[list].at(size_t(row)) = r; }
    void InsertRow(PanelList list, int row, const PanelRow& r) override
    {
        auto& rows = lists[list];
        rows.insert(rows.begin() + row, r);
    }
    void DeleteRow(PanelList list, int row) override
    {
        auto& rows = lists[list];
        rows.erase(rows.begin() + row);
    }
    void SetPositionCell(int row, PositionColumn column, const std::string& text) override
    {
        cells[{row, column}] = text;
    }
    void RefreshPositionStops(int) override {}
    // Trade rows as the panel keeps them: merged by the trades' values.
    void AddTradeRow(int index) override
    {
        ListTradeInto(tradeRows, engine_.trades.GetData()[index], index, tradeListMode);
        std::vector<PanelRow>& rows = lists[PanelList::Trades];
        rows.clear();
        for (const TradeRowModel& r : tradeRows)
            rows.push_back(r.row);
    }
    void ClearBanks() override
    {
        banks.clear();
        selectedBank = -1;
    }
    void AddBank(const std::string& text) override { banks.push_back(text); }
    void SetBank(int i, const std::string& text) override { banks.at(size_t(i)) = text; }
    void RemoveBank(int i) override
    {
        banks.erase(banks.begin() + i);
        if (selectedBank == i)
            selectedBank = -1;
        else if (selectedBank > i)
            --selectedBank;
    }
    int BankCount() const override { return int(banks.size()); }
    int SelectedBank() const override { return selectedBank; }
    void SelectBank(int i) override { selectedBank = i; }
    int QueryTab() const override { return queryTab; }
    bool QueryDatesShown() const override { return queryDates; }
    bool ReportDialogOpen() const override { return false; }
    void ReportSettlement(const std::string&, bool) override {}
    void ShowCfmmc(const uint8_t (&)[52]) override { ++cfmmcShown; }
    bool ShowsMaxVolumeOf(const char*, char, char) const override { return true; }
    void QueryMaxVolume(char direction) override { maxVolumeQueries.push_back(direction); }
    void ShowClosableVolume() override { ++closableShown; }
    bool CancellableOrdersOnly() const override { return cancellableOnly; }
    bool PositionsShown() const override { return positionsShown; }
    int TradeListMode() const override { return tradeListMode; }
    int UIMode() const override { return uiMode; }
    char OrderHedgeFlag() const override { return hedge; }
    bool Visible() const override { return true; }
    void Activate() override { ++activations; }
    void ActivateOrderEntry() override { ++orderEntryActivations; }

    // Pages shown, without the waiting page 0 between them.
    std::vector<int> ChainPages() const
    {
        std::vector<int> out;
        for (int p : pages)
            if (p != 0 && (out.empty() || out.back() != p))
                out.push_back(p);
        return out;
    }
    std::string Cell(int row, PositionColumn c) const
    {
        const auto it = cells.find({row, c});
        return it == cells.end() ? std::string() : it->second;
    }

    std::map<PanelText, std::pair<std::string, COLORREF>> texts;
    std::map<PanelText, bool> visible;
    std::vector<int> pages, resets, linkStates;
    int closableShown = 0;
    int logouts = 0, activations = 0, orderEntryActivations = 0, selectedServer = -1, selectedBank = -1, cfmmcShown = 0;
    std::vector<std::string> loginAgain, notices, memos, pickerCodes, banks;
    std::function<void()> onLoginAgain;
    bool cancellableOnly = false, positionsShown = true, queryDates = false;
    int queryTab = 0;
    int tradeListMode = 0, uiMode = 0;
    char hedge = '1';
    std::string noticeText;
    std::map<PanelList, std::vector<PanelRow>> lists;
    std::map<std::pair<int, PositionColumn>, std::string> cells;
    std::vector<char> maxVolumeQueries;
    std::vector<TradeRowModel> tradeRows;

private:
    CTradeEngine& engine_;
};
