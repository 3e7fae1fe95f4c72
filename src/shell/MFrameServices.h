// What the pages and views call upward in the main frame.
#pragma once

#include "pages/FrameServices.h"

class TMFrame;

class TMFrameServices : public FrameServices {
public:
    explicit TMFrameServices(TMFrame* frame) : frame_(frame) {}
    HWND FrameWindow() override;
    void ShowToolGroup(int group, bool show) override;
    bool AutoSavePages() override;
    void BuildCustomBlockMenu() override;
    bool PickInstrument(HWND owner, STKPTR& chosen, int blockId) override;
    STKPTR PickInstrument(HWND owner, STKPTR current, bool* relative) override;
    bool PickPair(HWND owner, STKPTR current, STKPTR& second, int& pairType, int& priceItem) override;
    void GetTradeMarks(const char* code, const char* second, LinkPositionRecord* positions, int positionRoom,
                       LinkOrderRecord* orders, int orderRoom, STKPTR instrument) override;
    std::string SkinIniPath() override;
    int IndicatorKind(const char* name) override;
    void NotifyViews(int kind, STKPTR instrument, int a, intptr_t b) override;
    void RebuildPageMenus(const char* path) override;
    void ShowDrawingTools(bool klineActive) override;
    void ReleasePeriodTools() override;
    void PressPeriodTool(int cycle) override;
    void PressViewTool(int kind) override;
    void ClickLineTool() override;
    void CheckAxisMode(int mode) override;
    TNormalClnt* RequestLink() override;
    bool TrendChartFirst() override;
    bool ReportGridding() override;
    void BlockSettings() override;
    void UncheckLinkMenu() override;
    void ShowNewsItem(const char* title) override;
    // The web-page address dialog (TTSetNewsUrlForm).
    bool AskWebUrl(std::string& url) override;
    // The block list dialog choosing among the user blocks.
    int ChooseUserBlock(HWND owner) override;
    // The order entry's calls, answered by the trading panel when there is one.
    void SelectOrderInstrument(STKPTR instrument, int source) override;
    void SelectOrderPrice(STKPTR instrument, double price, int flag) override;
    void ClickEnabledOrderButton() override;
    // The display options dialog (QuoteOptionDlgOpeners.cpp).
    bool QuoteOptions(HWND owner, STKPTR instrument) override;
    bool ShowDisplayOptions(HWND owner, STKPTR instrument, int viewKind) override;

private:
    TMFrame* frame_;
};
