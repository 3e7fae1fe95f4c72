// The trading panel's keys of the three Consign.ini files read at the moment
// they are needed: the template "..\cfg\Consign.ini", the investor's file and
// the user's file. The investor's keys are the one TradeSettings record.
#pragma once

#include "trading/records/TradeSettings.h"

#include <string>

constexpr const char* kConsignTemplate = "..\\cfg\\Consign.ini";

// The order-entry mode kept in the template's [Script] SimpleUI: "1" the
// standard mode, "0" the keyboard, "2" the fast, "3" the arbitrage one, which
// reads back as the standard mode.
int TradeUIModeFromSimpleUI(int stored);
const char* SimpleUIOfMode(int mode);

// Template [UI] switches, read at every use.
bool TemplateFlag(const char* key, bool def, const std::string& templateFile = kConsignTemplate);
int TemplateInt(const char* key, int def, const std::string& templateFile = kConsignTemplate);

// The colour of the fast order panel by OrderColor.
unsigned OrderPanelColor(int orderColor);

// The investor's [UI] FloatPos "%i,%i,%i,%i"; false when it is not four numbers.
struct PanelPlace {
    int x = 0, y = 0, w = 0, h = 0;
};
bool ParseFloatPos(const std::string& text, PanelPlace& place);
std::string FormatFloatPos(const PanelPlace& place);
// Where the floating panel goes in a main window of frameW x frameH: the
// stored place when it is big enough and reachable, else 800 wide, centred.
PanelPlace FloatingPlace(const PanelPlace& stored, int frameW, int frameH, int splitterMin);
