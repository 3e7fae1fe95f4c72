// Rows of the order, trade and position lists feeding the order entry: a
// selected row's contract, a closing order prepared from a position or a
// filled opening order, and an order prepared again after "改单". The
// arbitrage mode uses the standard controls throughout.
#pragma once

#include "trading/records/TradeRecords.h"

#include "marketdata/MarketTypes.h"
#include "platform/WinTypes.h"

#include <functional>
#include <string>

class TControl;
class TLabel;
class TOrderEntry;
class TTradeLists;
class TXPButton;

class TRowEntry {
public:
    TRowEntry(TTradeLists& lists, TOrderEntry& entry);

    // A row became selected.
    void OrderOrTradeRowSelected(const std::string& code);
    void PositionRowSelected(int position);
    // Double-clicks and "改单".
    void ClosePosition(const InvestorPosition_Lite& position);
    void CloseFilledOrder(const CKestOrderField& order);
    void PrepareModifiedOrder(const CKestOrderField& order);
    // Label20 or Label36 of the keyboard layout clicked.
    void PriceLabelClick(TLabel* label);

    // Where the pointer was last sent (tests; the desktop may not move it):
    // a control's centre, or a row of a chart's quote panel.
    TControl* pointedAt = nullptr;
    POINT pointedAtScreen{};
    // The screen centre of a row of the active chart's quote panel when it
    // shows instrument (rows from 0 at the fifth ask); false when none. The
    // frame installs it.
    std::function<bool(STKPTR instrument, int row, POINT& screen)> chartQuoteRow;

private:
    int Mode() const; // arbitrage as standard
    void SetStandardContract(const std::string& code);
    void SetKeyboardContract(const std::string& code);
    void SetFastContract(const std::string& code);
    // The fast pane's contract chosen without its exit handler; its record.
    const CContractInfo* PutFastContract(const std::string& code);
    // The offset item of a kind (OffsetKind), else one that sends the same
    // flag ("转让" for a missing "转昨"). False when there is none: no item
    // is chosen and the message line names the offset missing.
    static int FlagOneKind();
    bool ChooseOffset(int kind);
    void Finish();
    void EmptyStandardPrice();
    void EmptyKeyboardPrice();
    // A record's contract and hedge in the pane, its price empty; true when
    // the pane is open and its price focused.
    bool LoadStandardRecord(const std::string& code, char hedge);
    bool LoadKeyboardRecord(const std::string& code, char hedge);
    void PointAt(TControl* control);
    bool Collapsed() const;
    TXPButton* KeyboardButton(char direction, char offset) const;
    // With the order pane folded away, the quick-deal bar takes the order.
    void PointAtBar(char direction, char offset);
    void PointAtChartQuote(const InvestorPosition_Lite& position);
    void FocusKeyboardPrice();

    TTradeLists& lists_;
    TOrderEntry& entry_;
    std::string missingOffset_;
};
