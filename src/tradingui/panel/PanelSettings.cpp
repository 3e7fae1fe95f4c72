/*
 * Translates between the values kept in the settings files and those the panel works with, and
 * picks the place of the floating panel. Nothing is cached here: TemplateFlag and TemplateInt go
 * to the file on each call.
 */
#include "tradingui/panel/PanelSettings.h"

#include "platform/Ini.h"

#include <cstdio>
#include <cstdlib>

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
    return ReadConsignInt("UI", key, def ? 1 : 0, templateFile) != 0;
}

int TemplateInt(const char* key, int def, const std::string& templateFile)
{
    return ReadConsignInt("UI", key, def, templateFile);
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
    // tail catches anything after the fourth number: "1,2,3,4x" makes five conversions and is
    // refused. place is written only on success.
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
    // At least 30 pixels have to remain inside the frame at the left: x = -700 with w = 720 ends
    // at 20 and is refused. The other limits do the same for the remaining sides.
    const bool usable = s.w > 160 && s.h > 160 && s.x + s.w >= 30 && s.y + s.h >= 100 && s.x + 30 < frameW &&
                        s.y + 30 < frameH - 20;
    if (usable)
        return s;
    PanelPlace p;
    p.w = 800;
    // With splitterMin = 200 in a frame of 1000 by 700 this gives a height of 251 at x = 100, y =
    // 224.
    p.h = splitterMin + 51;
    p.x = (frameW - 800) / 2;
    p.y = (frameH - p.h) / 2;
    return p;
}
