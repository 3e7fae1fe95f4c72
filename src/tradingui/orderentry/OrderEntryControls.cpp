/*
 * Wraps the event handlers of entry fields so that pop-ups close and price keywords give way to
 * typing, and adds small builders and text checks beside that. CloseWithFocus chains onto the
 * handlers the edit has when it is called, so a handler assigned to the edit afterwards replaces
 * the closing. No state is kept here; ReplaceShortcutName reads the shared ShortcutContracts.
 */
#include "tradingui/orderentry/OrderEntryControls.h"

#include "controls/FormLayout.h"
#include "platform/Gdi.h"
#include "platform/Text.h"
#include "trading/records/TradeLists.h"
#include "tradingui/orderentry/OrderEntryRules.h"

#include <cctype>
#include <cstring>

namespace {

// strnlen bounds the read, since a code may fill its array without a terminating zero. An empty
// code matches nothing, not even an empty text.
bool SameCode(const std::string& text, const char* code, size_t size)
{
    const size_t n = strnlen(code, size);
    if (n != text.size() || n == 0)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(code[i])))
            return false;
    return true;
}

bool FocusIn(TWinControl* container)
{
    if (!container || !container->HandleAllocated())
        return false;
    // Climbs the parents from the focused window, so focus on a child of the container counts as
    // inside.
    for (HWND w = GetFocus(); w; w = GetParent(w))
        if (w == container->Handle())
            return true;
    return false;
}

} // namespace

void CloseWithFocus(TWinControl* edit, TWinControl* popup)
{
    auto closeUnlessInside = [edit, popup](TObject*) {
        if (popup->Visible() && !FocusIn(edit) && !FocusIn(popup))
            popup->Hide();
    };
    TNotifyEvent previous = edit->OnExit;
    edit->OnExit = [previous, closeUnlessInside](TObject* sender) {
        if (previous)
            previous(sender);
        closeUnlessInside(sender);
    };
    // Esc in the edit closes its pop-up before anything else sees the key.
    TKeyEvent previousKey = edit->OnKeyDown;
    edit->OnKeyDown = [previousKey, popup](TObject* sender, WORD& key, TShiftState shift) {
        if (key == VK_ESCAPE && popup->Visible()) {
            popup->Hide();
            key = 0;
            return;
        }
        if (previousKey)
            previousKey(sender, key, shift);
    };
    // The pop-up and its direct children lose any exit handler they had, and children added later
    // get none, so the pop-up has to be filled first.
    popup->OnExit = closeUnlessInside;
    for (int i = 0; i < popup->ControlCount(); ++i)
        if (auto* child = dynamic_cast<TWinControl*>(popup->Controls(i)))
            child->OnExit = closeUnlessInside;
}

bool HideShownPopups(std::initializer_list<TWinControl*> popups)
{
    bool shown = false;
    for (TWinControl* p : popups)
        if (p && p->Visible()) {
            p->Hide();
            shown = true;
        }
    return shown;
}

void TypingReplacesKeyword(TEdit* priceField)
{
    // A keyword, or what is left of one after a key took a character of it,
    // is no price to type into: the first character of a number replaces it,
    // in one change, so that nothing puts the keyword back in between.
    priceField->OnKeyPress = [priceField](TObject*, char& key) {
        const std::string text = priceField->Text();
        // This runs before the character goes in, so the selection makes that character overwrite
        // the whole text.
        if (((key >= '0' && key <= '9') || key == '.' || key == '-') && !text.empty() && !PriceBeingTyped(text))
            priceField->SelectAll();
    };
}

void ShowContractPlaceholder(TComboBox* combo)
{
    combo->SetPlaceholder(u8" 请选择商品"_gbk, RGB(128, 128, 128));
}

TXPComboBox* ListCombo(TWinControl* parent, int x, int y, int w, std::initializer_list<const char8_t*> items)
{
    auto* combo = Make<TXPComboBox>(parent, x, y, w, 22);
    combo->SetStyle(csDropDownList);
    for (const char8_t* item : items)
        combo->Items()->Add(GbkLiteral(item));
    combo->SetItemIndex(0);
    return combo;
}

// One pass in list order: with entries a to b, then b to c, the text "a" becomes "c", or "b" with
// firstOnly. Were b to c listed first, "a" would end as "b" either way.
std::string ReplaceShortcutName(const std::string& text, bool firstOnly)
{
    std::string result = text.substr(0, 32);
    for (int i = 0; i < ShortcutContracts.GetSize(); ++i) {
        const ShortContractName& s = ShortcutContracts.GetData()[i];
        if (!SameCode(result, s.Code, sizeof s.Code))
            continue;
        result.assign(s.Name, strnlen(s.Name, sizeof s.Name));
        if (firstOnly)
            break;
    }
    return result;
}

void FocusPaneTarget(TWinControl* pane, TWinControl* fallback)
{
    auto* target = reinterpret_cast<TWinControl*>(pane->Tag());
    if (!target)
        target = fallback;
    if (target->CanFocus())
        target->SetFocus();
    // The Tag is good for one use: once cleared, the next click goes to the fallback, which must
    // then not be null.
    pane->SetTag(0);
}

bool IsWholeNumber(const std::string& text)
{
    // Nine digits at most keep the value, up to 999999999, inside a 32-bit int.
    if (text.empty() || text.size() > 9)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}
