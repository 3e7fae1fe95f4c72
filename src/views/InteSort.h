// The integrated ranking: nine ranking lists of one stock-market group block
// (day and five-minute risers and fallers, order imbalance both ways,
// amplitude, volume ratio and turnover), fetched from the quote server one
// ranking after another.
#pragma once

#include "foundation/EArray.h"
#include "pages/MultiViewChild.h"

#include <vector>

class TInteSort;
class TMenuItem;
class TPopupMenu;

// One line of a list.
struct ISCI {
    char name[20];
    double price;
    double value;
    uint32_t flags;
    STKPTR stock;
};

enum : uint32_t {
    ISCI_VALUE_UP = 0x02,
    ISCI_VALUE_NEUTRAL = 0x04,
    ISCI_VALUE_EQUAL = 0x08,
    ISCI_PRICE_UP = 0x20,
    ISCI_PRICE_NONE = 0x40,
    ISCI_PRICE_EQUAL = 0x80,
};

// Shared by the nine lists.
struct RankPaneLayout {
    HFONT font = nullptr;
    int rows = 0;
    int lineHeight = 0;
    int nameWidth = 0;
    HBITMAP buffer = nullptr;
    int bufferWidth = 0;
    int bufferHeight = 0;
};

class InteSortChild : public TCustomControl {
public:
    InteSortChild(TInteSort* owner, int pane, const char8_t* title);

    int HitRow(int y) const;
    void PaintTo(HDC dc);
    void Paint() override;
    void WndProc(TMessage& m) override;

    EArray<ISCI> Rows{20};
    AnsiString title;
    TInteSort* view;
    int pane;
    int selected = -1;
};

class TInteSort : public TChildView {
public:
    static constexpr int kPanes = 9;

    TInteSort(TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* data, ViewHistory* history, PaneNode* node);
    ~TInteSort() override;

    int Notify(int kind, STKPTR instrument, int a, intptr_t b) override;
    // The instruments the lists show, so that their prices stream.
    void CollectInstruments(EArray<STKMS>* list) override;
    // The focused list's lines, at its selected line (-1 when none is).
    STKLIST* BuildRowList(int& position) override;
    void InitView() override;
    void ApplySettings() override;
    void WndProc(TMessage& m) override;

    // Starts the chain at step 1; false when nothing was asked.
    bool RequestRankings();
    bool SetBlock(int blockId);
    // Reads one ranking reply file and fills its lists.
    void BuildRankings(int step, const std::string& path);
    void FormResize(TObject* = nullptr);
    void FitNameColumn();
    void KeyDown(WORD key);
    // The view's block when it is one of the six ranked blocks, else -1.
    int RankedBlock() const;
    static bool IsRankedBlock(int blockId);

    InteSortChild* Panes[kPanes] = {};
    std::vector<STKPTR> Members;
    std::vector<double> RankValues;
    int MemberCount = 0;
    int FocusedPane = 0;
    VIEW_ATTR_15 OpenAttr{VIEW_ATTR_15::Blank{}};
    RankPaneLayout Layout;
    bool LayoutDone = false;
    int FontHeight = 0;
    TPopupMenu* PopupMenu1 = nullptr;
    TMenuItem* NISS1 = nullptr; // 联动(&S)
    int sampleNameWidth_ = 0; // of "上证指数" in the list font

    void FormPaint(TObject* = nullptr);
    void Paint() override { FormPaint(); }
    void PopupMenu1Popup(TObject* = nullptr);
    void NISS1Click(TObject* = nullptr);

private:
    void FillList(int pane, int step, bool descending);
    // A pushed quote moves the price of every line showing the instrument,
    // and the day's change beside it.
    void QuoteChanged(STKPTR instrument);
    // Asks the main frame to stream what the lists now show, once it changed.
    void SubscribeShown();
    std::vector<int32_t> shownKeys_;
    void RequestStep(int serial, int column);
    void SelectPane(int pane, int row);
};

// Installs the view's maker for kind 0x2000 (the shell calls it beside the
// quote table's).
void RegisterRankingView();
