// What the condition-order dialog collects, and its "确定": the checks in
// their order and the record written into the list (new, or over the edited
// order found again by its content).
#pragma once

#include "trading/records/ConditionOrder.h"

#include <functional>
#include <string>

class CTradeEngine;

struct ConditionOrderForm {
    std::string code;
    char direction = '0';
    char offset = '0';
    char hedge = '1';
    uint8_t triggerKind = 0;  // 0 >=, 1 <=, 2 opening, 3 time, 255 by hand
    uint8_t triggerField = 0; // 0 last, 1 bid, 2 ask
    int confirmTicks = 2;
    double triggerPrice = 0;
    int hour = 0, minute = 0, second = 0;
    std::string priceText;    // a price or 对手价 / 挂单价 / 涨停价 / 跌停价 (GBK)
    int volume = 1;
    bool autoCancel = false;
    int cancelSeconds = 5;
    bool reOrder = true;
    double stop = 0, floatDistance = 0, profit = 0;
    bool expiresToday = true;
};

// Which edit a refusal sends the user back to.
enum class ConditionField { None, Instrument, TriggerPrice, Stop, Float, Profit };

struct ConditionOrderCommit {
    bool saved = false;
    std::string refusal;                       // GBK, empty when saved or cancelled at a question
    bool failure = false;                      // the refusal is the program's failure, not the entry's
    ConditionField focus = ConditionField::None;
    int index = -1;                            // where the saved order stands in the list
};

// ask: a tick-multiple question (GBK) answered OK (true) or Cancel.
ConditionOrderCommit CommitConditionOrder(CTradeEngine& engine, const ConditionOrderForm& form,
                                          const ConditionOrder_Save_14* edited,
                                          const std::function<bool(const std::string&)>& ask);
