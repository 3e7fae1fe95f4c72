/*
 * Builds a one-line order strip and passes what the user enters to the order layout in use. Typing
 * goes through SyncToLayout; leaving the contract or price, or stepping the price, goes through
 * ThroughLayout, which runs the layout's own handler between two copies; an order button copies
 * all three values and then submits. MirrorMode picks the target afresh at every copy, and without
 * a target the copies do nothing. Two guards stop echoes: quiet_ mutes change handlers of the bar,
 * and DetachedChange takes a handler off a control for one scope.
 */
#include "tradingui/orderentry/QuickDealBar.h"

#include "controls/FormLayout.h"
#include "foundation/ChartHelpers.h"
#include "platform/Gdi.h"
#include "platform/Text.h"
#include "tradingui/orderentry/KeyboardOrderLayout.h"
#include "tradingui/orderentry/OrderPrices.h"
#include "tradingui/orderentry/OrderEntryControls.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kBarH = 22, kButtonW = 65;
constexpr COLORREF kRed = RGB(255, 0, 0), kGreen = RGB(0, 128, 0), kBlue = RGB(0, 0, 255);

// The drawn captions by the buttons' Tags.
const char8_t* const kCaptions[6] = {u8"买订立", u8"卖订立", u8"买转今", u8"卖转今", u8"买转让", u8"卖转让"};

// The mirrored controls of the standard layout (modes 0 and 3) and the keyboard layout.
const char* const kLayoutNames[2][5] = {
    {"ComboBox1001", "XPEdit1001", "UpDown1001", "ComboBox1005", "XPEdit1002"},
    {"ComboBox1", "XPEdit1", "UpDown1", "ComboBox5", "XPEdit2"},
};

// A negative height asks for the character height without internal leading, here 12 pixels.
void Bold12(TControl* c)
{
    c->Font()->SetHeight(-12);
    c->Font()->SetStyle(fsBold);
}

} // namespace

QuickDealBar::QuickDealBar(TPanel* host, OrderEntryLink& link, KeyboardOrderLayout& keyboard)
    : PanelQuickDeal(host), link_(link), keyboard_(keyboard)
{
    // The order matters: WireHandlers dereferences the controls made here, and the starting volume
    // is set while no handler is attached, so nothing is copied to a layout during construction.
    BuildControls();
    WireHandlers();
}

void QuickDealBar::BuildControls()
{
    PanelQuickDeal->SetHeight(kBarH);
    PanelQuickDeal->BevelOuter = bvNone;
    PanelQuickDeal->SetAlign(alTop);
    XPComboBox8 = Make<TXPComboBox>(PanelQuickDeal, 2, 0, 100, kBarH);
    XPComboBox8->DropDownCount = 12;
    Label37 = Make<TLabel>(PanelQuickDeal, 106, 4, 34, 14, u8"数量:");
    XPEdit12 = Make<TXPEdit>(PanelQuickDeal, 140, 0, 50, kBarH);
    XPEdit12->SetText("1");
    XPEdit12->SetNumbersOnly(true); // a volume: digits only
    XPUpDown1 = Make<TXPUpDown>(PanelQuickDeal, 190, 0, 16, kBarH);
    XPUpDown1->Min = 1;
    // The largest value that survives the int16_t casts in the two Sync methods.
    XPUpDown1->Max = 32767;
    XPUpDown1->SetPosition(1);
    XPUpDown1->SetAssociate(XPEdit12);
    Label39 = Make<TLabel>(PanelQuickDeal, 212, 4, 34, 14, u8"价格:");
    XPPriceEdit2 = Make<TXPPriceEdit>(PanelQuickDeal, 246, 0, 76, kBarH);
    XPUpDown2 = Make<TXPUpDown>(PanelQuickDeal, 322, 0, 16, kBarH);
    XPUpDown2->Min = -1;
    XPUpDown2->Max = 1;
    for (TControl* c : std::initializer_list<TControl*>{XPComboBox8, XPEdit12, XPPriceEdit2})
        Bold12(c);
    TXPButton** buttons[6] = {&XPButton42, &XPButton45, &XPButton47, &XPButton43, &XPButton44, &XPButton46};
    // An even tag is a buy and an odd one a sell; tag / 2 picks the offset wording. The order puts
    // an opening button before the two closing buttons of the opposite direction: tags 0, 3, 5,
    // then 1, 2, 4. With a step of 67 the left edges run 344, 411, 478 and so on to 679.
    const int tags[6] = {0, 3, 5, 1, 2, 4};
    for (int i = 0; i < 6; ++i) {
        *buttons[i] = Make<TXPButton>(PanelQuickDeal, 344 + i * (kButtonW + 2), 0, kButtonW, kBarH,
                                      kCaptions[tags[i]]);
        (*buttons[i])->SetTag(tags[i]);
    }
}

void QuickDealBar::WireHandlers()
{
    for (TLabel* l : {Label37, Label39})
        l->OnClick = [this](TObject*) { keyboard_.Panel12Click(); };
    XPComboBox8->OnChange = [this](TObject*) {
        if (!quiet_)
            XPComboBox8Change();
    };
    XPComboBox8->OnExit = [this](TObject*) {
        if (!quiet_)
            XPComboBox8Exit();
    };
    XPEdit12->OnChange = [this](TObject*) {
        if (!quiet_)
            SyncToLayout(false, true, false);
    };
    XPPriceEdit2->OnChange = [this](TObject*) {
        if (!quiet_)
            SyncToLayout(false, false, true);
    };
    XPPriceEdit2->OnExit = [this](TObject*) { XPPriceEdit2Exit(); };
    TypingReplacesKeyword(XPPriceEdit2);
    XPUpDown2->OnChangingEx = [this](TObject*, bool& allow, short, TUpDownDirection d) {
        // The control's own step is always refused, so its position stays put and serves merely as
        // a pair of arrows. The layout's step handler works out the new price.
        allow = false;
        XPUpDown2ChangingEx(d == updUp ? 1 : -1);
    };
    for (TXPButton* b : {XPButton42, XPButton45, XPButton47, XPButton43, XPButton44, XPButton46}) {
        // The button pointer is captured by value because the loop variable is gone by the time a
        // click or a paint arrives.
        b->OnClick = [this, b](TObject*) { XPButton42Click(b); };
        b->OnDrawCaption = [this, b](TObject*, HDC dc, RECT* r) { DrawCaption(b, dc, *r); };
    }
}

void QuickDealBar::NameControls(std::map<std::string, TControl*>& names) const
{
    const std::pair<const char*, TControl*> list[] = {
        {"PanelQuickDeal", PanelQuickDeal}, {"XPComboBox8", XPComboBox8}, {"XPEdit12", XPEdit12},
        {"XPUpDown1", XPUpDown1}, {"XPPriceEdit2", XPPriceEdit2}, {"XPUpDown2", XPUpDown2},
        {"XPButton42", XPButton42}, {"XPButton45", XPButton45}, {"XPButton47", XPButton47},
        {"XPButton43", XPButton43}, {"XPButton44", XPButton44}, {"XPButton46", XPButton46},
    };
    // An entry already in the map under the same name is overwritten. The pointers stay owned
    // elsewhere.
    for (const auto& [name, control] : list)
        names[name] = control;
}

void QuickDealBar::UpdateVisibility(bool floating, bool quickDeal, int mode)
{
    PanelQuickDeal->SetVisible(floating && quickDeal && mode != 2);
}

int QuickDealBar::MirrorMode() const
{
    const int mode = CallLink(link_.uiMode);
    return mode == 0 || mode == 3 ? 0 : mode == 1 ? 1 : -1;
}

QuickDealBar::Mirrored QuickDealBar::LayoutControls() const
{
    Mirrored c;
    const int m = MirrorMode();
    // A missing name or a control of another type leaves a null member, which makes Mirrored
    // false. The Sync methods then copy nothing at all rather than a part.
    if (m < 0 || !link_.named)
        return c;
    const char* const* n = kLayoutNames[m];
    c.contract = dynamic_cast<TComboBox*>(link_.named(n[0]));
    c.volume = dynamic_cast<TEdit*>(link_.named(n[1]));
    c.spin = dynamic_cast<TUpDown*>(link_.named(n[2]));
    c.priceType = dynamic_cast<TComboBox*>(link_.named(n[3]));
    c.price = dynamic_cast<TEdit*>(link_.named(n[4]));
    return c;
}

// ---- mirroring -------------------------------------------------------------------------------

void QuickDealBar::SyncFromLayout(bool contract, bool volume, bool price)
{
    const Mirrored layout = LayoutControls();
    if (!layout)
        return;
    if (contract) {
        // Both handlers are off, since a programmatic contract change must not run the lookup or
        // the exit round trip, which would call back into this method.
        DetachedChange change(XPComboBox8->OnChange), exit(XPComboBox8->OnExit);
        XPComboBox8->SetText(layout.contract->Text());
    }
    if (volume) {
        DetachedChange change(XPEdit12->OnChange);
        XPEdit12->SetText(layout.volume->Text());
        // Still inside the detached scope, because moving the associated up-down can write the
        // edit again.
        XPUpDown1->SetPosition(int16_t(std::atoi(layout.volume->Text().c_str())));
    }
    if (price) {
        DetachedChange change(XPPriceEdit2->OnChange);
        XPPriceEdit2->SetEnabled(layout.price->Enabled());
        XPPriceEdit2->SetText(layout.price->Text());
    }
}

void QuickDealBar::SyncToLayout(bool contract, bool volume, bool price)
{
    const Mirrored layout = LayoutControls();
    if (!layout)
        return;
    if (contract) {
        DetachedChange detached(layout.contract->OnChange);
        layout.contract->SetText(XPComboBox8->Text());
    }
    if (volume) {
        DetachedChange detached(layout.volume->OnChange);
        layout.volume->SetText(XPEdit12->Text());
        layout.spin->SetPosition(int16_t(std::atoi(XPEdit12->Text().c_str()) & 0xFFFF));
    }
    if (price) {
        {
            // Index 0 goes with an editable price and 1 with a disabled one. The inner scope puts
            // this handler back before the price edit is written.
            DetachedChange detached(layout.priceType->OnChange);
            layout.priceType->SetItemIndex(XPPriceEdit2->Enabled() ? 0 : 1);
        }
        DetachedChange detached(layout.price->OnChange);
        layout.price->SetEnabled(XPPriceEdit2->Enabled());
        layout.price->SetText(XPPriceEdit2->Text());
    }
}

// ---- handlers --------------------------------------------------------------------------------

void QuickDealBar::XPComboBox8Change()
{
    std::string text = XPComboBox8->Text();
    if (!text.empty()) {
        const std::string replaced = ReplaceShortcutName(text, false);
        if (replaced != text) {
            text = replaced;
            // SetText can raise OnChange again; quiet_ keeps the replaced name from re-entering
            // this method.
            ++quiet_;
            XPComboBox8->SetText(text);
            --quiet_;
        }
        if (ContractOfEntry(text)) {
            SyncToLayout(true, false, false);
            // Moving the focus away from the combo box also raises its OnExit, so the layout's
            // contract exit follows here with quiet_ at zero.
            if (CallLink(link_.uiMode) != 1 && XPEdit12->CanFocus())
                XPEdit12->SetFocus();
            return;
        }
    }
    // Reached for an empty or unknown contract: the instrument is cleared and the volume falls
    // back to 1 on both sides, while the price stays as it is.
    CallLink(link_.setInstrument, InvalidOrderInstrument());
    ++quiet_;
    XPEdit12->SetText("1");
    XPUpDown1->SetPosition(1);
    --quiet_;
    SyncToLayout(true, true, false);
    CallLink(link_.updateQuote, InvalidOrderInstrument());
    if (MirrorMode() == 0 && link_.settings && link_.settings().ExpressOrder)
        CallLink(link_.showExpressWarning);
}

void QuickDealBar::ThroughLayout(bool allToLayout, const std::function<void()>& standard,
                                 const std::function<void()>& keyboard, bool allBack)
{
    const int mode = MirrorMode();
    if (mode < 0)
        return;
    // The contract always goes out and the price always comes back. A contract exit sends the
    // contract alone and fetches all three, so volume and price set by the layout's handler are
    // not overwritten first; a price exit or step sends all three and fetches just the price.
    SyncToLayout(true, allToLayout, allToLayout);
    (mode == 0 ? standard : keyboard)();
    SyncFromLayout(allBack, allBack, true);
}

void QuickDealBar::XPComboBox8Exit()
{
    // The layout's exit without a sender: no list check, no error box.
    ThroughLayout(false, [this] { CallLink(link_.standardContractExit); }, [this] { keyboard_.ComboBox1Exit(false); },
                  true);
}

void QuickDealBar::XPPriceEdit2Exit()
{
    ThroughLayout(true, [this] { CallLink(link_.standardPriceExit); }, [this] { keyboard_.XPEdit2Exit(); }, false);
}

void QuickDealBar::XPUpDown2ChangingEx(int direction)
{
    ThroughLayout(true, [this, direction] { CallLink(link_.standardPriceStep, direction); },
                  [this, direction] { keyboard_.XPUpDown3ChangingEx(direction); }, false);
}

bool QuickDealBar::XPButton42Click(TXPButton* b)
{
    // Without a mirrored layout the bar would send what it does not show.
    if (MirrorMode() < 0)
        return false;
    const bool isBuy = b == XPButton42 || b == XPButton44 || b == XPButton46;
    // Matches the captions: XPButton45, drawn as 卖转今, gives isBuy false and flag '3'; XPButton46,
    // drawn as 买转让, gives true and '1'.
    const char flag = b == XPButton42 || b == XPButton43 ? '0' : b == XPButton44 || b == XPButton45 ? '3' : '1';
    // Must come before submit, so that the layout holds the values shown on the bar.
    SyncToLayout(true, true, true);
    if (!CallLink(link_.submit, isBuy, flag, 0))
        return false;
    const TradeSettings settings = link_.settings ? link_.settings() : TradeSettings{};
    const int keyword = CallLink(link_.stdPriceKeyword);
    // After an accepted order the price returns to its keyword, unless the price is disabled or
    // the keyword lies outside 0 to 4. quiet_ mutes the automatic copy, and the explicit one
    // follows.
    if (settings.ResetToNow && XPPriceEdit2->Enabled() && keyword >= 0 && keyword <= 4) {
        ++quiet_;
        XPPriceEdit2->SetText(PriceKeywordText(keyword));
        --quiet_;
        SyncToLayout(false, false, true);
        CallLink(link_.updateQuote, InvalidOrderInstrument());
    }
    const int page = CallLink(link_.page);
    // Pages 12 and 13 are kept; from another page the panel goes to 12 and is laid out again.
    if (CallLink(link_.resetUI) && page != 12 && page != 13) {
        CallLink(link_.setPage, 12);
        CallLink(link_.layout);
    }
    if (!CallLink(link_.panelVisible))
        CallLink(link_.showTradePanel);
    return true;
}

// ---- painting --------------------------------------------------------------------------------

// Direction in red (buy) or green (sell), the offset in red, blue or green.
void QuickDealBar::DrawCaption(TXPButton* button, HDC dc, const RECT& r)
{
    const int tag = int(button->Tag());
    // The tag indexes kCaptions, so anything outside 0 to 5 is not drawn.
    if (tag < 0 || tag > 5)
        return;
    const std::string caption = GbkLiteral(kCaptions[tag]);
    HFONT font = CreateFont(-14, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0,
                            GbkLiteral(u8"宋体").c_str());
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SIZE one{};
    // In GBK each of the three characters takes two bytes: the first 2 bytes are the direction,
    // the other 4 the offset.
    GetTextExtentPoint32(dc, caption.c_str(), 2, &one);
    // Centres three characters of equal width. In a 65 by 22 rectangle at the origin with a 14 by
    // 14 character, x is (65 - 42 - 1) / 2 = 11 and y is 4; the offset then starts at 25.
    const int x = (r.left + r.right - 3 * one.cx - 1) / 2, y = (r.top + r.bottom - one.cy) / 2;
    SetTextColor(dc, tag % 2 == 0 ? kRed : kGreen);
    TextOutAntialiased(dc, x, y, caption.c_str(), 2);
    // Tag 3, for example, gets a green direction and a blue offset.
    SetTextColor(dc, tag < 2 ? kRed : tag < 4 ? kBlue : kGreen);
    TextOutAntialiased(dc, x + one.cx, y, caption.c_str() + 2, 4);
    // The old font goes back first, as GDI cannot properly delete a font still selected into a
    // device context.
    SelectObject(dc, old);
    DeleteObject(font);
}
