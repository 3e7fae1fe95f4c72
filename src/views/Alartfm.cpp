/*
 * Lists the engine's alarms in a grid and lets the user add, change and delete them. The form
 * keeps no list of its own: grid row r shows alarm r - 1 of the global engine, so each handler
 * that changes the engine's list calls FillGrid afterwards, or the next click would act on the
 * wrong alarm. Deleting also posts a message that makes the main frame renew its subscription. The
 * buttons, the menu and the grid's double click share the same handlers, which test the engine
 * pointer themselves. Closing hides the form, and ShowAlarmSettings shows and refills the same
 * one.
 */
#include "views/Alartfm.h"

#include "controls/FormLayout.h"
#include "controls/ModalFlags.h"
#include "controls/XPButton.h"
#include "controls/XPCheckBox.h"
#include "foundation/UserMessages.h"
#include "marketdata/MarketLookup.h"
#include "pages/FrameServices.h"
#include "platform/Gdi.h"
#include "platform/MessageBox.h"
#include "views/Alarm.h"
#include "views/AlarmWin.h"
#include "views/ModifyAlert.h"
#include "views/SelStockDlg.h"

#include <algorithm>
#include <cstdio>

TAlartfm* Alartfm = nullptr;

namespace {

constexpr int kGridHeight = 260;
constexpr int kToolHeight = 32;
constexpr int kButtonWidth = 64;
constexpr int kMarkSize = 12;
// A COLORREF is laid out as 0x00BBGGRR, so 0x0000E0 is a red and not a blue.
constexpr COLORREF kTriggeredColour = 0x0000E0;
constexpr COLORREF kArmedColour = 0x00A000;

// Posted, not sent: the click handler finishes before the frame deals with it. Without a frame
// window nothing happens.
void PostResubscribe()
{
    if (HWND frame = Frame()->FrameWindow())
        PostMessage(frame, WM_FRAME_RESUBSCRIBE, 0, 0);
}

// A limit that is not set gives an empty cell instead of a printed NaN. The buffer holds the
// largest float: 39 digits, a point and the 8 decimals FillGrid allows come to 48 characters.
std::string LimitText(float v, int decimals)
{
    if (!IsLimitSet(v))
        return {};
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(v));
    return text;
}

} // namespace

// A filled round mark: red for a triggered alarm, green for an armed one.
void DrawAlarmMark(HDC dc, int x, int y, int image)
{
    const COLORREF colour = image == 0 ? kTriggeredColour : kArmedColour;
    HBRUSH brush = CreateSolidBrush(colour);
    HPEN pen = CreatePen(PS_SOLID, 1, 0x404040);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    Ellipse(dc, x, y, x + kMarkSize, y + kMarkSize);
    // GDI objects must not be deleted while selected into a device context, so the old pen and
    // brush go back first.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    DeleteObject(pen);
    DeleteObject(brush);
}

// The order matters: the menu's handlers and FormCreate use the grid, panel and check boxes that
// BuildControls makes.
TAlartfm::TAlartfm(TComponent* owner) : TForm(owner)
{
    BuildControls();
    BuildMenu();
    FormCreate();
}

void TAlartfm::BuildControls()
{
    SetCaption(u8"预警设置"_gbk);
    SetFormStyle(fsStayOnTop);
    SetBorderStyle(bsSingle);
    SetBorderIcons(biSystemMenu | biMaximize);
    SetPosition(poScreenCenter);
    Font()->SetName("Tahoma");
    Font()->SetSize(9);
    BaseGrid = Make<TStringGrid>(this, 0, 0, 600, kGridHeight);
    BaseGrid->SetColCount(8);
    BaseGrid->SetFixedCols(0);
    BaseGrid->SetLeftCol(0);
    BaseGrid->SetFixedRows(1);
    BaseGrid->Options = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goColSizing | goRowSelect;

    ToolPanel = Make<TPanel>(this, 0, kGridHeight, 600, kToolHeight);
    ToolPanel->BevelOuter = bvNone;
    int x = 4;
    // Places the buttons from left to right, 66 pixels apart. After five of them and the one gap
    // of 8, x is 4 + 5 * 66 + 8 = 342, from which the check boxes are placed.
    auto tool = [&](const char8_t* caption, int gapBefore = 0) {
        x += gapBefore;
        TXPButton* b = Make<TXPButton>(ToolPanel, x, 4, kButtonWidth, kToolHeight - 8, caption);
        x += kButtonWidth + 2;
        return b;
    };
    BAdd = tool(u8"添加");
    BModify = tool(u8"修改");
    BEraise = tool(u8"删除");
    BRemoveAll = tool(u8"清空列表", 8);
    tbToolBar1 = tool(u8"报警记录");
    CBSound = Make<TXPCheckBox>(ToolPanel, x + 12, 8, 130, 18, u8"预警时播放声音");
    CBPopWin = Make<TXPCheckBox>(ToolPanel, x + 150, 8, 150, 18, u8"预警时弹出提示窗口");
    // Hidden, but still tied to the engine's popupSwitch by its handler and by FormCreate.
    CBPopWin->Hide();

    BAdd->OnClick = Bind(this, &TAlartfm::AddClick);
    BModify->OnClick = Bind(this, &TAlartfm::ModifyClick);
    BEraise->OnClick = Bind(this, &TAlartfm::DeleteClick);
    BRemoveAll->OnClick = Bind(this, &TAlartfm::RemoveAllClick);
    tbToolBar1->OnClick = [](TObject*) { ShowAlarmWindow(); };
    // The engine is looked up at each click, since the form can exist while there is none.
    CBSound->OnClick = [this](TObject*) {
        if (Alarm)
            Alarm->soundSwitch = CBSound->Checked() ? 1 : 0;
    };
    CBPopWin->OnClick = [this](TObject*) {
        if (Alarm)
            Alarm->popupSwitch = CBPopWin->Checked() ? 1 : 0;
    };
    BaseGrid->OnDblClick = Bind(this, &TAlartfm::ModifyClick);
    BaseGrid->OnDrawCell = Bind(this, &TAlartfm::DrawCell);
    BaseGrid->OnKeyDown = Bind(this, &TAlartfm::HideOnEscape);
    CBSound->OnKeyDown = Bind(this, &TAlartfm::HideOnEscape);
    CBPopWin->OnKeyDown = Bind(this, &TAlartfm::HideOnEscape);
    OnClose = [](TObject*, TCloseAction& action) { action = caHide; };
}

void TAlartfm::BuildMenu()
{
    MainMenu1 = new TMainMenu(this);
    // The form owns the items. A caption of "-" makes a separator line, and an item without a
    // handler serves as a heading for others.
    auto item = [this](TMenuItem* parent, const char8_t* caption, TNotifyEvent click = nullptr) {
        auto* i = new TMenuItem(this);
        i->SetCaption(GbkLiteral(caption));
        i->OnClick = std::move(click);
        parent->Add(i);
        return i;
    };
    TMenuItem* control = item(MainMenu1->Items(), u8"控制(&C)");
    item(control, u8"报警记录(&W)", [](TObject*) { ShowAlarmWindow(); });
    item(control, u8"-");
    item(control, u8"添加行(&A)", Bind(this, &TAlartfm::AddClick));
    item(control, u8"删除行(&D)", Bind(this, &TAlartfm::DeleteClick));
    item(control, u8"清空列表(&E)", Bind(this, &TAlartfm::RemoveAllClick));
    item(control, u8"-");
    item(control, u8"关闭(&C)", [this](TObject*) { Hide(); });
    TMenuItem* view = item(MainMenu1->Items(), u8"显示(&V)");
    // The handler reads ToolBarItem at the click, when the assignment of this call's result has
    // long been made. The item starts checked to agree with the visible panel.
    ToolBarItem = item(view, u8"工具栏(&T)", [this](TObject*) {
        ToolBarItem->SetChecked(!ToolBarItem->Checked());
        ToolPanel->SetVisible(ToolBarItem->Checked());
    });
    ToolBarItem->SetChecked(true);
    SetMenu(MainMenu1);
}

void TAlartfm::FormCreate()
{
    const char8_t* titles[8] = {u8"代码", u8"名称", u8"价格上限", u8"价格下限", u8"现手上限", u8"成交量上限", u8"持仓（金额）上限",
                             u8"状态"};
    for (int c = 0; c < 8; ++c)
        BaseGrid->SetCells(c, 0, GbkLiteral(titles[c]));
    // The column widths count in Chinese characters of the grid's font, so the canvas takes that
    // font before measuring.
    TCanvas* canvas = BaseGrid->Canvas();
    canvas->Font()->Assign(BaseGrid->Font());
    const int w = canvas->TextWidth(u8"商"_gbk);
    for (int c = 0; c <= 4; ++c)
        BaseGrid->SetColWidths(c, 4 * w + 10);
    BaseGrid->SetColWidths(5, 5 * w + 10);
    BaseGrid->SetColWidths(6, 8 * w + 10);
    BaseGrid->SetColWidths(7, 28);
    BaseGrid->SetDefaultRowHeight(canvas->TextHeight(u8"商"_gbk) + 4);
    // The columns take 5 * (4w + 10) + (5w + 10) + (8w + 10) + 28 = 33w + 98, and 20 pixels are
    // added. A change to a column width above must be carried into this sum.
    const int width = 33 * w + 118;
    SetClientWidth(width);
    BaseGrid->SetWidth(width);
    ToolPanel->SetWidth(width);
    SetClientHeight(kGridHeight + kToolHeight);
    if (Alarm) {
        CBSound->SetChecked(Alarm->soundSwitch != 0);
        CBPopWin->SetChecked(Alarm->popupSwitch != 0);
    }
    FillGrid();
}

// Rebuilds all rows from the engine. An alarm whose instrument has no name table entry keeps its
// row, with empty code and name and 2 decimals, because leaving it out would shift the rows
// against the engine's indexes.
void TAlartfm::FillGrid()
{
    BaseGrid->SetRowCount(1);
    const int count = Alarm ? Alarm->Count() : 0;
    for (int i = 0; i < count; ++i) {
        const AlarmData& a = Alarm->At(i);
        NameTableEntry* e = GetCodeRecord(a.instrument);
        // A damaged name table must not make a format of any width.
        const int decimals = e ? std::clamp<int>(e->decimals, 0, 8) : 2;
        const int r = i + 1;
        BaseGrid->SetRowCount(r + 1);
        BaseGrid->SetCells(0, r, e ? e->code : "");
        BaseGrid->SetCells(1, r, e ? e->name : "");
        BaseGrid->SetCells(2, r, LimitText(a.priceUp, decimals));
        BaseGrid->SetCells(3, r, LimitText(a.priceDown, decimals));
        BaseGrid->SetCells(4, r, LimitText(a.curVolume, 0));
        BaseGrid->SetCells(5, r, LimitText(a.volume, 0));
        BaseGrid->SetCells(6, r, LimitText(a.amount, 0));
        // The status is coded in blanks that show no text: two for triggered, one for armed.
        // DrawCell turns them into the coloured mark, so both places must change together.
        BaseGrid->SetCells(7, r, a.triggerFlags ? "  " : " ");
    }
    // A VCL grid needs a row below its fixed one. The status cell of this blank row is empty, so
    // DrawCell paints no mark there.
    if (count == 0) {
        BaseGrid->SetRowCount(2);
        for (int c = 0; c < 8; ++c)
            BaseGrid->SetCells(c, 1, "");
    }
    BaseGrid->SetFixedRows(1);
    BaseGrid->Invalidate();
}

void TAlartfm::DrawCell(TObject*, int col, int row, RECT rect, TGridDrawState)
{
    if (col != 7 || row < 1)
        return;
    const AnsiString cell = BaseGrid->Cells(col, row);
    if (cell.empty())
        return;
    DrawAlarmMark(BaseGrid->Canvas()->Handle(), rect.left + 5, rect.top + 1, cell == " " ? 1 : 0);
}

void TAlartfm::HideOnEscape(TObject*, WORD& key, TShiftState)
{
    if (key == VK_ESCAPE)
        Hide();
}

void TAlartfm::AddClick(TObject*)
{
    if (!Alarm)
        return;
    // Tested before the picker opens, so that the user does not choose an instrument for a full
    // list.
    if (Alarm->Count() >= TAlarm::kMaxAlarms) {
        ShowBox(Handle(), u8"报警项目个数已达到上限，无法添加。  "_gbk, u8"错误", MB_ICONERROR | MB_TOPMOST);
        return;
    }
    TSelStockDlg picker(this, 0, slPlain);
    // The picker lives on the stack, so the global pointer to it is cleared as soon as ShowModal
    // is done.
    ActiveSelStockDlg = &picker;
    int result;
    {
        // The inner braces end the modal state before AddAlarmFor runs.
        ModalScope flags;
        result = picker.ShowModal();
    }
    ActiveSelStockDlg = nullptr;
    if (result != mrOk || !picker.chosen.IsValid())
        return;
    if (AddAlarmFor(this, picker.chosen))
        FillGrid();
}

// Takes the alarm out of the engine while it is edited, so no quote can fire it meanwhile, and
// adds it again at the end. On cancel the untouched copy returns with its flags and time; on OK
// both are cleared, so the changed alarm is armed again.
void TAlartfm::ModifyClick(TObject*)
{
    const int r = BaseGrid->Row() - 1;
    if (!Alarm || r < 0 || r >= Alarm->Count())
        return;
    // A copy, not a reference, because RemoveAlarm below takes the element away.
    const AlarmData copy = Alarm->At(r);
    const AnsiString caption = AlarmInstrumentCaption(copy.instrument);
    // This way out must stay above RemoveAlarm, or the alarm would be lost.
    if (caption.empty())
        return;
    TModifyAlert dlg(this, copy);
    Alarm->RemoveAlarm(r);
    FillGrid();
    dlg.Label5->SetCaption(caption);
    int result;
    {
        ModalScope flags(true);
        result = dlg.ShowModal();
    }
    AlarmData back = copy;
    if (result == mrOk) {
        back = dlg.alarm;
        back.triggerFlags = 0;
        std::memset(&back.triggerTime, 0, sizeof back.triggerTime);
    }
    const int at = Alarm->alarms.Add(back);
    FillGrid();
    // The alarm has moved: of three alarms, the first comes back at index 2, so row 3 is selected.
    if (at >= 0)
        BaseGrid->SetRow(at + 1);
}

void TAlartfm::DeleteClick(TObject*)
{
    const int r = BaseGrid->Row() - 1;
    if (!Alarm || r < 0 || r >= Alarm->Count())
        return;
    NameTableEntry* e = GetCodeRecord(Alarm->At(r).instrument);
    char text[128];
    // The name goes into a fixed buffer; snprintf cuts a long one short instead of writing past
    // the end.
    std::snprintf(text, sizeof text, u8"删除 %s ？  "_gbk.c_str(), e ? e->name : "");
    if (ShowBox(Handle(), text, u8"确认", MB_ICONQUESTION | MB_YESNO | MB_TOPMOST) == IDNO)
        return;
    if (Alarm->RemoveAlarm(r)) {
        FillGrid();
        PostResubscribe();
    }
}

void TAlartfm::RemoveAllClick(TObject*)
{
    // An empty list returns before the question is asked.
    if (!Alarm || Alarm->Count() == 0)
        return;
    if (ShowBox(Handle(), u8"删除全部项目？  "_gbk, u8"确认", MB_ICONQUESTION | MB_YESNO | MB_TOPMOST) == IDNO)
        return;
    Alarm->alarms.RemoveAll();
    FillGrid();
    PostResubscribe();
}

void ShowAlarmSettings()
{
    if (!Alartfm)
        Alartfm = new TAlartfm(nullptr);
    Alartfm->Show();
    Alartfm->FillGrid();
}

TAlartfm::~TAlartfm()
{
    // Cleared only by the form it points to; ShowAlarmSettings then makes a new one.
    if (Alartfm == this)
        Alartfm = nullptr;
}
