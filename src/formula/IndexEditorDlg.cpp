/*
 * Runs a form that edits one index: name, password, description, placement, parameter grid,
 * formula and notes. The constructor builds the controls, then the menu, then the handlers;
 * SetIndex fills them from an existing index. A test reads the grid into index, compiles the
 * formula and reports in StaticText1, selecting the faulty part after an error. Button1Click runs
 * the same test and copies the other fields only when it passes, then closes with mrOk. So index
 * is both the working copy of tests and the result, while loadedFlags_ keeps the flags as loaded.
 */
#include "formula/IndexEditorDlg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "controls/FormLayout.h"
#include "controls/ModalFlags.h"
#include "controls/XPButton.h"
#include "controls/XPCheckBox.h"
#include "controls/XPEdit.h"
#include "controls/XPMemo.h"
#include "controls/XPRadioButton.h"
#include "controls/XPStringGrid.h"
#include "controls/XPTabControl.h"
#include "formula/IndexDialogSupport.h"
#include "formula/IndexFunctionDlg.h"
#include "formula/KtIndexManager.h"
#include "platform/Browser.h"
#include "platform/Clipboard.h"
#include "platform/MessageBox.h"

namespace {

constexpr int kFormWidth = 660;
constexpr int kFormHeight = 560;
constexpr int kGridLeft = 398;
constexpr int kGridWidth = 252;
// The grid above ends at 10 + 158 = 168 and the status label at 138 + 34 = 172, so 176 clears
// both.
constexpr int kTabTop = 176;
constexpr int kButtonWidth = 88;
constexpr int kButtonHeight = 26;
// Counts bytes, not characters: a name made only of double-byte characters keeps 15 whole ones.
constexpr size_t kParamNameBytes = 31;

bool IsAsciiLetter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Letters, '_', double-byte characters, and digits after the first byte.
bool IsParamName(const std::string& name)
{
    // Walks bytes but takes a double-byte character as a pair, so its trail byte is not judged as
    // a letter or digit. "M1" passes and "1M" fails. An empty name would pass, so ReadParams skips
    // those before calling.
    for (size_t i = 0; i < name.size(); ++i) {
        const uint8_t c = uint8_t(name[i]);
        if (IsAsciiLetter(c) || c == '_' || (IsDigit(c) && i > 0))
            continue;
        if (c > 128) {
            // A lead byte at the very end gets trail 0 and is refused. This also catches a
            // character cut in half when ReadParams shortens the name to 31 bytes.
            const uint8_t trail = i + 1 < name.size() ? uint8_t(name[i + 1]) : 0;
            if (trail <= 63 || trail == 127 || trail == 255)
                return false;
            ++i;
            continue;
        }
        return false;
    }
    return true;
}

// Compares exactly, unlike NameIn; TemplateFor uses it for operator and bracket symbols, which
// have no letter case.
bool NameExactlyIn(const char* name, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (std::strcmp(name, n) == 0)
            return true;
    return false;
}

std::string HtmlEscaped(const char* gbk)
{
    std::string out;
    // Going byte by byte is sound for GBK, because trail bytes start at 0x40 and all the
    // characters replaced here lie below that.
    for (const char* p = gbk; *p; ++p) {
        switch (*p) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '\n': out += "<br>"; break;
        default: out += *p;
        }
    }
    return out;
}

// What the user typed: the lines joined by CR LF, without a break after the
// last one. (The window text of an edit is not kept up to date as it is typed.)
std::string EditText(TMemo* edit)
{
    std::string text = edit->Text();
    // Removes one break at most, so blank lines typed at the end survive except for the last CR
    // LF.
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0)
        text.resize(text.size() - 2);
    return text;
}

TXPButton* ActionButton(TWinControl* parent, int x, int y, const char8_t* caption)
{
    return Make<TXPButton>(parent, x, y, kButtonWidth, kButtonHeight, caption);
}

TMenuItem* MenuItem(TPopupMenu* menu, const char8_t* caption)
{
    auto* item = new TMenuItem(menu);
    item->SetCaption(GbkLiteral(caption));
    menu->Items()->Add(item);
    return item;
}

} // namespace

// The order matters: the menu is attached to RichEdit1, and WireHandlers touches both controls and
// menu items. The handlers are then called directly so that colours, enabled state and visible
// page agree with the initial settings, whether or not a setter fires its event.
TIndexEditorDlg::TIndexEditorDlg(TComponent* owner) : TForm(owner)
{
    BuildControls();
    BuildEditMenu();
    WireHandlers();
    CheckBox1Click(nullptr);
    RadioButton1Click(nullptr);
    TabControl1->SetTabIndex(0);
    TabControl1Change(nullptr);
}

void TIndexEditorDlg::BuildControls()
{
    SetCaption(u8"指标编辑器"_gbk);
    SetBorderIcons(biSystemMenu | biMaximize);
    SetPosition(poScreenCenter);
    SetBounds(0, 0, kFormWidth, kFormHeight);

    Make<TLabel>(this, 12, 14, 40, 16, u8"名称:");
    Edit1 = Make<TXPEdit>(this, 52, 10, 130, 22);
    // Button1Click looks up at most the first 15 bytes of this text, so the two limits belong
    // together.
    Edit1->SetMaxLength(15);
    CheckBox1 = Make<TXPCheckBox>(this, 200, 12, 56, 18, u8"密码:");
    Edit3 = Make<TXPEdit>(this, 258, 10, 130, 22);
    Edit3->SetPasswordChar('*');
    Edit3->SetMaxLength(31);
    Make<TLabel>(this, 12, 46, 40, 16, u8"描述:");
    Edit2 = Make<TXPEdit>(this, 52, 42, 336, 22);
    Edit2->SetMaxLength(511);
    RadioButton1 = Make<TXPRadioButton>(this, 12, 76, 60, 18, u8"副图");
    RadioButton1->SetTag(0);
    RadioButton2 = Make<TXPRadioButton>(this, 76, 76, 84, 18, u8"主图叠加");
    RadioButton2->SetTag(1);
    RadioButton3 = Make<TXPRadioButton>(this, 164, 76, 60, 18, u8"主图");
    RadioButton3->SetTag(2);
    RadioButton1->SetChecked(true);
    CheckBox2 = Make<TXPCheckBox>(this, 236, 76, 150, 18, u8"以相对坐标叠加");

    Button3 = ActionButton(this, 12, 106, u8"测试(&T)");
    Button4 = ActionButton(this, 106, 106, u8"插入函数(&F)");
    Button5 = ActionButton(this, 200, 106, u8"插入颜色(&C)");
    Button6 = ActionButton(this, 294, 106, u8"帮助(&H)");
    StaticText1 = Make<TLabel>(this, 12, 138, 376, 34);
    StaticText1->SetAutoSize(false);
    StaticText1->WordWrap = true;
    StaticText1->Font()->SetColor(clMaroon);

    StringGrid1 = Make<TXPStringGrid>(this, kGridLeft, 10, kGridWidth, 158);
    StringGrid1->SetColCount(5);
    StringGrid1->SetRowCount(kGridRows);
    StringGrid1->SetFixedCols(1);
    StringGrid1->SetFixedRows(1);
    StringGrid1->SetDefaultRowHeight(19);
    StringGrid1->Options |= goEditing | goTabs;
    // Column 0 holds row numbers; columns 1 to 4 are name, minimum, maximum and default, the order
    // FillGrid writes and ReadParams reads.
    SetGridHeader(StringGrid1, {{35, u8" 参数"}, {48, u8" 名称"}, {48, u8" 最小值"}, {48, u8" 最大值"}, {48, u8" 缺省值"}});
    for (int r = 1; r < kGridRows; ++r)
        StringGrid1->SetCells(0, r, RowNumberText(r));

    // The height is 560 - 176 - 46 = 338, so the tabs end at 514, ten above the buttons at 560 -
    // 36 = 524.
    TabControl1 = Make<TXPTabControl>(this, 10, kTabTop, kFormWidth - 20, kFormHeight - kTabTop - 46);
    TabControl1->Tabs()->Add(u8"指标公式"_gbk);
    TabControl1->Tabs()->Add(u8"用法说明"_gbk);
    const RECT area = TabControl1->DisplayRect();
    const int areaWidth = area.right - area.left, areaHeight = area.bottom - area.top;
    RichEdit1 = Make<TXPMemo>(TabControl1, area.left, area.top, areaWidth, areaHeight);
    RichEdit1->ScrollBars = ssBoth;
    // The formula grows with the form; the rows above keep their place.
    TabControl1->SetAnchors(akLeft | akTop | akRight | akBottom);
    RichEdit1->SetAnchors(akLeft | akTop | akRight | akBottom);
    RichEdit1->SetWordWrap(false);
    // Fills the same rectangle as RichEdit1; TabControl1Change keeps just one of the two visible.
    Memo1 = Make<TXPMemo>(TabControl1, area.left, area.top, areaWidth, areaHeight);
    Memo1->ScrollBars = ssVertical;
    Memo1->SetAnchors(akLeft | akTop | akRight | akBottom);

    const int bottom = kFormHeight - 36;
    Button1 = Make<TXPButton>(this, kFormWidth - 190, bottom, 84, kButtonHeight, u8"确定");
    // Button1 gets no ModalResult, because Button1Click must be able to refuse and leave the form
    // open. Button2 needs no handler: its ModalResult closes the form.
    Button1->Default = true;
    Button2 = Make<TXPButton>(this, kFormWidth - 96, bottom, 84, kButtonHeight, u8"取消");
    Button2->Cancel = true;
    Button2->ModalResult = mrCancel;
    Button1->SetAnchors(akRight | akBottom);
    Button2->SetAnchors(akRight | akBottom);
    ColorDialog1 = new TColorDialog(this);
}

void TIndexEditorDlg::BuildEditMenu()
{
    PopupMenu1 = new TPopupMenu(this);
    N1 = MenuItem(PopupMenu1, u8"撤销(&U)");
    // A caption of a lone hyphen makes a separator line. The item is not kept, since nothing needs
    // to enable or click it.
    MenuItem(PopupMenu1, u8"-");
    N3 = MenuItem(PopupMenu1, u8"剪切(&T)");
    N4 = MenuItem(PopupMenu1, u8"复制(&C)");
    N5 = MenuItem(PopupMenu1, u8"粘贴(&P)");
    N6 = MenuItem(PopupMenu1, u8"删除(&D)");
    MenuItem(PopupMenu1, u8"-");
    N8 = MenuItem(PopupMenu1, u8"全选(&A)");
    RichEdit1->SetPopupMenu(PopupMenu1);
}

void TIndexEditorDlg::WireHandlers()
{
    Button1->OnClick = Bind(this, &TIndexEditorDlg::Button1Click);
    Button3->OnClick = Bind(this, &TIndexEditorDlg::Button3Click);
    Button4->OnClick = Bind(this, &TIndexEditorDlg::Button4Click);
    Button5->OnClick = Bind(this, &TIndexEditorDlg::Button5Click);
    Button6->OnClick = Bind(this, &TIndexEditorDlg::Button6Click);
    CheckBox1->OnClick = Bind(this, &TIndexEditorDlg::CheckBox1Click);
    // No handler is needed: the box changes no other control, and Button1Click reads its state
    // when saving.
    CheckBox2->OnClick = nullptr;
    RadioButton1->OnClick = Bind(this, &TIndexEditorDlg::RadioButton1Click);
    RadioButton2->OnClick = Bind(this, &TIndexEditorDlg::RadioButton1Click);
    RadioButton3->OnClick = Bind(this, &TIndexEditorDlg::RadioButton1Click);
    TabControl1->OnChange = Bind(this, &TIndexEditorDlg::TabControl1Change);
    PopupMenu1->OnPopup = Bind(this, &TIndexEditorDlg::PopupMenu1Popup);
    N1->OnClick = [this](TObject*) { RichEdit1->Undo(); };
    N3->OnClick = [this](TObject*) { RichEdit1->CutToClipboard(); };
    N4->OnClick = [this](TObject*) { RichEdit1->CopyToClipboard(); };
    N5->OnClick = [this](TObject*) { RichEdit1->PasteFromClipboard(); };
    N6->OnClick = [this](TObject*) { RichEdit1->ClearSelection(); };
    N8->OnClick = [this](TObject*) { RichEdit1->SelectAll(); };
}

// ---- loading

void TIndexEditorDlg::SetIndex(const CKtIndex& source)
{
    index.AssignSource(source);
    // Saved now because index.flags may differ by the time of saving, after compiling;
    // Button1Click joins the two sets.
    loadedFlags_ = index.flags;
    Edit1->SetText(index.name);
    Edit3->SetText(index.password);
    Edit2->SetText(index.description);
    // An existing indicator keeps its name.
    Edit1->SetEnabled(false);
    Edit1->SetColor(clBtnFace);
    CheckBox1->SetChecked((index.flags & INDEX_PASSWORD) != 0);
    CheckBox1Click(nullptr);
    // The placement sits in the lowest bits of the flags, so the masked value is used without a
    // shift.
    SetPlacement(int(index.flags & INDEX_PLACEMENT_MASK), (index.flags & INDEX_RELATIVE_OVERLAY) != 0);
    FillGrid();
    RichEdit1->SetText(index.Formula());
    Memo1->SetText(index.Notes());
}

void TIndexEditorDlg::FillGrid()
{
    for (int r = 1; r < kGridRows; ++r) {
        // Parameters count from 0 and grid rows from 1, so row r shows params[r - 1]. Rows past
        // paramCount are blanked, which removes text left from an earlier fill.
        const bool shown = uint32_t(r) <= index.paramCount;
        const CKtIndexParam* p = shown ? &index.params[r - 1] : nullptr;
        StringGrid1->SetCells(1, r, shown ? p->name : "");
        StringGrid1->SetCells(2, r, shown ? FloatToStr(p->min) : "");
        StringGrid1->SetCells(3, r, shown ? FloatToStr(p->max) : "");
        StringGrid1->SetCells(4, r, shown ? FloatToStr(p->defaultValue) : "");
    }
}

// ---- placement and password

int TIndexEditorDlg::Placement() const
{
    // The result is the value stored in the placement bits: 0 for RadioButton1, 1 for
    // RadioButton2, 2 for RadioButton3. With no button checked it is 0.
    if (RadioButton3->Checked())
        return 2;
    return RadioButton2->Checked() ? 1 : 0;
}

void TIndexEditorDlg::SetPlacement(int placement, bool relative)
{
    // Values other than 0 and 2 select RadioButton2.
    TXPRadioButton* chosen = placement == 0 ? RadioButton1 : placement == 2 ? RadioButton3 : RadioButton2;
    chosen->SetChecked(true);
    RadioButton1Click(nullptr);
    // Must come after RadioButton1Click, which shows or hides the box and clears it outside
    // overlay. The relative setting is dropped unless RadioButton2 was chosen.
    CheckBox2->SetChecked(chosen == RadioButton2 && relative);
}

void TIndexEditorDlg::RadioButton1Click(TObject*)
{
    const bool overlay = Placement() == 1;
    CheckBox2->SetVisible(overlay);
    // A hidden box must not stay checked, or returning to overlay would bring back an old choice
    // unasked.
    if (!overlay)
        CheckBox2->SetChecked(false);
}

void TIndexEditorDlg::CheckBox1Click(TObject*)
{
    // Unchecking only disables the password field; its text stays, so checking again restores it.
    // Button1Click stores the text only while the box is checked.
    const bool on = CheckBox1->Checked();
    Edit3->SetEnabled(on);
    Edit3->SetColor(on ? clWindow : clBtnFace);
}

void TIndexEditorDlg::TabControl1Change(TObject*)
{
    const bool formula = TabControl1->TabIndex() == 0;
    RichEdit1->SetVisible(formula);
    Memo1->SetVisible(!formula);
    TabControl1->Invalidate();   // a tab chosen by code is drawn as chosen too
}

// ---- testing

bool TIndexEditorDlg::Fail(const std::string& status)
{
    // Shows the message and returns false, so a check can report and leave in one statement.
    StaticText1->SetCaption(status);
    return false;
}

// Rebuilds the parameter list from the grid and stops at the first bad row, whose number goes into
// the message. Rows without a name are skipped, even if they hold numbers. On failure index no
// longer holds its former list, but the grid keeps what was typed.
bool TIndexEditorDlg::ReadParams()
{
    index.paramCount = 0;
    for (int r = 1; r < kGridRows; ++r) {
        const std::string name = StringGrid1->Cells(1, r).substr(0, kParamNameBytes);
        if (name.empty())
            continue;
        if (!IsParamName(name))
            return Fail(Formatted(u8"参数 %d 名称错误。参数名称只能由字母、汉字、数字和下划线组成，并且首字符不能为数字。  ", r));
        // Only rows above have been added so far, so of two equal names the lower row is the one
        // reported.
        if (index.FindParam(name.c_str()) >= 0)
            return Fail(Formatted(u8"参数 %d 名称与已有参数重复，请使用其它名称。  ", r));
        CKtIndexParam p;
        // The zero fill also ends the name, since memcpy brings no terminator of its own.
        std::memset(&p, 0, sizeof p);
        std::memcpy(p.name, name.data(), name.size());
        // atof gives 0 for an empty cell or one that does not start with a number. A row with only
        // a name is therefore accepted as 0, 0, 0, while a default of 5 with both limits blank is
        // refused below, as 5 > 0.
        p.min = std::atof(StringGrid1->Cells(2, r).c_str());
        p.max = std::atof(StringGrid1->Cells(3, r).c_str());
        p.defaultValue = std::atof(StringGrid1->Cells(4, r).c_str());
        // Equal limits are allowed; the default must then be that same value.
        if (p.min > p.max)
            return Fail(Formatted(u8"错误。参数 %d 的最小值必须小于等于最大值。  ", r));
        if (p.defaultValue < p.min || p.defaultValue > p.max)
            return Fail(Formatted(u8"错误。参数 %d 的缺省值必须介于最小值与最大值之间。  ", r));
        // The grid has no column for the step or the current value, so both are set here for every
        // row read.
        p.step = 1.0;
        p.value = p.defaultValue;
        index.AddParam(p);
    }
    return true;
}

// Returns true only if the parameters are valid and the formula compiles; both Button3Click and
// Button1Click rely on it. The parameters come first because the formula is compiled on the same
// index that holds them.
bool TIndexEditorDlg::TestCompile()
{
    if (!ReadParams())
        return false;
    // Writes back what was understood: named rows move up over skipped ones, so rows 1 and 3
    // become 1 and 2, and numbers appear as parsed.
    FillGrid();
    // Clears any earlier selection, so that one present after the test marks only the error just
    // found.
    RichEdit1->SetSelStart(0);
    RichEdit1->SetSelLength(0);
    bool ok = false;
    if (EditText(RichEdit1).empty()) {
        Fail(u8"指标公式不能为空。"_gbk);
    } else {
        StaticText1->SetCaption("");
        ok = index.Compile(EditText(RichEdit1).c_str(), false);
        if (ok) {
            StaticText1->SetCaption(u8"测试通过。"_gbk);
        } else {
            char message[64];
            int position = 0, length = 0;
            index.GetError(message, &position, &length);
            StaticText1->SetCaption(message);
            SelectFormulaBytes(position, length);
        }
    }
    FocusFormula();
    return ok;
}

// The compiler counts bytes of the window text, whose lines end in CR LF;
// the edit counts its lines' breaks as one byte.
void TIndexEditorDlg::SelectFormulaBytes(int position, int length)
{
    // With "A;", CR LF, "B;" and an error at byte 4 of length 1, one CR lies before the start and
    // one before the end. The selection runs from 4 - 1 = 3 to 5 - 1 = 4, which is the B. Start
    // and end are converted separately so that a range across a line break shrinks by the CR
    // inside it.
    const std::string text = RichEdit1->Text();
    auto returnsBefore = [&](int end) {
        int n = 0;
        for (int i = 0; i < end && i < int(text.size()); ++i)
            n += text[size_t(i)] == '\r';
        return n;
    };
    const int start = position - returnsBefore(position);
    const int end = position + length - returnsBefore(position + length);
    RichEdit1->SetSelStart(start);
    RichEdit1->SetSelLength(end - start);
}

void TIndexEditorDlg::FocusFormula()
{
    // Does nothing while the notes page hides the formula, as a hidden control cannot take the
    // focus.
    if (RichEdit1->Visible() && RichEdit1->CanFocus())
        RichEdit1->SetFocus();
}

// ---- buttons

void TIndexEditorDlg::Button3Click(TObject*) { TestCompile(); }

// Every refusal returns before SetModalResult, so the form stays open for correction. Name,
// description, password, flags and notes are written only after the test passes.
void TIndexEditorDlg::Button1Click(TObject*)
{
    if (Edit1->Enabled()) {
        const char8_t* refusal = nullptr;
        if (Edit1->Text().empty())
            refusal = u8"请指定指标的名称。  ";
        else if (GetKtIndexManager().FindIndex(Edit1->Text().substr(0, 15).c_str()))
            refusal = u8"指标名称已被占用，请使用其它名称。  ";
        if (refusal) {
            ShowBox(Handle(), GbkLiteral(refusal), u8"错误", MB_ICONWARNING);
            if (Edit1->CanFocus())
                Edit1->SetFocus();
            return;
        }
    }
    if (!TestCompile())
        return;
    // Clearing the array and copying at most its size less one leaves a terminating zero even when
    // the text is too long. Description and password follow the same pattern.
    std::memset(index.name, 0, sizeof index.name);
    std::strncpy(index.name, Edit1->Text().c_str(), sizeof index.name - 1);
    std::memset(index.description, 0, sizeof index.description);
    std::strncpy(index.description, Edit2->Text().c_str(), sizeof index.description - 1);
    std::memset(index.password, 0, sizeof index.password);
    if (CheckBox1->Checked())
        std::strncpy(index.password, Edit3->Text().c_str(), sizeof index.password - 1);
    // Joins the loaded flags with those now in index, then removes the password and placement
    // bits, so the controls alone decide them. Without the removal, changing from 1 to 2 would
    // give 1 | 2 = 3.
    uint32_t flags = (loadedFlags_ | index.flags) & ~(INDEX_PASSWORD | INDEX_PLACEMENT_MASK);
    if (CheckBox1->Checked())
        flags |= INDEX_PASSWORD;
    const int placement = Placement();
    flags |= uint32_t(placement);
    // The relative bit is set or cleared only for overlay; with another placement it keeps the
    // value from the joined flags.
    if (placement == 1)
        flags = CheckBox2->Checked() ? flags | INDEX_RELATIVE_OVERLAY : flags & ~INDEX_RELATIVE_OVERLAY;
    index.flags = flags;
    const std::string notes = EditText(Memo1);
    if (index.notes.Data())
        index.notes.Data()[0] = 0;
    index.SetNotes(notes.c_str());
    SetModalResult(mrOk);
}

// Builds the text to insert for a function, where each '#' at the end means one step back for the
// caret. DRAWICON gives "DRAWICON(,,)###", and three steps back from the end is just after the
// opening bracket. Tests by name come before those by maxArgs, so a listed name wins over its
// argument count; whatever matches nothing gets "()" with the caret inside.
std::string TIndexEditorDlg::TemplateFor(const CKtIndexFuncEntry& entry)
{
    const char* name = entry.name;
    const char* pattern = "%s()#";
    if (NameIn(name, {"DRAWBMP", "DRAWTEXT"}))
        pattern = "%s(,,'')#####";
    else if (NameIn(name, {"ISCONTRACT", "ISSTOCK"}))
        pattern = "%s('')##";
    else if (NameIn(name, {"DRAWICON", "FILLRGN"}))
        pattern = "%s(,,)###";
    else if (NameIn(name, {"DRAWBKBMP"}))
        pattern = "%s(,'')####";
    else if (NameIn(name, {"PARTLINE", "POLYLINE"}))
        pattern = "%s(,)##";
    else if (NameIn(name, {"DRAWGBK", "DRAWNUMBER", "DRAWKLINE", "DRAWBARLINE"}))
        pattern = "%s(,,,)####";
    else if (NameIn(name, {"STICKLINE", "DRAWLINE", "DRAWSL"}))
        pattern = "%s(,,,,)#####";
    else if (NameIn(name, {"ALIGN", "VALIGN", "LINETHICK", "CIRCLEDOT", "COLORSTICK", "CROSSDOT", "POINTDOT", "STICK",
                           "VOLSTICK", "PRECIS", "COLOR", "FONTSIZE"}))
        pattern = ",%s";
    else if (NameExactlyIn(name, {"+", "-", "*", "/", "<", ">", "<=", ">=", "=", "<>"}))
        pattern = "%s";
    else if (NameExactlyIn(name, {"()", "{}"}))
        pattern = "%s#";
    else if (std::strcmp(name, "\"\"") == 0)
        return "\"$\"##";
    else if (NameIn(name, {"AND", "OR"}))
        pattern = " %s ";
    else if (NameIn(name, {"REFLINE"}))
        pattern = "%s:;#";
    else if (entry.maxArgs == 2 || NameIn(name, {"MAX", "MIN"}))
        pattern = "%s(,)##";
    else if (entry.maxArgs == 0)
        pattern = "%s";
    else if (entry.maxArgs == 3)
        pattern = "%s(,,)###";
    char text[64];
    // The pattern is used as a format, so each one must contain exactly one %s. The result is cut
    // at 63 bytes, which could also drop '#' marks.
    std::snprintf(text, sizeof text, pattern, name);
    return text;
}

void TIndexEditorDlg::InsertTemplate(const std::string& text)
{
    std::string typed;
    int back = 0;
    // Splits the template into the characters to type and the steps back: "MAX(,)##" types
    // "MAX(,)" and moves two back, to just after the opening bracket.
    for (char c : text) {
        if (c == '#')
            ++back;
        else
            typed += ToUpperAscii(c);
    }
    FocusFormula();
    // Nothing to type leaves a selection standing.
    if (typed.empty())
        return;
    // Replaces the current selection, or inserts at the caret if there is none. The caret then
    // stands after the new text, which is the point the steps back are counted from.
    RichEdit1->SetSelText(typed);
    if (back > 0)
        RichEdit1->SetSelStart(RichEdit1->SelStart() - back);
}

void TIndexEditorDlg::Button4Click(TObject*)
{
    TIndexFunctionDlg picker(this);
    if (RunModal(picker) != mrOk)
        return;
    InsertTemplate(TemplateFor(picker.Entry()));
}

void TIndexEditorDlg::Button5Click(TObject*)
{
    if (!RichEdit1->Visible())
        return;
    if (!ColorDialog1->Execute()) {
        FocusFormula();
        return;
    }
    char text[16];
    // ColorToRGB turns system colours into real ones. The value has red in its lowest byte, so the
    // six digits read blue, green, red: pure red gives ",COLOR0000FF".
    std::snprintf(text, sizeof text, ",COLOR%06X", unsigned(ColorToRGB(ColorDialog1->Color) & 0xFFFFFF));
    InsertTemplate(text);
}

std::string TIndexEditorDlg::HelpPageHtml()
{
    // The position is the category number compared with e.category, so the order must not change.
    // Entry 0 is a blank placeholder, as the loop starts at 1.
    static const char8_t* const categories[TIndexFunctionDlg::kCategoryCount] = {
        u8"", u8"行情", u8"算术", u8"数学", u8"绘图", u8"时间", u8"逻辑", u8"统计", u8"引用", u8"运算符", u8"其它",
    };
    std::string html = u8"<html><head><meta charset=\"gbk\"><title>"_gbk + u8"公式函数帮助"_gbk +
                       u8"</title></head><body><h2>"_gbk + u8"公式函数帮助"_gbk + "</h2>";
    for (int c = 1; c < TIndexFunctionDlg::kCategoryCount; ++c) {
        html += "<h3>" + GbkLiteral(categories[c]) + "</h3>";
        auto add = [&](const CKtIndexFuncEntry& e) {
            if (e.category == c)
                html += "<p><b>" + HtmlEscaped(e.name) + "</b><br>" + HtmlEscaped(e.help) + "</p>";
        };
        CKtIndexFuncEntry e;
        // Both tables are read again for each category until their getter returns false. This
        // groups the entries under their headings while keeping table order, with the function
        // table before the help table.
        for (int i = 0; GetFunctionEntry(unsigned(i), &e); ++i)
            add(e);
        for (int i = 0; GetHelpEntry(unsigned(i), &e); ++i)
            add(e);
    }
    return html + "</body></html>";
}

void TIndexEditorDlg::Button6Click(TObject*)
{
    TForm page(this);
    page.SetCaption(u8"公式函数帮助"_gbk);
    page.SetPosition(poScreenCenter);
    page.SetBounds(0, 0, 640, 520);
    // The browser is owned by page, a local object, so it goes away with it; RunModal returns only
    // after the page is closed, which keeps both alive while shown.
    auto* browser = new TWebBrowser(&page);
    browser->SetParent(&page);
    browser->SetAlign(alClient);
    browser->LoadHtml(HelpPageHtml(), "kesta-help:formula");
    RunModal(page);
}

void TIndexEditorDlg::PopupMenu1Popup(TObject*)
{
    // Runs each time the menu opens, so the items reflect the selection, undo state and clipboard
    // of that moment.
    const bool selection = RichEdit1->SelLength() > 0;
    // The edit's own length: line breaks count one byte, no break after the last line.
    std::string text = RichEdit1->Text();
    std::erase(text, '\r');
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    const int length = int(text.size());
    N1->Enabled = RichEdit1->CanUndo();
    N3->Enabled = selection;
    N4->Enabled = selection;
    N6->Enabled = selection;
    N5->Enabled = Clipboard()->HasFormat(CF_TEXT);
    // Offered only if there is text and not all of it is selected. Counting the CRs would make
    // length too large, and a full selection would never be recognised.
    N8->Enabled = length > 0 && !(RichEdit1->SelStart() == 0 && RichEdit1->SelLength() == length);
}
