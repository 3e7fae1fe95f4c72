// What the status bar's index slots and news ticker share with tests.
#pragma once

#include <cstdint>
#include <string>

// The record of WM_USER_NEWS_HEADLINE, owned by the sender.
struct NewsHeadlineRecord {
    int32_t category;
    uint32_t stamp;  // low 20 bits yymmdd, high 12 bits hhmm
    int32_t id;
    char text[1];  // NUL-terminated, GBK; the sender allocates it longer
};

// An index slot's amount: "%.2f万亿", "%.2f亿", "%.2f万" or "%.0f" by the
// size of |amount| (GBK).
std::string FormatStatusAmount(double amount);

// What index slot 0-2 of the status bar shows of its instrument's quote.
// The slot's paint is drawn from it, and a quote that leaves it as it was
// painted needs no paint.
struct StatusSlotFace {
    const void* entry = nullptr;  // the slot's instrument; null: the slot is empty
    std::string name, price, change, amount;
    int direction = 0;            // the price against the reference: -1, 0, 1
    bool operator==(const StatusSlotFace&) const = default;
};
StatusSlotFace StatusSlotFaceOf(int slot);

// The slot a double-click at x of the index panel hits: 0, 1 or 2.
int StatusSlotAt(int x);

// The headline hit at x of the ticker, or -1; offset is the ticker's
// scroll, panelWidth its width.
template <class Items>
int TickerItemAt(const Items& items, int offset, int x, int panelWidth)
{
    int at = offset + x - panelWidth;
    int i = 0;
    for (const auto& item : items) {
        // The 30-pixel gap between two headlines belongs to neither.
        if (at < -15)
            return -1;
        if (item.width + 15 > at)
            return i;
        at -= item.width + 30;
        ++i;
    }
    return -1;
}
