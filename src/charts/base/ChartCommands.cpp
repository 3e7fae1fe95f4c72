// The chart pane's context-menu commands, printing and the drop hand-over.
#include "charts/base/DrawView.h"
#include "charts/dialogs/BigAmount.h"
#include "charts/trend/TickData.h"

#include "controls/FormLayout.h"
#include "controls/ModalFlags.h"
#include "controls/XPButton.h"
#include "controls/XPCheckBox.h"
#include "controls/XPEdit.h"
#include "controls/XPUpDown.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/DisplaySettings.h"
#include "foundation/UserMessages.h"
#include "marketdata/Blocks.h"
#include "marketdata/DataAgent.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "options/CalcCenter.h"
#include "options/OptionsCalculator.h"
#include "pages/FrameServices.h"
#include "pages/MultiViewMain.h"
#include "platform/File.h"
#include "platform/MessageBox.h"
#include "platform/Path.h"
#include "platform/Printer.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "platform/VclDialogs.h"
#include "views/ViewDialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr uint8_t kDefUi = 6;
// "market,code" with its NUL: longer text is no instrument of ours.
constexpr size_t kMaxDropBytes = 84;
// More than a drop file written here can hold, and the limit of what is read whatever the size of
// the file found.
constexpr int kMaxDropRead = 260;
// A folder full of stale files cannot keep a drop looking for a free name forever.
constexpr int kMaxDropNames = 1000;

// Null for an invalid instrument, a market number outside the table or an empty slot, so callers
// have to test the result.
TMarketData* MarketOf(STKPTR p) { return p.IsValid() && p.market < MarketCount ? Markets[p.market] : nullptr; }

// One instrument picker at a time in the process.
bool pickerOpen = false;

// Writer and reader both build the path here, because only the number travels in the window
// message.
std::string DropFile(const std::string& folder, unsigned number)
{
    return folder + std::to_string(number) + ".txt";
}

}  // namespace

// --- the menu ------------------------------------------------------------------------------

void TDrawView::PopupMenu1Popup()
{
    NSync->SetChecked(Linked);
    const TMarketData* m = MarketOf(Attr.Instrument);
    // An unknown market does not count as an index group, so the tick and big-order entries stay
    // visible for it.
    const bool index = m && m->IsGroupType10_40_120(Attr.Instrument.group);
    Minfm->Visible = true;
    Tickfm->Visible = !index;
    dadantiqu->Visible = !index;
    // Built anew each time the menu opens, since blocks may have come or gone. Without the Clear
    // the old entries would stay beside the new ones.
    AddBk->Clear();
    for (int i = 0; i < BlockCount; ++i) {
        const BlockRecord& block = BlockTable[i];
        if (!block.inUse || block.kind < BLOCK_USER)
            continue;
        auto* item = new TMenuItem(this);
        char caption[kBlockNameSize + 1];
        // The precision stops the copy at the field's width, so a name that fills it without a NUL
        // is not read past its end. The extra byte of the caption holds the NUL.
        std::snprintf(caption, sizeof caption, "%.*s", int(kBlockNameSize), block.name);
        item->SetCaption(caption);
        // The tag is how AddToUserBlock learns which block was clicked.
        item->SetTag(block.id);
        item->OnClick = Bind(this, &TDrawView::AddToUserBlock);
        AddBk->Add(item);
    }
}

// Acts as if Escape had been pressed in the focused control, or in the pane when nothing has the
// focus. The key is posted, so it is handled after this click has returned.
void TDrawView::BackClick(TObject*)
{
    HWND target = Handle();
    if (TWinControl* focused = ActiveControl())
        target = focused->Handle();
    PostMessage(target, WM_KEYDOWN, VK_ESCAPE, 0);
}

// The pane travels as a bare pointer in a posted message, so it has to exist still when the page
// handles it.
void TDrawView::PaneCommand(UINT message) { PostMessage(Page->Handle(), message, 0, reinterpret_cast<LPARAM>(this)); }

// A call without a sender shows the T-style page for an option, unless the 0x8000 bit of Property
// is set. A click from the menu brings a sender and so gets the report.
void TDrawView::RepfmClick(TObject* sender)
{
    auto* calc = dynamic_cast<OptionsCalculator*>(CalcCenter::Instance()->GetCalculator(1));
    const bool option = calc && calc->IsOption(Attr.Instrument);
    PaneCommand(!sender && option && !(Attr.Property & 0x8000) ? WM_PANE_SHOW_TSTYLE : WM_PANE_SHOW_REPORT);
}

// Returns true only for a confirmed and valid choice. The modal loop keeps handling messages, so a
// second request can arrive while the picker is open; the flag turns it away and leaves chosen
// untouched.
bool TDrawView::PickInstrument(STKPTR& chosen)
{
    if (pickerOpen)
        return false;
    pickerOpen = true;
    // The picker starts from the instrument shown now, so after a cancel chosen may hold a valid
    // instrument. Callers must go by the return value.
    chosen = Attr.Instrument;
    bool ok;
    {
        ModalScope modal;
        ok = Frame()->PickInstrument(Handle(), chosen, Attr.CurrentBlock);
    }
    pickerOpen = false;
    return ok && chosen.IsValid();
}

void TDrawView::N2Click(TObject*)
{
    STKPTR chosen;
    if (PickInstrument(chosen))
        Notify(NOTIFY_SHOW, chosen, chosen.market, 0);
}

void TDrawView::AddToUserBlock(TObject* sender)
{
    // A sender that is not a menu item carries no block id and is ignored.
    if (auto* item = dynamic_cast<TMenuItem*>(sender))
        AddInstrumentToBlock(static_cast<int>(item->Tag()));
}

void TDrawView::AddInstrumentToBlock(int blockId)
{
    // The block store refuses ids outside the table, blocks not in use,
    // blocks that are not the user's, members already there and full blocks.
    TBlockGroup::AddUserBlockMember(blockId, Attr.Instrument);
    Frame()->NotifyViews(NOTIFY_BLOCK_CHANGED, Attr.Instrument, blockId, 0);
}

void TDrawView::A2Click(TObject*)
{
    if (AlarmEngineExists())
        AddPriceAlarm(this, Attr.Instrument);
}

// Reached from the menu and, with a null sender, from the volume header of the detail grid. It
// works on the side panel and does nothing while that is hidden.
void TDrawView::dadantiquClick(TObject*)
{
    if (!Panel1->Visible())
        return;
    TBigAmount dialog(this);
    dialog.Edit1->SetText(std::to_string(bigVol));
    dialog.UpDown1->SetPosition(bigVol);
    ConfigureMgr* settings = ConfigureMgr::Instance();
    dialog.XPCheckBox1->SetChecked(settings->GetInt(kDefUi, "UI", "BVEnabled", 0) != 0);
    // Stored at OK, so that a failed write keeps the dialog open with what was typed.
    dialog.Button1->OnClick = [&](TObject*) {
        // A single & on purpose of evaluation: both settings are written even when the first write
        // fails, where && would skip the second.
        const bool saved = settings->WriteInt(kDefUi, "UI", "BigVol", dialog.Volume())
                           & settings->WriteInt(kDefUi, "UI", "BVEnabled", dialog.XPCheckBox1->Checked() ? 1 : 0);
        if (!saved) {
            ShowBox(dialog.Handle(), u8"写文件失败，大单设置无法保存。  "_gbk, u8"错误", MB_ICONWARNING | MB_TOPMOST);
            // Takes back the button's result, so the modal loop goes on and the dialog stays open.
            dialog.SetModalResult(mrNone);
        }
    };
    if (RunModal(dialog) != mrOk)
        return;
    bigVol = dialog.Volume();
    // The threshold counts from 2, as in FillDetailGrid. -1 means not yet subscribed, which keeps
    // a second change of the threshold from subscribing again.
    if (bigVol > 1 && tickAgent == -1)
        tickAgent = SubscribeDataAgent(Attr.Instrument, AGENT_TICKS, 0, reinterpret_cast<intptr_t>(Handle()), 0);
    StringGrid1->Invalidate();
    // Forced, so that the grid jumps to the newest trades even in browse mode: a new threshold
    // changes which trade each row stands for.
    FillDetailGrid(true);
    StringGrid1->Update();
}

// --- printing --------------------------------------------------------------------------------

namespace {

// Everything but the background and the chart's quiet colours prints black.
bool PrintsBlack(COLORREF c)
{
    // GetPixel gives this value for a point it cannot read. Such a point stays white.
    if (c == CLR_INVALID)
        return false;
    for (COLORREF quiet : {ColorTable[0], GetSysColor(COLOR_BTNFACE), ColorTable[16], ColorTable[33], ColorTable[62],
                           ColorTable[63]})
        if (c == quiet)
            return false;
    return true;
}

}  // namespace

// True when one is wide and the other is tall. A page of 3600 by 5000 and a pane of 800 by 600
// differ, so the picture is turned. A square on either side is never turned, as nothing would be
// gained.
bool TDrawView::PrintTurned(int pageWidth, int pageHeight, int width, int height)
{
    return pageWidth != pageHeight && width != height && (pageWidth > pageHeight) != (width > height);
}

// Repaints the pane in a print pass, copies its pixels from the screen, reduces them to black and
// white and stretches the result onto the page. What prints is therefore what the pane shows at
// that moment, at screen resolution.
void TDrawView::Print()
{
    {
        // The block ends the dialog and its modal scope before the pane is repainted and its
        // pixels are read.
        TPrintDialog dialog(this);
        ModalScope modal;
        if (!dialog.Execute())
            return;
    }
    const int w = ClientWidth(), h = ClientHeight();
    // The print flag holds for this one repaint. The render flag is set again afterwards, so that
    // the next repaint draws the normal picture instead of keeping the print version.
    drawFlags = DRAW_PRINT_PASS | DRAW_NEEDS_RENDER;
    Repaint();
    drawFlags = DRAW_NEEDS_RENDER;
    // Every failure after the print pass ends here, because the pane has to be painted back to its
    // normal look as well.
    auto fail = [this](const char8_t* text) {
        ShowBox(Handle(), GbkLiteral(text), u8"错误", MB_ICONERROR | MB_TOPMOST);
        Repaint();
    };
    if (w <= 0 || h <= 0)
        return fail(u8"系统资源不足，打印失败。  ");
    TPrinter* printer = Printer();
    if (!printer->BeginDoc())
        return fail(u8"准备打印时出现错误。  ");
    HDC page = printer->Canvas()->Handle();
    int pw = printer->PageWidth(), ph = printer->PageHeight();
    // A margin of one twentieth on each side: a page 4000 wide gets 200 left and right and keeps
    // 3600.
    const int mx = pw / 20, my = ph / 20;
    pw -= 2 * mx;
    ph -= 2 * my;

    SYSTEMTIME now{};
    GetLocalTime(&now);
    char header[64];
    std::snprintf(header, sizeof header, GbkLiteral(u8"%d 衡远").c_str(), now.wYear);
    HFONT font = CreateFont(48, 0, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u8"宋体"_gbk.c_str());
    HGDIOBJ oldFont = SelectObject(page, font);
    SetTextColor(page, RGB(0, 0, 0));
    SetBkMode(page, TRANSPARENT);
    // The header lies in the top margin: 48 high and starting 56 above the picture, it leaves a
    // gap of 8.
    TextOut(page, mx, my - 56, header, static_cast<int>(std::strlen(header)));
    SelectObject(page, oldFont);
    DeleteObject(font);

    const bool turned = PrintTurned(pw, ph, w, h);
    // The smaller ratio lets both sides fit. With 3600 by 5000 and a turned pane of 800 by 600 it
    // is min(5000/800, 3600/600) = 6, so W is 600*6-1 = 3599 and H is 800*6-1 = 4799.
    const float s = turned ? std::min(float(ph) / w, float(pw) / h) : std::min(float(pw) / w, float(ph) / h);
    const int W = static_cast<int>((turned ? h : w) * s) - 1, H = static_cast<int>((turned ? w : h) * s) - 1;
    {
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
        HGDIOBJ oldPen = SelectObject(page, pen);
        HGDIOBJ oldBrush = SelectObject(page, GetStockObject(NULL_BRUSH));
        // Lies just outside the picture, so the StretchBlt further down does not paint over it.
        // The brush is empty to leave the inside alone.
        Rectangle(page, mx - 1, my - 1, mx + W + 2, my + H + 2);
        SelectObject(page, oldBrush);
        SelectObject(page, oldPen);
        DeleteObject(pen);
    }
    HDC screen = GetDC(Handle());
    // One context holds the pane as it stands, the other the black and white version, whose bitmap
    // has its sides swapped when turned.
    HDC copy = CreateCompatibleDC(screen), picture = CreateCompatibleDC(screen);
    HBITMAP copyBitmap = CreateCompatibleBitmap(screen, w, h);
    HBITMAP pictureBitmap = CreateCompatibleBitmap(screen, turned ? h : w, turned ? w : h);
    bool ok = copy && picture && copyBitmap && pictureBitmap;
    // Nothing is selected unless all four objects exist. The saved handles then tell the cleanup
    // what has to be put back.
    HGDIOBJ oldCopy = ok ? SelectObject(copy, copyBitmap) : nullptr;
    HGDIOBJ oldPicture = ok ? SelectObject(picture, pictureBitmap) : nullptr;
    ok = ok && BitBlt(copy, 0, 0, w, h, screen, 0, 0, SRCCOPY);
    if (ok) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const COLORREF c = PrintsBlack(GetPixel(copy, x, y)) ? RGB(0, 0, 0) : RGB(255, 255, 255);
                // A quarter turn clockwise: the pane's top left point (0, 0) goes to (h-1, 0), the
                // top right corner of the picture.
                if (turned)
                    SetPixel(picture, h - 1 - y, x, c);
                else
                    SetPixel(picture, x, y, c);
            }
        ok = StretchBlt(page, mx, my, W, H, picture, 0, 0, turned ? h : w, turned ? w : h, SRCCOPY);
    }
    // The old bitmaps go back first, since GDI does not delete a bitmap that is still selected
    // into a context.
    if (oldCopy)
        SelectObject(copy, oldCopy);
    if (oldPicture)
        SelectObject(picture, oldPicture);
    for (HBITMAP b : {copyBitmap, pictureBitmap})
        if (b)
            DeleteObject(b);
    for (HDC d : {copy, picture})
        if (d)
            DeleteDC(d);
    ReleaseDC(Handle(), screen);
    if (!ok) {
        // Drops the whole job, so that no page with just the header and the frame comes out.
        printer->Abort();
        return fail(u8"系统资源不足，打印失败。  ");
    }
    if (!printer->EndDoc())
        return fail(u8"准备打印时出现错误。  ");
    Repaint();
}

// --- drop hand-over --------------------------------------------------------------------------

std::string TDrawView::DropFolder()
{
    // An empty result means there is no private folder, and both the writer and the reader give up
    // on it.
    const std::string base = GetPrivateDataFolder();
    if (base.empty())
        return {};
    const std::string folder = base + "drops/";
    CreateDirectory(folder);
    // The data folder is private (0700); the files are made 0600.
    return folder;
}

// Counts up to the first NUL: 83 characters and their NUL just fit. The comma is required because
// HandOverDrop splits there without looking again.
bool TDrawView::DropTextAcceptable(const AnsiString& text)
{
    const size_t length = std::strlen(text.c_str());
    return length + 1 <= kMaxDropBytes && std::memchr(text.c_str(), ',', length) != nullptr;
}

// Passes a dropped instrument to the pane through a small file and a posted message with its
// number. TakeDroppedInstrument reads and deletes the file later, so the drop itself returns at
// once.
bool TDrawView::HandOverDrop(const AnsiString& text, POINT at)
{
    if (!DropTextAcceptable(text))
        return false;
    // The text up to its first NUL, the first comma turned into a NUL.
    std::string bytes(text.c_str(), std::strlen(text.c_str()) + 1);
    // "shfe,cu2405" becomes two strings, each with its NUL, in the form the reader expects. Later
    // commas stay part of the code.
    bytes[bytes.find(',')] = 0;
    const std::string folder = DropFolder();
    if (folder.empty())
        return false;
    // Shared by all panes of the process. The tick count makes it likely that another process
    // starts from other numbers; a clash is caught when the file is created.
    static unsigned next = GetTickCount();
    for (int tries = 0; tries < kMaxDropNames; ++tries) {
        const unsigned number = next++;
        // Create-new refuses a name that exists, so a drop still waiting to be read is not
        // overwritten.
        const int h = FileOpen(DropFile(folder, number), kFileWrite | kFileCreateNew);
        if (h < 0) {
            // Only a name already taken is worth another number. Any other failure would most
            // likely repeat, so it ends the drop.
            if (LastOpenFoundFile())
                continue;
            return false;
        }
        const bool written = FileWrite(h, bytes.data(), bytes.size()) == static_cast<int64_t>(bytes.size());
        FileClose(h);
        if (!written) {
            // No message will name this file, so nobody else would remove it.
            DeleteFile(DropFile(folder, number));
            return false;
        }
        // Packs x into the low and y into the high 16 bits: (10, 20) gives 0x0014000A. The mask
        // keeps a negative x from spilling into y.
        PostMessage(Handle(), WM_VIEW_INSTRUMENT_DROPPED, number,
                    static_cast<LPARAM>((at.x & 0xFFFF) | ((at.y & 0xFFFF) << 16)));
        return true;
    }
    return false;
}

void TDrawView::TakeDroppedInstrument(unsigned number)
{
    ActivatePane();
    const std::string folder = DropFolder();
    if (folder.empty())
        return;
    const std::string path = DropFile(folder, number);
    char bytes[kMaxDropRead] = {};
    int64_t got = -1;
    const int h = FileOpen(path, kFileRead);
    if (h >= 0) {
        got = FileRead(h, bytes, sizeof bytes);
        FileClose(h);
    }
    // Deleted before the content is checked, so a malformed file goes too and a drop is used at
    // most once.
    DeleteFile(path);
    // Covers a file that could not be opened (-1) as well as an empty one.
    if (got <= 0)
        return;
    // Both strings and their NUL bytes must lie inside what was read.
    const char* end = bytes + got;
    const char* market = bytes;
    const char* marketEnd = static_cast<const char*>(std::memchr(market, 0, end - market));
    if (!marketEnd)
        return;
    const char* code = marketEnd + 1;
    // When the market's NUL was the last byte read, code points at the end and there is nothing to
    // search.
    if (code >= end || !std::memchr(code, 0, end - code))
        return;
    for (int m = 0; m < MarketCount; ++m) {
        // The first market whose folder matches, in either case, decides. If it does not know the
        // code the drop ends silently, without trying the other markets.
        if (!Markets[m] || !EqualsNoCase(Markets[m]->info.folder, market))
            continue;
        if (const NameTableEntry* e = FindCodeInMarket(code, static_cast<uint8_t>(m)))
            Notify(NOTIFY_SHOW, STKPTR(*e), m, 0);
        return;
    }
}
