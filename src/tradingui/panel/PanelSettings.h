// The trading panel's own keys of the three Consign.ini files: the template
// "..\cfg\Consign.ini", the investor's file and the user's file. Read at the
// moment they are needed, never cached across logins.
#pragma once

#include <string>

constexpr const char* kConsignTemplate = "..\\cfg\\Consign.ini";

// The investor's [Script] and [UI] keys the panel lays itself out with.
struct PanelSettings {
    bool FloatUI = false, FloatUIAutoHide = true, QuickDeal = true;
    int Alpha = 0;
    bool ClickOrderToClose = true, FastClosePosition = false, ResetUI = true, UseLastClose = false;
    bool AutoCancleOrder = false, RefreshPrice = false;
    int FocusInputOrder = 3, ManualOffset = 0, AutoLockSystem = 0, OrderColor = 0;
    bool HideTradePanel = false;
    int SplitPercent = 500000, SplitPercentWidth = 500000;
    bool Left = false;
    int LayOut1 = 0, LayOut2 = 1;
    int OrderTag = 10;
};

// The stacked ratio kept in 293023..706977, the side-by-side one in 293023..465000.
int ClampSplitPercent(long value);
int ClampSplitPercentWidth(long value);

// Template-first keys take the template's value as their default; the order
// tag is left at 10 in the fast mode (2).
PanelSettings LoadPanelSettings(const std::string& investorFile, int uiMode,
                                const std::string& templateFile = kConsignTemplate);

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
