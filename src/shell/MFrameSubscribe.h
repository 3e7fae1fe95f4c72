// The subscription's pieces, apart from the frame so that tests reach them.
#pragma once

#include "foundation/EArray.h"
#include "marketdata/MarketTypes.h"

#include <functional>
#include <string>

class TMultiViewMain;

// Bit 0: the request/response link exists; bit 1: the real-time link.
int GetQuoteClientState();
// The candidates in the order of priority, cut to 256.
void GatherSubscription(TMultiViewMain* page, EArray<STKMS>& list);
// Reorders list as the new entries, then the kept ones, and returns how many
// are new; -1 when nothing changed against current (null: all are new).
int ArrangeSubscription(const EArray<STKMS>* current, EArray<STKMS>& list);
// Told of every list sent, with its count of new entries; for tests.
extern std::function<void(const EArray<STKMS>&, int)> SubscriptionObserver;
// A code of the local trading client in the markets of the contract map;
// a five-character code is tried again with '1' as its third character
// (SR601 is SR1601). The first hit wins.
bool MapLinkCode(const std::string& code, STKPTR& found);
