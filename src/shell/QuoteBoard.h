// What the quote board shares with tests and the block dialog it waits for.
#pragma once

#include "marketdata/MarketTypes.h"

#include <functional>
#include <string>

class TMFrame;

// What the frame keeps of its quote board.
struct QuoteBoardState {
    int blockId = -1;    // the block shown, -1 for none
    int rows = 1;        // rows laid out; the grid keeps at least one
    int cardPaints = 0;  // single cards repainted for quotes, for tests
};

// The board as the quote road and the subscription see it.
bool QuoteBoardVisible();
void RefreshQuoteBoardCell(STKPTR instrument);
// The instruments the board shows, at most columns x rows.
void ForEachQuoteBoardMember(const std::function<void(STKPTR)>& add);

// A card's price text split into a head and a tail of the last digits:
// the last 3 characters with one decimal, else the last 2; a text of at
// most 2 characters is all tail.
void SplitBoardPrice(const std::string& text, int decimals, std::string& head, std::string& tail);

// The price format of an instrument's decimals, clamped to 0-8 ("%.2f",
// "L:%.2f" with a prefix).
std::string BoardPriceFormat(int decimals, const char* prefix = "");

// The block dialog in its choosing mode, captioned "选择报价排板块", modal
// with the keys held: the chosen block's id, or -1.
int ChooseQuoteBoardBlock(TMFrame* frame);

// The quote road stops reaching the board of a frame being destroyed.
void ForgetQuoteBoard(TMFrame* frame);
