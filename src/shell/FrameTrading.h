// The main frame's trading side: the trading engine, its libraries and the
// trading panel, one of each for the process.
#pragma once

#include "marketdata/MarketTypes.h"

#include <string>
#include <vector>

class CTradeEngine;
class TMFrame;
class TPanel;
class TTradePanel;
struct RealQuoteRecord;

// Made with the frame's form, in the place of the trading panel: the engine
// and the panel's Panel7 (hidden). The panel is freed before the frame, the
// engine after it.
TPanel* CreateFrameTradePanel(TMFrame* frame, int minimumHeight);
// The splitter above the docked panel: it shows the banner of a lost link.
class TSplitter;
TSplitter* NewTradeSplitter(TMFrame* frame);
void DeleteFrameTradePanel();
// Null before CreateFrameTradePanel and after DeleteFrameTradePanel.
CTradeEngine* FrameTradeEngine();
TTradePanel* FrameTradePanelOf();

// The trading library counts as bound when its initialise entry was found.
bool TradeLibraryBound();
void ClearConditionOrders();
// No automatic order fires from here on: the quotes still queued must not trade.
void DisarmAutoOrders();
// The logged-in investor's id, empty when there is none.
std::string GetInvestorId();
void TradeFinalize();
void FreeTradableContracts();
bool TradeLogOpen();
void WriteTradeLog(int eventId, const char* text);

// The frame's quote road: stops, condition orders and the linked trading client.
void CheckAutoOrdersOnQuote(STKPTR instrument, const RealQuoteRecord& quote, const NameTableEntry* entry);
// The local trading client's contract codes, copied under its lock.
std::vector<std::string> GetLinkInstrumentList();

// Mode 0: binds the logging and trading libraries and shows the login page.
void SetupTradePanel(TMFrame* frame, int mode);
// The page the trading panel shows (the login page while there is no panel).
int TradePanelPage();
// After the quote login (or an offline start): the trading rights of the
// login answer reach the panel and the engine, and the local trading-client
// link starts.
void StartTradingAfterQuoteLogin(TMFrame* frame);
