// The trading panel's keyboard conventions, as the frame's key routing
// applies them: F-key pages, the order-entry layouts' keys, the fast
// layout, the login page and the quick-deal panel.
#pragma once

#include "platform/WinTypes.h"

#include <cstdint>

class FrameTradePanel;

// Steps 1-3 of the key routing for a key-down of vk. True when the key was
// consumed. A key that types a character into the focused edit box is the
// box's: it never presses an order button or sends an order. keyWindow is
// the window the key arrived at, which counts as well as the focus.
bool RouteTradePanelKey(FrameTradePanel& panel, WPARAM vk, bool repeated = false, HWND keyWindow = nullptr);

// The focused window is an edit box that is shown and enabled (it answers
// EM_GETLINECOUNT or is of an edit class): typed keys are its own.
bool FocusIsEditBox(HWND focus);
// vk types a character into an edit box: a digit, a letter, the point, minus
// or space (plus stays a key of the order layouts: it walks their fields).
bool TypesCharacter(WPARAM vk);

// What the supervision does after the trading panel's idle time.
enum : int { kIdleNothing = 0, kIdleLock = 1, kIdleFocusOrderEntry = 2 };
// typing: an edit box has the focus, and the order area does not take it.
int TradingIdleAction(FrameTradePanel& panel, uint32_t idleMs, int lockMinutes, int focusSeconds, bool frameActive,
                      bool typing = false);
