/*
 * Decides what a key-down does in the trading panel, mostly by moving the focus between named
 * controls or by running a named handler. RouteTradePanelKey first leaves typed characters to an
 * edit box, then offers the key to the panel's order entry, then to the F-key pages, and last to
 * the handler that fits the page, the lock and the order layout. Those handlers keep no state
 * between keys: they ask the panel which control has the focus and look it up in a fixed table or
 * ring. True means the key was consumed; false leaves it to the caller.
 */
#include "shell/TradePanelKeys.h"

#include "platform/Win.h"
#include "tradingui/FrameTradePanel.h"

#include <cstring>
#include <string>

namespace {

bool Is(const std::string& focus, const char* name) { return focus == name; }

// "A|B": A when it is enabled, else B.
void FocusFirstEnabled(FrameTradePanel& p, const char* target)
{
    // Only the first name is tested for being enabled. The second is the last resort and is
    // focused unchecked, as is a target without a bar.
    const char* bar = std::strchr(target, '|');
    if (!bar) {
        p.FocusControl(target);
        return;
    }
    const std::string first(target, bar);
    p.FocusControl(p.Enabled(first.c_str()) ? first.c_str() : bar + 1);
}

// Takes the main row and the numeric keypad alike, so '7' and VK_NUMPAD7 both give 7. Other keys
// give -1, which keeps 0 free to mean the digit zero.
int DigitOf(WPARAM vk)
{
    if (vk >= '0' && vk <= '9')
        return static_cast<int>(vk - '0');
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
        return static_cast<int>(vk - VK_NUMPAD0);
    return -1;
}

// ---- F-key pages --------------------------------------------------------------
bool FunctionKeyPage(FrameTradePanel& p, WPARAM vk)
{
    if (vk < VK_F1 || vk > VK_F9)
        return false;
    const int n = static_cast<int>(vk - VK_F1) + 1;
    // F1 to F6 select nodes 0 to 5, F8 node 6 and F9 node 7. F7 maps to the node that is already
    // selected, so it changes nothing but is still consumed.
    const int node = n <= 6 ? n - 1 : n == 7 ? p.SelectedNode() : n == 8 ? 6 : 7;
    if (node != p.SelectedNode())
        p.SelectNode(node);
    return true;
}

// ---- layouts 0 and 1 ----------------------------------------------------------
struct FocusMove {
    // Compared with the focused control's name, or, with inside set, with the control that
    // contains the focus.
    const char* focus;
    const char* up;        // null: consumed, focus stays
    const char* down;      // Down, and Enter unless downOnly
    // Set on the button rows, where Enter must reach the button instead of walking on.
    bool downOnly;
    // For left and right, too, null means that the key is consumed and the focus stays. LayoutKey
    // reads these two for the order buttons only.
    const char* left;
    const char* right;
    bool inside = false;  // focus is inside the control (a combo box's edit)
};

// Serves both layouts that LayoutKey handles. For example, Down or Enter in XPEdit1 goes to
// XPEdit2, or to ComboBox5 when XPEdit2 is disabled; on XPButton33, Right goes to XPButton34 and
// Down to XPButton32, while Enter is not taken. A new control needs a row here before Up, Down or
// Enter can leave it.
const FocusMove kLayoutMoves[] = {
    {"ComboBox1", nullptr, "XPEdit1", false, nullptr, nullptr, true},
    {"XPEdit1", "ComboBox1", "XPEdit2|ComboBox5", false, nullptr, nullptr},
    {"ComboBox5", "XPEdit1", "XPEdit2|XPButton39", false, nullptr, nullptr},
    {"XPEdit2", "XPEdit1", "XPButton39", false, nullptr, nullptr},
    {"XPEdit6", "ComboBox1", "ComboBox1", false, nullptr, nullptr},
    {"XPButton33", "XPEdit2|ComboBox5", "XPButton32", true, nullptr, "XPButton34"},
    {"XPButton34", "XPEdit2|ComboBox5", "XPButton2", true, "XPButton33", "XPButton37"},
    {"XPButton37", "XPEdit2|ComboBox5", "XPButton35", true, "XPButton34", nullptr},
    {"XPButton32", "XPButton33", "XPButton38", true, nullptr, "XPButton2"},
    {"XPButton2", "XPButton34", "XPButton39", true, "XPButton32", "XPButton35"},
    {"XPButton35", "XPButton37", "XPButton39", true, "XPButton2", nullptr},
    {"XPButton38", "XPButton32", nullptr, true, nullptr, "XPButton39"},
    {"XPButton39", "XPButton2", nullptr, true, "XPButton38", nullptr},
    {"ComboBox1001", nullptr, "ComboBox1002", false, nullptr, nullptr, true},
    {"ComboBox1002", "ComboBox1001", "XPEdit1001", false, nullptr, nullptr},
    {"XPEdit1001", "ComboBox1002", "ComboBox1005", false, nullptr, nullptr},
    {"ComboBox1005", "XPEdit1001", "XPEdit1002|XPButton1032", false, nullptr, nullptr},
    {"XPEdit1002", "ComboBox1005", "XPButton1032", false, nullptr, nullptr},
    {"XPButton1032", "XPEdit1002|ComboBox1005", "XPButton1033", true, nullptr, nullptr},
    {"XPButton1033", "XPButton1032", nullptr, true, nullptr, nullptr},
};

// Null when the focus has no row: LayoutKey then still consumes Up and Down but passes Enter on.
const FocusMove* FindMove(FrameTradePanel& p, const std::string& focus)
{
    for (const FocusMove& m : kLayoutMoves)
        if (m.inside ? p.FocusInside(m.focus) : Is(focus, m.focus))
            return &m;
    return nullptr;
}

bool IsOrderButton(const std::string& f)
{
    // The buttons that Left and Right walk between. A name missing here ignores the left and right
    // targets of its row in kLayoutMoves.
    static const char* const buttons[] = {"XPButton32", "XPButton2", "XPButton35", "XPButton33",
                                          "XPButton34", "XPButton37", "XPButton38", "XPButton39"};
    for (const char* b : buttons)
        if (f == b)
            return true;
    return false;
}

// Picks item index of the combo box and runs its change handler.
void Pick(FrameTradePanel& p, const char* combo, int index, const char* handler)
{
    // Choosing the item already shown must not run the change handler again; the key counts as
    // consumed all the same, since the callers return true.
    if (p.SelectedItem(combo) == index)
        return;
    p.SelectItem(combo, index);
    p.Run(handler, combo);
}

// Handles a digit in three stages: zero cancels all orders, then the focused combo box or button
// gets its own meaning of 1 to 3, and only then do digits act as order buttons. The order matters,
// because 1 in ComboBox5 must pick its first item and not reach the button stage.
bool LayoutDigit(FrameTradePanel& p, const std::string& f, int digit, bool keyboard)
{
    // Digits stand for buttons only in the layout that has keyboard ordering, and only with the
    // focus inside this panel.
    const bool buttons = keyboard && p.FocusInside("OwnerDrawPanel1");
    // Indexed by the digit, so entry 0 is a filler: 4 runs the click handler with XPButton33 as
    // its sender.
    static const char* const byTag[7] = {nullptr,      "XPButton32", "XPButton2", "XPButton35",
                                         "XPButton33", "XPButton34", "XPButton37"};
    if (digit == 0 && buttons) {
        p.Run("OnOrderCancelAllClick", nullptr);
        return true;
    }
    if (digit == 1) {
        if (Is(f, "ComboBox5")) return Pick(p, "ComboBox5", 0, "ComboBox5Change"), true;
        if (Is(f, "ComboBox1005")) return Pick(p, "ComboBox1005", 0, "ComboBox1005Change"), true;
        if (Is(f, "ComboBox1002")) return Pick(p, "ComboBox1002", 0, "UpdateOffsetChoice"), true;
        if (Is(f, "XPButton1033")) return p.FocusControl("XPButton1032"), true;
    }
    if (digit == 2 && Is(f, "ComboBox1002"))
        return Pick(p, "ComboBox1002", 1, "UpdateOffsetChoice"), true;
    if (digit == 3) {
        // These two boxes have no item for 3. The key is swallowed so that it cannot fall through
        // to the order button below.
        if (Is(f, "ComboBox5") || Is(f, "ComboBox1005")) return true;
        if (Is(f, "ComboBox1002")) return Pick(p, "ComboBox1002", 2, "UpdateOffsetChoice"), true;
        if (Is(f, "XPButton1032")) return p.FocusControl("XPButton1033"), true;
    }
    if (digit >= 1 && digit <= 6 && buttons)
        return p.Run("XPButton32Click", byTag[digit]), true;
    if (digit == 8 && buttons)
        return p.Run("XPButton128Click", "XPButton58"), true;
    return false;
}

// keyboard is true for layout 1 and turns on the plus, point and digit keys that act on the order
// buttons. Digits and the point come here only when no edit box has claimed them in
// RouteTradePanelKey.
bool LayoutKey(FrameTradePanel& p, WPARAM vk, bool keyboard)
{
    const std::string f = p.FocusName();
    if (const int digit = DigitOf(vk); digit >= 0)
        return LayoutDigit(p, f, digit, keyboard);
    if (vk == VK_ADD || vk == VK_OEM_PLUS) {
        if (!keyboard)
            return false;
        // Plus toggles between the two ends of the form: from the order button panel back to
        // ComboBox1, from elsewhere to XPButton39.
        p.FocusControl(p.FocusInside("OwnerDrawPanel1") ? "ComboBox1" : "XPButton39");
        return true;
    }
    if (vk == VK_DECIMAL || vk == VK_OEM_PERIOD) {
        if (!keyboard || !p.FocusInside("OwnerDrawPanel1"))
            return false;
        p.Run("XPButton39Click", "XPButton39");
        return true;
    }
    const FocusMove* move = FindMove(p, f);
    if (vk == VK_LEFT || vk == VK_RIGHT) {
        // In the edit boxes Left and Right change the value instead of moving the caret: Left
        // steps by -1, Right by 1.
        const int direction = vk == VK_LEFT ? -1 : 1;
        if (Is(f, "XPEdit1") || Is(f, "XPEdit1001"))
            p.StepSpin(f.c_str(), Is(f, "XPEdit1") ? "UpDown1" : "UpDown1001", direction);
        else if (Is(f, "XPEdit2") || Is(f, "XPEdit1002"))
            p.Run(Is(f, "XPEdit2") ? "XPUpDown3ChangingEx" : "XPUpDown1003ChangingEx", f.c_str(), direction);
        else if (p.FocusInside("ComboBox1"))
            return false;  // the combo box's own caret
        else if (move && IsOrderButton(f)) {
            if (const char* to = vk == VK_LEFT ? move->left : move->right)
                p.FocusControl(to);
        }
        // Also reached when nothing moved, so that Left and Right do not leak out of the order
        // form.
        return true;
    }
    if (vk == VK_UP || vk == VK_DOWN || vk == VK_RETURN) {
        if (!move) {
            // Without a row, the arrows are consumed in place, while Enter is left to the focused
            // control.
            return vk != VK_RETURN;
        }
        if (vk == VK_RETURN && move->downOnly)
            return false;  // a focused button is pressed by its own handling
        // Enter takes the same way as Down here, since only Up is singled out.
        if (const char* to = vk == VK_UP ? move->up : move->down)
            FocusFirstEnabled(p, to);
        return true;
    }
    return false;
}

// ---- fast layout ----------------------------------------------------------------
bool FastLayoutKey(FrameTradePanel& p, WPARAM vk)
{
    // With this box checked the layout takes keys even when the focus is outside PanelF22;
    // otherwise it ignores them there.
    const bool shield = p.Checked("XPCheckBoxF4");
    if (!shield && !p.FocusInside("PanelF22"))
        return false;
    static const char* const walk[] = {"XPComboBoxF1", "XPComboBoxF9", "XPComboBoxF10", "XPPriceEditF7",
                                       "XPEditF19", "XPButtonF53"};
    const std::string f = p.FocusName();
    int at = -1;
    // The first entry is a combo box whose focus may sit in a child, so it is tested by
    // containment and the others by name. at stays -1 when the focus is not on the walk.
    for (int i = 0; i < 6; ++i)
        if (i == 0 ? p.FocusInside(walk[0]) : Is(f, walk[i]))
            at = i;
    // Stops before the last entry: on XPButtonF53 (at 5) Right is handled below, and Enter is left
    // to the button.
    if ((vk == VK_RIGHT || vk == VK_RETURN) && at >= 0 && at < 5)
        return p.FocusControl(walk[at + 1]), true;
    if (vk == VK_RIGHT && Is(f, "XPButtonF53"))
        return p.FocusControl("XPButtonF54"), true;
    // XPButtonF53 is the target only while PanelF24 is visible; otherwise XPButtonF55 takes its
    // place.
    if (vk == VK_LEFT && Is(f, "XPButtonF54"))
        return p.FocusControl(p.ControlVisible("PanelF24") ? "XPButtonF53" : "XPButtonF55"), true;
    if (vk == VK_LEFT && at > 0)
        return p.FocusControl(walk[at - 1]), true;
    if ((vk == VK_UP || vk == VK_DOWN) && Is(f, "XPEditF19"))
        return p.StepSpin("XPEditF19", "XPUpDownF13", vk == VK_UP ? 1 : -1), true;
    if ((vk == VK_UP || vk == VK_DOWN) && Is(f, "XPPriceEditF7"))
        return p.Run("XPUpDownF12ChangingEx", "XPPriceEditF7", vk == VK_UP ? 1 : -1), true;
    // The quote hotkeys are shielded while the focus is outside the panel.
    const bool passes = vk == 0 || vk == VK_ESCAPE || vk == VK_RETURN || vk == VK_LEFT ||
                        vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN || vk == VK_PRIOR || vk == VK_NEXT;
    // With the box checked, a letter pressed outside Panel7 ends here as consumed, while Escape,
    // Enter, the arrows, the page keys and code 0 go on. Without it nothing is held back.
    return shield && !passes && !p.FocusInside("Panel7");
}

// ---- login page -------------------------------------------------------------------
bool LoginPageKey(FrameTradePanel& p, WPARAM vk)
{
    const std::string f = p.FocusName();
    if (vk == VK_UP) {
        if (Is(f, "XPEditSK1")) p.FocusControl("XPEdit5");
        else if (Is(f, "XPEdit5")) p.FocusControl("XPComboBox1");
        // Consumed on the whole page, even at the top field where there is nowhere to go.
        return true;
    }
    if (vk == VK_DOWN || vk == VK_RETURN) {
        // Read before the focus moves: asked afterwards, the panel would answer for the new field
        // and the return below would be wrong.
        const bool account = p.FocusInside("XPComboBox1");
        if (account) p.FocusControl("XPEdit5");
        else if (Is(f, "XPEdit5")) p.FocusControl("XPEditSK1");
        // Enter is consumed only when it moved on from one of the first two fields. In XPEditSK1
        // it is returned unconsumed.
        return vk == VK_DOWN || account || Is(f, "XPEdit5");
    }
    return false;
}

// ---- quick deal -------------------------------------------------------------------
bool QuickDealKey(FrameTradePanel& p, WPARAM vk, int layout)
{
    const std::string f = p.FocusName();
    // The ring of the left key, from the last button to the combo box.
    static const char* const ring[] = {"XPButton46", "XPButton44", "XPButton43", "XPButton47",
                                       "XPButton45", "XPButton42", "XPPriceEdit2", "XPEdit12", "XPComboBox8"};
    int at = -1;
    // Positions 0 to 5 are buttons, 6 is the price box, 7 is XPEdit12 and 8 is the combo box; -1
    // means the focus is on none of them. The tests below rely on these numbers, so reordering the
    // ring means changing them.
    for (int i = 0; i < 9; ++i)
        if (i == 8 ? p.FocusInside(ring[8]) : Is(f, ring[i]))
            at = i;
    const bool onButton = at >= 0 && at <= 5;
    if (const int digit = DigitOf(vk); digit >= 1 && digit <= 6) {
        // Digits run against the ring: 1 is XPButton42 at position 5, and 6 is XPButton46 at
        // position 0. Here a digit only moves the focus and presses nothing.
        static const char* const byDigit[7] = {nullptr,      "XPButton42", "XPButton45", "XPButton47",
                                               "XPButton43", "XPButton44", "XPButton46"};
        if (!onButton)
            return false;
        p.FocusControl(byDigit[digit]);
        return true;
    }
    auto focusPrice = [&] { FocusFirstEnabled(p, "XPPriceEdit2|XPButton42"); };
    if (vk == VK_LEFT) {
        // Stepping from the first button skips the price box when it is disabled; the plain ring
        // step would focus it regardless.
        if (at == 5)
            FocusFirstEnabled(p, "XPPriceEdit2|XPEdit12");
        else if (at >= 0 && at < 8)
            p.FocusControl(ring[at + 1]);
        return true;
    }
    if (vk == VK_RIGHT || vk == VK_RETURN) {
        if (at == 8) p.FocusControl("XPEdit12");
        else if (at == 7) focusPrice();
        else if (at == 6) p.FocusControl("XPButton42");
        else if (vk == VK_RIGHT && at > 0 && at <= 5) p.FocusControl(ring[at - 1]);
        // Enter on a button (at 0 to 5) is returned unconsumed, so that it can press the button.
        // Right is consumed everywhere, also at position 0, where it has no target.
        return vk == VK_RIGHT || at >= 6;
    }
    if (vk == VK_UP || vk == VK_DOWN) {
        const int direction = vk == VK_UP ? 1 : -1;
        if (Is(f, "XPEdit12")) {
            // The quick-deal box mirrors the box of the active layout: that one is stepped, then
            // its text is copied back. Both therefore show the same value after the key.
            const char* edit = layout == 0 ? "XPEdit1001" : "XPEdit1";
            p.StepSpin(edit, layout == 0 ? "UpDown1001" : "UpDown1", direction);
            p.SetText("XPEdit12", p.Text(edit));
            return true;
        }
        if (Is(f, "XPPriceEdit2")) {
            // The handler is started for XPPriceEdit2, but the result is read from the layout's
            // own price box and copied over.
            p.Run(layout == 0 ? "XPUpDown1003ChangingEx" : "XPUpDown3ChangingEx", "XPPriceEdit2", direction);
            p.SetText("XPPriceEdit2", p.Text(layout == 0 ? "XPEdit1002" : "XPEdit2"));
            return true;
        }
        // In the combo box the arrows are consumed without effect; on the buttons they are passed
        // on.
        return at == 8;
    }
    return false;
}

}  // namespace

bool FocusIsEditBox(HWND focus)
{
    // A box the user cannot see or type into takes no keys, whatever focus it kept.
    if (!focus || !IsWindowVisible(focus) || !IsWindowEnabled(focus))
        return false;
    // An edit control answers with at least 1 even when it is empty, while a window that does not
    // know the message normally answers 0.
    if (SendMessage(focus, EM_GETLINECOUNT, 0, 0) >= 1)
        return true;
    char name[32] = {};
    GetClassName(focus, name, sizeof name);
    // The search is case-sensitive and accepts the word anywhere in the class name, so derived
    // names such as TEdit match as well. If the name cannot be read, the zeroed buffer matches
    // nothing.
    return std::strstr(name, "Edit") != nullptr || std::strstr(name, "EDIT") != nullptr;
}

bool TypesCharacter(WPARAM vk)
{
    // Virtual-key codes of digits and letters equal their ASCII codes, so plain ranges do.
    return (vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z') || (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) ||
           vk == VK_MULTIPLY || vk == VK_SUBTRACT || vk == VK_DECIMAL || vk == VK_DIVIDE || vk == VK_SPACE ||
           vk == VK_OEM_MINUS || vk == VK_OEM_PERIOD || vk == VK_OEM_COMMA;
}

bool RouteTradePanelKey(FrameTradePanel& p, WPARAM vk, bool repeated, HWND keyWindow)
{
    // Must stay first: OrderEntryKey and the layout digits below can act on orders, and a number
    // typed into a box would otherwise reach them.
    if (TypesCharacter(vk) && (FocusIsEditBox(GetFocus()) || FocusIsEditBox(keyWindow)))
        return false;
    const bool locked = p.Locked();
    const bool tradingPage = p.PageTag() >= 12;
    // Order entry goes ahead of the F-keys and the layouts. It also works off the trading pages
    // while the quick-deal panel has the focus, but not while locked.
    if (!locked && (tradingPage || p.FocusInside("PanelQuickDeal")) && p.OrderEntryKey(vk, repeated))
        return true;
    if (!locked && tradingPage && p.FocusInside("Panel7") && FunctionKeyPage(p, vk))
        return true;
    if (!locked && tradingPage) {
        const int layout = p.OrderLayout();
        if ((layout == 1 && p.FocusInside("Panel12")) || (layout == 0 && p.FocusInside("Panel1012")))
            return LayoutKey(p, vk, layout == 1);
        if (layout == 2)
            return FastLayoutKey(p, vk);
        // An unlocked trading page ends here, so the login and quick-deal handlers below see only
        // a locked panel or a page tag under 12.
        return false;
    }
    if (p.FocusInside("Panel11"))
        return LoginPageKey(p, vk);
    const int layout = p.OrderLayout();
    if (!locked && (layout == 0 || layout == 1) && p.FocusInside("PanelQuickDeal"))
        return QuickDealKey(p, vk, layout);
    return false;
}
