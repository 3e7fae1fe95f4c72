// Page 7 "快捷键": contract shortcuts, saved at every change; and the keys
// of the fast layout's order actions, stored by OK.
#include "tradingui/options/TOptionDlg.h"

#include "controls/FormLayout.h"
#include "controls/XPButton.h"
#include "controls/XPComboBox.h"
#include "controls/XPEdit.h"
#include "controls/XPListBox.h"
#include "controls/XPUpDown.h"
#include "platform/MessageBox.h"
#include "trading/records/Shortcuts.h"
#include "trading/records/TradeLists.h"
#include "tradingui/options/OptionDlgRows.h"

#include <cstring>
#include <strings.h>

namespace {

// Keeps two kinds of shortcuts: a list of contract aliases, and one key for each order action. An
// alias edit goes straight into the shared ShortcutContracts records, is saved to the investor
// folder at once and is then mirrored in the list box, whose rows must stay in record order. The
// action keys take another path: each typed character is cleaned up and checked for conflicts
// through optionKeys_, but reaches SetOptionShortcut only when StoreOptionKeys runs. The edit
// boxes must be built before keys are loaded, checked or stored.
constexpr int kAliasRoom = 7, kTextRoom = 31;
constexpr int kFirstFastAction = 5; // actions 5..14 share one set of keys

// Stops at the first NUL or at size, so a record field filled to its last byte without a
// terminator is still read within bounds.
std::string Field(const char* bytes, size_t size) { return std::string(bytes, strnlen(bytes, size)); }

// Accepts capitals only; OptionKeyChange folds lower case first.
bool IsKeyCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

} // namespace

void TOptionDlg::ShowShortcutMode()
{
    for (TControl* c : std::initializer_list<TControl*>{Label36, XPEdit16, XPUpDown8, XPComboBox9})
        c->SetVisible(false);
    for (TControl* c : std::initializer_list<TControl*>{Label44, XPEdit17, Label45, XPEdit18, XPButton35})
        c->SetVisible(true);
    XPButton34->SetLeft(262);
    ShortcutCaptionRule();
    FillShortcutList();
}

void TOptionDlg::FillShortcutList()
{
    // Row i must show record i, because XPButton35Click uses the selected row directly as the
    // record index.
    XPListBox1->Clear();
    for (int i = 0; i < ShortcutContracts.GetSize(); ++i) {
        const ShortContractName& s = ShortcutContracts.GetData()[i];
        XPListBox1->Items()->Add(Field(s.Code, sizeof s.Code) + " = " + Field(s.Name, sizeof s.Name));
    }
}

int TOptionDlg::ShortcutIndex(const std::string& alias) const
{
    for (int i = 0; i < ShortcutContracts.GetSize(); ++i) {
        const ShortContractName& s = ShortcutContracts.GetData()[i];
        // The comparison ignores case, so "cu" finds a record stored as "CU"; the first match wins
        // and -1 means none.
        if (strcasecmp(Field(s.Code, sizeof s.Code).c_str(), alias.c_str()) == 0)
            return i;
    }
    return -1;
}

void TOptionDlg::ShortcutCaptionRule()
{
    // Uses the same lookup as AddOrChangeShortcut, so the caption tells beforehand whether a press
    // will change a record or add one.
    XPButton34->SetCaption(ShortcutIndex(XPEdit17->Text()) >= 0 ? u8"修改"_gbk : u8"添加"_gbk);
}

void TOptionDlg::XPEdit17Change(TObject*)
{
    // Changes of the text while another page is current leave the button's caption alone.
    if (CurrentPage() == kPageShortcuts)
        ShortcutCaptionRule();
}

void TOptionDlg::AddOrChangeShortcut()
{
    const std::string alias = XPEdit17->Text(), text = XPEdit18->Text();
    if (alias.empty()) {
        ShowBox(Handle(), u8"请输入快捷键。  "_gbk, u8"确认", MB_ICONINFORMATION | MB_TOPMOST);
        return;
    }
    if (text.empty()) {
        ShowBox(Handle(), u8"请输入被代表的字符串。  "_gbk, u8"确认", MB_ICONINFORMATION | MB_TOPMOST);
        return;
    }
    const int existing = ShortcutIndex(alias);
    if (existing >= 0) {
        ShortContractName& s = ShortcutContracts.GetData()[existing];
        // The old text is wiped first; otherwise writing "xy" over "abcd" would leave "xycd" in
        // the field.
        std::memset(s.Name, 0, sizeof s.Name);
        std::memcpy(s.Name, text.data(), std::min(text.size(), size_t(kTextRoom)));
        FillShortcutList();
        SaveShortcutContracts(host_.investorFolder);
        return;
    }
    ShortContractName entry;
    std::memset(&entry, 0, sizeof entry);
    // Lengths are cut in bytes: a text of 40 bytes keeps its first 31. The zeroed entry supplies
    // the end of shorter strings.
    std::memcpy(entry.Code, alias.data(), std::min(alias.size(), size_t(kAliasRoom)));
    std::memcpy(entry.Name, text.data(), std::min(text.size(), size_t(kTextRoom)));
    // A negative result means nothing was added, so the save is skipped and both edits keep their
    // text for another try.
    if (ShortcutContracts.Add(entry) < 0) {
        ShowBox(Handle(), u8"内存不足，无法添加快捷键。  "_gbk, u8"错误", MB_ICONWARNING | MB_TOPMOST);
        return;
    }
    SaveShortcutContracts(host_.investorFolder);
    XPEdit17->Clear();
    XPEdit18->Clear();
    FillShortcutList();
    ShortcutCaptionRule();
}

void TOptionDlg::XPButton35Click(TObject*)
{
    const int index = XPListBox1->ItemIndex();
    // The index is negative when no row is selected.
    if (index < 0 || index >= ShortcutContracts.GetSize())
        return;
    if (ShowBox(Handle(), u8"删除选中的快捷键?  "_gbk, u8"确认", MB_ICONQUESTION | MB_YESNO | MB_TOPMOST) != IDYES)
        return;
    const ShortContractName& s = ShortcutContracts.GetData()[index];
    // If the edits show the alias being deleted, they are emptied too. This must come before
    // RemoveAt, since s refers into the record array.
    if (strcasecmp(Field(s.Code, sizeof s.Code).c_str(), XPEdit17->Text().c_str()) == 0) {
        XPEdit17->Clear();
        XPEdit18->Clear();
        ShortcutCaptionRule();
    }
    ShortcutContracts.RemoveAt(index, 1);
    SaveShortcutContracts(host_.investorFolder);
    // Dropping just the same row keeps the later rows aligned with the records, which have moved
    // up by one.
    XPListBox1->Items()->Delete(index);
}

// ---- option keys ----

void TOptionDlg::BuildOptionKeys()
{
    TPanel* p = PanelF1;
    Make<TLabel>(p, 8, 4, 0, 14, u8"※ 本页设置只在下单界面为“快单手”模式且勾选“一键下单”时有效。");
    const struct {
        const char8_t* group;
        std::initializer_list<const char8_t*> captions;
    } groups[] = {
        {u8" 买卖、开平快捷键 ", {u8"买入:", u8"卖出:", u8"开仓:", u8"平仓:", u8"平今:"}},
        {u8" 快速超价快捷键 ", {u8"卖价买进:", u8"买价买进:", u8"买价卖出:", u8"卖价卖出:"}},
        {u8" 快速撤单快捷键 ", {u8"撤开仓单:", u8"撤平仓单:", u8"全部撤单:"}},
        {u8" 快速平仓快捷键 ", {u8"平多仓:", u8"平空仓:", u8"全部平仓:"}},
    };
    // Numbers run on across the groups: 0 to 4, 5 to 8, 9 to 11 and 12 to 14. Reordering a caption
    // therefore changes which action its box stores.
    int action = 0, x = 8;
    for (const auto& g : groups) {
        auto* box = Make<TGroupBox>(p, x, 28, 140, 160, g.group);
        int y = 22;
        for (const char8_t* caption : g.captions) {
            TextAt(box, 10, y, caption);
            TXPEdit* edit = Make<TXPEdit>(box, 80, y, 40, 20);
            // The handler needs its own copy, because action has moved on by the time a key is
            // typed.
            const int a = action++;
            edit->OnChange = [this, a](TObject*) { OptionKeyChange(a); };
            XPEditF[size_t(a)] = edit;
            y += 26;
        }
        x += 150;
    }
}

void TOptionDlg::LoadOptionKeys()
{
    for (int action = 0; action < kOptionActions; ++action) {
        char key = 0;
        // A key of 0 means that the action has none, and its box is left as it is.
        GetOptionShortcut(uint8_t(action), &key, nullptr);
        if (key != 0)
            XPEditF[size_t(action)]->SetText(std::string(1, key));
    }
}

void TOptionDlg::OptionKeyChange(int action)
{
    // The SetText and Clear calls below alter the same box from inside its change handler; the
    // guard keeps them from being handled as typing.
    if (keyGuard_)
        return;
    TXPEdit* edit = XPEditF[size_t(action)];
    const std::string text = edit->Text();
    if (text.empty())
        return;
    char& remembered = optionKeys_[size_t(action)];
    char c = text[0];
    // With "A" in the box, typing B gives "AB" or "BA" depending on the caret. Skipping a leading
    // remembered key picks B in both cases, so a new key replaces the old one without deleting it
    // first.
    if (text.size() > 1 && remembered != 0 && text[0] == remembered)
        c = text[1];
    if (c >= 'a' && c <= 'z')
        c = char(c - 'a' + 'A');
    keyGuard_ = true;
    if (!IsKeyCharacter(c)) {
        ShowBox(Handle(), u8"快捷键只能为字母或数字。  "_gbk, u8"提示", MB_ICONINFORMATION | MB_TOPMOST);
        // A rejected character such as "+" brings back the previous key, or an empty box if there
        // was none.
        edit->SetText(remembered ? std::string(1, remembered) : std::string());
        keyGuard_ = false;
        return;
    }
    edit->SetText(std::string(1, c));
    // Must be set before the conflict check, which reads the key from optionKeys_. On a conflict
    // this action loses its key and the other one keeps its own.
    remembered = c;
    if (OptionKeyConflict(action)) {
        edit->Clear();
        remembered = 0;
    }
    keyGuard_ = false;
}

// Reports the first conflict of the action's key.
bool TOptionDlg::OptionKeyConflict(int action)
{
    // Keys are compared within three sets: actions 0 and 1, actions 2 to 4, and actions 5 upwards.
    // The same letter may thus serve one action in each set.
    const char key = optionKeys_[size_t(action)];
    auto report = [this](const char8_t* text) {
        ShowBox(Handle(), GbkLiteral(text), u8"提示", MB_ICONINFORMATION | MB_TOPMOST);
        return true;
    };
    if (action >= kFirstFastAction) {
        for (int other = kFirstFastAction; other < kOptionActions; ++other)
            if (other != action && optionKeys_[size_t(other)] == key)
                return report(u8"指定的快捷键与其它快捷键冲突，请重新指定。  ");
        return false;
    }
    if (action <= 1) {
        // 1 - action gives the partner: 0 checks 1, and 1 checks 0.
        if (optionKeys_[size_t(1 - action)] == key)
            return report(u8"买入、卖出快捷键冲突。  ");
        return false;
    }
    const char8_t* messages[] = {u8"指定的快捷键与开仓快捷键有冲突。  ", u8"指定的快捷键与转让快捷键有冲突。  ",
                              u8"指定的快捷键与转今快捷键有冲突。  "};
    for (int other = 2; other <= 4; ++other)
        if (other != action && optionKeys_[size_t(other)] == key)
            return report(messages[other - 2]);
    return false;
}

void TOptionDlg::StoreOptionKeys()
{
    for (int action = 0; action < kOptionActions; ++action) {
        const std::string text = XPEditF[size_t(action)]->Text();
        // An emptied box stores key 0, which LoadOptionKeys takes as no key.
        const char key = text.empty() ? 0 : text[0];
        int32_t value = 0;
        if (action >= 5 && action <= 8) {
            char current = 0;
            // SetOptionShortcut writes key and value together, so for actions 5 to 8 the stored
            // value is fetched and passed back unchanged; the fetched key is ignored.
            GetOptionShortcut(uint8_t(action), &current, &value);
        } else if (action >= 9 && action <= 11) {
            value = 1;
        }
        SetOptionShortcut(host_.investorFolder, uint8_t(action), key, value);
    }
}
