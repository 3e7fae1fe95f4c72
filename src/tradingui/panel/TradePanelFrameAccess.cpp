/*
 * Answers questions about a trading panel and passes commands to it, finding controls by name in
 * the panel. An unknown name or a control of the wrong kind gives a neutral result: null, false,
 * an empty text or no action. Handler names the panel does not take itself, and keys, go to its
 * order entry, which may be absent. Nothing is cached, so an answer reflects the panel at the
 * moment of the call.
 */
#include "tradingui/panel/TradePanelFrameAccess.h"

#include "tradingui/panel/TTradePanel.h"
#include "tradingui/orderentry/TOrderEntry.h"

#include <cstring>

namespace {

TWinControl* AsWin(TControl* c)
{
    // A null control stays null through the cast, so callers need one test for both an unknown
    // name and a control without a window.
    return dynamic_cast<TWinControl*>(c);
}

} // namespace

int TradePanelFrameAccess::OrderLayout()
{
    // Mode 3 has no layout number of its own and is reported as 0.
    return panel_.Mode() == 3 ? 0 : panel_.Mode();
}

bool TradePanelFrameAccess::Visible()
{
    return panel_.Panel7->Visible();
}

bool TradePanelFrameAccess::Docked()
{
    return panel_.Docked();
}

HWND TradePanelFrameAccess::Control(const char* name)
{
    TWinControl* w = AsWin(panel_.NamedControl(name));
    return w ? w->Handle() : nullptr;
}

std::string TradePanelFrameAccess::FocusName()
{
    // HandleAllocated is tested before Focused, so a control that has no window yet is passed
    // over.
    for (const auto& [name, control] : panel_.NamedControls())
        if (TWinControl* w = AsWin(control); w && w->HandleAllocated() && w->Focused())
            return name;
    return {};
}

bool TradePanelFrameAccess::FocusInside(const char* container)
{
    const TControl* outer = panel_.NamedControl(container);
    if (!outer)
        return false;
    for (const auto& [name, control] : panel_.NamedControls()) {
        TWinControl* w = AsWin(control);
        if (!w || !w->HandleAllocated() || !w->Focused())
            continue;
        // The walk starts at the focused control itself, so a container that holds the focus
        // directly counts as inside.
        for (const TControl* c = w; c; c = c->Parent())
            if (c == outer)
                return true;
    }
    return false;
}

void TradePanelFrameAccess::FocusControl(const char* name)
{
    if (TWinControl* w = AsWin(panel_.NamedControl(name)); w && w->CanFocus())
        w->SetFocus();
}

bool TradePanelFrameAccess::Enabled(const char* name)
{
    const TControl* c = panel_.NamedControl(name);
    return c && c->Enabled();
}

bool TradePanelFrameAccess::ControlVisible(const char* name)
{
    const TControl* c = panel_.NamedControl(name);
    return c && c->Visible();
}

bool TradePanelFrameAccess::Checked(const char* checkBox)
{
    const auto* c = dynamic_cast<const TCheckBox*>(panel_.NamedControl(checkBox));
    return c && c->Checked();
}

bool TradePanelFrameAccess::Collapsed()
{
    return panel_.Settings().HideTradePanel;
}

bool TradePanelFrameAccess::Locked()
{
    return panel_.Locked();
}

int TradePanelFrameAccess::PageTag()
{
    return panel_.Page();
}

int TradePanelFrameAccess::SelectedNode()
{
    const TTreeNode* node = panel_.XPTreeView1->Selected();
    return node ? node->Index() : -1;
}

void TradePanelFrameAccess::SelectNode(int node)
{
    panel_.Navigate(node);
}

void TradePanelFrameAccess::Run(const char* handler, const char* sender, int value)
{
    // A null handler must not reach the std::string constructor. The panel's five names are
    // matched first; sender and value matter only to the order entry.
    const std::string h = handler ? handler : "";
    if (h == "OnTradeHideClick")
        panel_.HideClick();
    else if (h == "OnTradeLockClick")
        panel_.LockClick();
    else if (h == "OnTradeFloatClick")
        panel_.FloatClick(true);
    else if (h == "OnTradeCloseClick")
        panel_.CloseClick(true);
    else if (h == "XPButton5Click")
        panel_.LoginClick();
    else if (panel_.orderEntry)
        panel_.orderEntry->RunHandler(h, sender, value);
}

std::string TradePanelFrameAccess::Text(const char* name)
{
    const TControl* c = panel_.NamedControl(name);
    return c ? c->Text() : std::string();
}

void TradePanelFrameAccess::SetText(const char* name, const std::string& text)
{
    if (TControl* c = panel_.NamedControl(name))
        c->SetText(text);
}

bool TradePanelFrameAccess::OrderEntryKey(WPARAM vk, bool repeated)
{
    return panel_.orderEntry && panel_.orderEntry->LayoutKey(WORD(vk), repeated);
}

