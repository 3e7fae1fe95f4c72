// The market picker: a list of the loaded markets with their type and state.
#pragma once

#include "platform/Vcl.h"

#include <cstdint>

class TXPButton;
class TXPListView;

class TMarketSelectDlg : public TForm {
public:
    explicit TMarketSelectDlg(TComponent* owner);

    uint8_t chosenMarket = 0;
    TXPListView* XPListView1;
    TXPButton* XPButton1;
    TXPButton* XPButton2;

    void OkClick(TObject*);

private:
    void BuildControls();
    void FormCreate(TObject*);
};

// The texts of the list's type and state columns (GBK).
AnsiString MarketTypeText(int type);
AnsiString MarketStateText(int state);
