#include "tradingui/panel/PanelSettings.h"

#include "platform/Ini.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr long kSplitLow = 293023, kSplitHigh = 706977, kSplitWidthHigh = 465000;

int ReadInt(const char* section, const char* key, int def, const std::string& file)
{
    return static_cast<int>(GetPrivateProfileInt(section, key, def, file.c_str()));
}

// The investor's key with the template's value (or def) as its default.
int TemplateFirst(const char* section, const char* key, int def, const std::string& investor,
                  const std::string& templ)
{
    return ReadInt(section, key, ReadInt(section, key, def, templ), investor);
}

long ReadRatio(const char* key, const std::string& file)
{
    const std::string text = GetPrivateProfileString("UI", key, "500000", file);
    return std::atol(text.substr(0, 255).c_str());
}

} // namespace

int ClampSplitPercent(long value)
{
    return static_cast<int>(value < kSplitLow ? kSplitLow : value > kSplitHigh ? kSplitHigh : value);
}

int ClampSplitPercentWidth(long value)
{
    return static_cast<int>(value < kSplitLow ? kSplitLow : value > kSplitWidthHigh ? kSplitWidthHigh : value);
}

PanelSettings LoadPanelSettings(const std::string& investorFile, int uiMode, const std::string& templateFile)
{
    PanelSettings s;
    auto script = [&](const char* key, int def) { return ReadInt("Script", key, def, investorFile); };
    s.HideTradePanel = TemplateFirst("UI", "HideTradePanel", 0, investorFile, templateFile) != 0;
    s.SplitPercent = ClampSplitPercent(ReadRatio("PPercent", investorFile));
    s.SplitPercentWidth = ClampSplitPercentWidth(ReadRatio("PPercentWidth", investorFile));
    s.Left = ReadInt("UI", "Left", 0, investorFile) != 0;
    s.LayOut1 = ReadInt("UI", "LayOut1", 0, investorFile);
    s.LayOut2 = ReadInt("UI", "LayOut2", 1, investorFile);
    s.FloatUI = TemplateFirst("Script", "FloatUI", 0, investorFile, templateFile) != 0;
    s.FloatUIAutoHide = TemplateFirst("Script", "FloatUIAutoHide", 1, investorFile, templateFile) != 0;
    s.QuickDeal = TemplateFirst("Script", "QuickDeal", 1, investorFile, templateFile) != 0;
    s.Alpha = script("Alpha", 0);
    s.ClickOrderToClose = script("ClickOrderToClose", 1) != 0;
    s.FastClosePosition = script("FastClosePosition", 0) != 0;
    s.ResetUI = script("ResetUI", 1) != 0;
    s.UseLastClose = script("UseLastClose", 0) != 0;
    s.FocusInputOrder = script("FocusInputOrder", 3);
    s.ManualOffset = script("ManualOffset", 0);
    s.RefreshPrice = script("RefreshPrice", 0) != 0;
    s.AutoLockSystem = script("AutoLockSystem", 0);
    s.AutoCancleOrder = script("AutoCancleOrder", 0) != 0;
    s.OrderColor = script("OrderColor", 0);
    if (uiMode != 2)
        s.OrderTag = ReadInt("UI", "OrderTag", 10, investorFile);
    return s;
}

int TradeUIModeFromSimpleUI(int stored)
{
    switch (stored) {
    case 0: return 1;
    case 2: return 2;
    default: return 0;
    }
}

const char* SimpleUIOfMode(int mode)
{
    switch (mode) {
    case 1: return "0";
    case 2: return "2";
    case 3: return "3";
    default: return "1";
    }
}

bool TemplateFlag(const char* key, bool def, const std::string& templateFile)
{
    return ReadInt("UI", key, def ? 1 : 0, templateFile) != 0;
}

int TemplateInt(const char* key, int def, const std::string& templateFile)
{
    return ReadInt("UI", key, def, templateFile);
}

unsigned OrderPanelColor(int orderColor)
{
    // COLORREF order: 0x00BBGGRR.
    if (orderColor == 0)
        return 0xFFFFFF;
    if (orderColor == 1)
        return (238u << 16) | (214u << 8) | 205u;
    return (194u << 16) | (193u << 8) | 195u;
}

bool ParseFloatPos(const std::string& text, PanelPlace& place)
{
    PanelPlace p;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%d,%d,%d,%d%c", &p.x, &p.y, &p.w, &p.h, &tail) != 4)
        return false;
    place = p;
    return true;
}

std::string FormatFloatPos(const PanelPlace& p)
{
    char text[64];
    std::snprintf(text, sizeof text, "%i,%i,%i,%i", p.x, p.y, p.w, p.h);
    return text;
}

PanelPlace FloatingPlace(const PanelPlace& s, int frameW, int frameH, int splitterMin)
{
    const bool usable = s.w > 160 && s.h > 160 && s.x + s.w >= 30 && s.y + s.h >= 100 && s.x + 30 < frameW &&
                        s.y + 30 < frameH - 20;
    if (usable)
        return s;
    PanelPlace p;
    p.w = 800;
    p.h = splitterMin + 51;
    p.x = (frameW - 800) / 2;
    p.y = (frameH - p.h) / 2;
    return p;
}
