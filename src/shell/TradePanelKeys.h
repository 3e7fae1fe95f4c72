// The trading panel's keyboard conventions, as the frame's key routing
// applies them: F-key pages, the order-entry layouts' keys, the fast
// layout, the login page and the quick-deal panel.
#pragma once

#include "platform/WinTypes.h"

#include <cstdint>

class FrameTradePanel;

// Steps 1-3 of the key routing for a key-down of vk. True when the key was
// consumed.
bool RouteTradePanelKey(FrameTradePanel& panel, WPARAM vk, bool repeated = false);

// What the supervision does after the trading panel's idle time.
enum : int { kIdleNothing = 0, kIdleLock = 1, kIdleFocusOrderEntry = 2 };
int TradingIdleAction(FrameTradePanel& panel, uint32_t idleMs, int lockMinutes, int focusSeconds, bool frameActive);
