// What the stop-loss and take-profit dialog edits: a private copy of one
// position's stop entries, split into rows by a volume mode, checked against
// the last price and handed back only on "保存". The position is named by
// its instrument, direction and hedge flag and found again at each use.
#pragma once

#include "marketdata/MarketTypes.h"
#include "trading/records/StopOrder.h"

#include <memory>
#include <string>
#include <vector>

class CTradeEngine;
struct InvestorPosition_Lite;

// An entry an opening fill added to a position's stops.
struct StopAddition {
    int volume = 0;
    double stop = 0, floatDistance = 0, profit = 0, reference = 0;
    bool expiryToday = false;
    int tradeDate = 0;
};

class StopDialogModel {
public:
    enum class Mode { Auto, OneLot, DefaultVolume };
    enum Column { kSetTime = 0, kVolume = 1, kStop = 2, kFloat = 3, kProfit = 4, kExpiry = 5 };
    // Warnings (WM_USER+1506's lParam): 1-5 a refused cell, 6 trimmed by a fill, 8 a stop added by a fill.
    // kRebuilt: the rows changed without a warning; kVolumeLimit: the rows
    // stand, only the volume editor's maximum may have moved.
    enum Outcome { kNone = 0, kClose = -1, kRebuilt = -2, kVolumeLimit = -3 };

    StopDialogModel(CTradeEngine& engine, const InvestorPosition_Lite& row, double priceTick, int defaultVolume);

    std::string Title() const;
    // Rows: set time, volume, stop, float, profit, expiry.
    std::vector<std::vector<std::string>> Rows() const;
    int EntryCount() const { return working_.Count(); }
    const StopOrder* Entry(int index) const;

    // The list rebuilt as a click on a mode does (blank entries dropped).
    void SetMode(Mode mode);
    Mode CurrentMode() const { return mode_; }
    // The editor of a cell opened on an entry; later commits go to that entry.
    bool BeginEdit(int index, int column);
    int VolumeLimit() const; // the volume editor's maximum
    // The typed text committed to the entry the editor was opened for; the
    // result is a warning number or 0.
    int Commit(const std::string& text);
    // The edited value one tick up or down, as the editor shows it.
    std::string Step(const std::string& text, bool up) const;
    // False (with the message) when an entry fails against the last price.
    bool Save(std::string& refusal);
    void DeleteAll();
    // A fill changed positions: kClose, a warning, kRebuilt, kVolumeLimit, or
    // kNone for another position.
    int OnPositionChanged(const InvestorPosition_Lite& row, const StopAddition* added = nullptr);
    bool Edits(const InvestorPosition_Lite& row) const;

private:
    InvestorPosition_Lite* Position() const;
    int HeldVolume() const;
    double LastPrice() const;
    void Rebuild(bool dropBlank);
    std::string PriceText(double v) const;

    CTradeEngine& engine_;
    STKPTR stock_;
    char code_[32];
    char direction_, hedge_;
    double tick_;
    int defaultVolume_;
    Mode mode_ = Mode::Auto;
    StopOrderPointer working_;
    const StopOrder* editing_ = nullptr;
    int editColumn_ = -1;
};
