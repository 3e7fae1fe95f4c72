/*
 * Carries an instrument between tables by drag and drop, as text of market folder and code parted
 * by a comma. A drop writes that text to a numbered file in the private data folder and posts the
 * number with the screen point to the view. InsertDroppedInstrument takes both, reads and deletes
 * the file, and moves or inserts the instrument in the shown user block. The saved block is the
 * master: the table's rows are loaded from it again after each change and then sorted.
 */
#include "views/ReportDragDrop.h"
#include "views/Report.h"

#include "foundation/UserMessages.h"
#include "marketdata/Blocks.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "pages/MultiViewMain.h"
#include "platform/Clipboard.h"
#include "platform/File.h"
#include "platform/MessageBox.h"
#include "platform/Path.h"
#include "platform/Time.h"
#include "platform/Text.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

constexpr size_t kHandOverReadSize = 260;
constexpr int kMaxHandOverTries = 1000;

// Added to the tick count in Drop, so two drops within one tick start their search at different
// numbers.
std::atomic<unsigned> g_dropSerial{0};

// The instrument a hand-over file names; the file is deleted in every case.
STKPTR ReadHandOverFile(unsigned n)
{
    STKPTR found = NoInstrument();
    const std::string path = HandOverPath(n);
    if (path.empty())
        return found;
    const int h = FileOpen(path, kFileRead);
    if (h >= 0) {
        char buf[kHandOverReadSize + 2] = {};
        const int64_t got = FileRead(h, buf, kHandOverReadSize);
        FileClose(h);
        // Bounded and terminated whatever the file holds.
        buf[std::clamp<int64_t>(got, 0, kHandOverReadSize)] = 0;
        // The file holds the folder, a NUL and the code. For "AB", NUL, "123", NUL, got is 7 and
        // folderLen 2, so the code starts at buf + 3. Without a NUL inside the bytes read there is
        // no code, and the instrument stays unset.
        const size_t folderLen = strnlen(buf, kHandOverReadSize);
        if (got > 0 && static_cast<int64_t>(folderLen) < got) {
            const char* code = buf + folderLen + 1;
            if (TMarketData* m = FindMarketByName(buf))
                if (NameTableEntry* e = FindCodeInMarketData(code, m))
                    found = STKPTR(*e);
        }
    }
    DeleteFile(path);
    return found;
}

} // namespace

std::string InstrumentDragText(STKPTR p)
{
    TMarketData* m = GetMarket(p.market);
    const NameTableEntry* e = GetCodeRecord(p);
    if (!m || !e)
        return {};
    std::string text = std::string(m->info.folder, strnlen(m->info.folder, sizeof m->info.folder)) + "," +
                       std::string(e->code, strnlen(e->code, sizeof e->code));
    // kDragTextSize counts the ending NUL, as the length test in Drop does.
    if (text.size() > kDragTextSize - 1)
        text.resize(kDragTextSize - 1);
    return text;
}

std::string HandOverPath(unsigned n)
{
    const std::string folder = GetPrivateDataFolder();
    return folder.empty() ? std::string() : folder + std::to_string(n) + ".txt";
}

long WriteHandOverFile(const std::string& bytes, unsigned start)
{
    unsigned n = start;
    for (int tries = 0; tries < kMaxHandOverTries; ++tries, ++n) {
        const std::string path = HandOverPath(n);
        if (path.empty())
            return -1;
        // A number already taken is passed over, so a file still waiting to be read is not
        // overwritten.
        if (FileAccess(path, 0))
            continue;
        const int h = FileOpen(path, kFileWrite | kFileCreate);
        if (h < 0)
            return -1;
        const bool ok = FileWrite(h, bytes.data(), bytes.size()) == static_cast<int64_t>(bytes.size());
        FileClose(h);
        // A partly written file is removed, so that no reader takes a cut code from it.
        if (!ok) {
            DeleteFile(path);
            return -1;
        }
        return static_cast<long>(n);
    }
    return -1;
}

bool CReportViewDropTarget::Drop(const std::string& dropped, POINT screen)
{
    // The text is bounded and ends at its first NUL, whatever the source sent.
    const std::string text = dropped.substr(0, std::min(dropped.find('\0'), dropped.size()));
    const size_t len = text.size() + 1;
    const size_t comma = text.find(',');
    if (len > kDragTextSize || comma == std::string::npos)
        return false;
    std::string bytes = text;
    bytes.push_back('\0');
    // The first comma becomes the NUL that ReadHandOverFile splits at.
    bytes[comma] = '\0';
    const long n = WriteHandOverFile(bytes, static_cast<unsigned>(GetTickCount()) + g_dropSerial++);
    if (n < 0)
        return false;
    // x goes in the low and y in the high 16 bits. Screen coordinates can be negative left of or
    // above the primary monitor: -5 travels as 0xFFFB and has to be read back as signed.
    const LPARAM point = static_cast<LPARAM>((static_cast<uint32_t>(screen.y & 0xFFFF) << 16) | (screen.x & 0xFFFF));
    PostMessage(view_, WM_VIEW_INSTRUMENT_DROPPED, static_cast<WPARAM>(n), point);
    return true;
}

void RegisterDropTarget(TReport* view)
{
    if (view->DropTarget)
        return;
    view->DropTarget = new CReportViewDropTarget(view->Handle());
    TextDropTarget target;
    target.CanDrop = [](const AnsiString& text, POINT) { return text.find(',') != std::string::npos; };
    // The callback keeps the bare view pointer, so ReleaseDropTarget has to run before the view
    // goes. Drop wants screen coordinates, hence the conversion.
    target.Drop = [view](const AnsiString& text, POINT client) {
        if (view->DropTarget)
            view->DropTarget->Drop(text, view->DrawGrid1->ClientToScreen(client));
    };
    RegisterTextDropTarget(view->DrawGrid1->Handle(), target);
}

void ReleaseDropTarget(TReport* view)
{
    if (!view->DropTarget)
        return;
    // Revoked before the target is deleted. The HandleAllocated test keeps Handle() from creating
    // a window just to revoke it.
    if (view->DrawGrid1 && view->DrawGrid1->HandleAllocated())
        RevokeTextDropTarget(view->DrawGrid1->Handle());
    delete view->DropTarget;
    view->DropTarget = nullptr;
}

void StartInstrumentDrag(TReport* view, STKPTR p)
{
    const std::string text = InstrumentDragText(p);
    if (!text.empty())
        BeginTextDrag(view->DrawGrid1->Handle(), text);
}

// Returns -1 when the drop is refused and 0 otherwise, also when the instrument already stood
// there. The file is read first, so a refused drop uses it up too.
int TReport::InsertDroppedInstrument(unsigned n, int x, int y)
{
    const STKPTR dropped = ReadHandOverFile(n);
    if (dropped.market >= MarketCount || !dropped.IsValid() || !ShownBlock || !ShownBlock->members)
        return -1;
    BlockRecord& b = *ShownBlock;
    const POINT client = DrawGrid1->ScreenToClient(POINT{x, y});
    int col = -1, row = -1;
    DrawGrid1->MouseToCell(client.x, client.y, col, row);
    const int fixed = DrawGrid1->FixedRows();
    // r is the data row under the point, or -1 outside the cells or below the last member. With
    // one fixed row and 5 members, grid row 3 gives 2, the title row 0, and grid row 6 gives -1.
    int r = col < 0 || row < 0 || row - fixed >= b.memberCount ? -1 : std::max(row - fixed, 0);
    if (b.kind < BLOCK_USER)
        return -1;
    const bool sorted = Attr.SortColumn != 0;
    const int count = b.memberCount;
    int f = -1;
    for (int i = 0; i < count && f < 0; ++i)
        if (b.members[i].market == dropped.market && b.members[i].index == dropped.index)
            f = i;
    auto renumber = [&] {
        for (int i = 0; i < b.memberCount; ++i) {
            b.members[i].order = static_cast<uint16_t>(i);
            std::memset(b.members[i].reserved, 0, sizeof b.members[i].reserved);
        }
    };
    if (f >= 0) {
        // Under a sort column the place in the block does not decide the row shown, so an
        // instrument already present is only selected.
        if (sorted) {
            const int oldTop = DrawGrid1->TopRow();
            Attr.Instrument = dropped;
            PlaceSelection(FindRow(dropped));
            DropCellCache();
            DrawGrid1->Invalidate();
            if (DrawGrid1->TopRow() != oldTop)
                PostResubscribe();
        } else {
            // Without SortDescending the block counts as shown backwards: of 5 members, row 1 is
            // member 3. A drop below the rows gives 5 there, which becomes 0, the member shown
            // last.
            int w = SortDescending ? (r < 0 ? count - 1 : r) : count - 1 - r;
            if (w >= count)
                w = 0;
            w = std::clamp(w, 0, count - 1);
            if (w != f) {
                const BLKSTKPTR moving = b.members[f];
                // Closes the gap at f and opens one at w: from 1 to 3, members 2 and 3 move up by
                // one; from 3 to 1, members 1 and 2 move down.
                if (f < w)
                    std::memmove(&b.members[f], &b.members[f + 1], sizeof(BLKSTKPTR) * static_cast<size_t>(w - f));
                else
                    std::memmove(&b.members[w + 1], &b.members[w], sizeof(BLKSTKPTR) * static_cast<size_t>(f - w));
                b.members[w] = moving;
                renumber();
                TBlockGroup::SaveUserBlocks();
                LoadRowsFromBlock();
                Attr.Instrument = dropped;
                SortResetPending = 0;
                SortByColumn(true);
                DrawGrid1->Invalidate();
            }
        }
    } else {
        // Checked before the shift below, which writes one member past the current count.
        if (count >= kMaxBlockMembers) {
            ShowBox(Handle(), u8"自选品种数量太多，请加至其它自选板块。  "_gbk, u8"错误", MB_ICONERROR | MB_TOPMOST);
            return -1;
        }
        int o = count;
        if (!sorted) {
            o = SortDescending ? (r < 0 ? count : r) : count - 1 - r;
            if (!SortDescending && o >= count)
                o = 0;
            // Unlike a move, an insertion may go to count itself, behind the last member.
            o = std::clamp(o, 0, count);
        }
        std::memmove(&b.members[o + 1], &b.members[o], sizeof(BLKSTKPTR) * static_cast<size_t>(count - o));
        BLKSTKPTR& m = b.members[o];
        std::memset(&m, 0, sizeof m);
        m.market = dropped.market;
        m.group = dropped.group;
        m.index = dropped.index;
        // Raised before renumber, which runs up to memberCount and so numbers the new member too.
        ++b.memberCount;
        renumber();
        TBlockGroup::SaveUserBlocks();
        LoadRowsFromBlock();
        // One row more for the titles, and at least one below them.
        DrawGrid1->SetRowCount(std::max(RowCount + 1, 2));
        Attr.Instrument = dropped;
        if (sorted)
            SelectGridRow(std::min((r < 0 ? RowCount - 1 : r) + 1, DrawGrid1->RowCount() - 1));
        SortResetPending = 0;
        SortByColumn(true);
        DropCellCache();
        DrawGrid1->Invalidate();
    }
    if (IsActivePane())
        SendToOrderEntry(Attr.Instrument);
    return 0;
}
