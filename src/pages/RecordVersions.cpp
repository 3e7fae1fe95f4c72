/*
 * Converts the fixed-size view and pane records of page files into the current structures, and
 * packs a view record for storage. For older formats a layout table holds the byte offsets, and
 * one routine per record kind copies by that table. Both readers start from a Blank structure,
 * check the counts and fill missing fields from settings or defaults. Neither receives a buffer
 * length, so the caller must supply as many bytes as the size function gives for the same version.
 * After a false result the target may be half filled.
 */
#include "pages/RecordVersions.h"

#include "foundation/ConfigureMgr.h"

#include <algorithm>
#include <cstring>

namespace {

// Where the fields of an old view record lie; -1: the version has no such field.
struct ViewLayout {
    int start;        // version 14 stores a whole version-13 record behind its own
    int columnBytes;
    int blocks, blockWidth, blockSlots;
    int graphCount;   // Graphs, Cycle and Flags follow at +4, +100, +104
    int tableZoom, cycleCount;
    int detailItems, detailBytes;
    int property, webUrl;
    int names, nameSlots; // block names of a quote table
    int text;             // "%s %s" of the instrument
};

// The offsets must add up to the size in ViewRecordSize. In version 5 the graph part begins at
// 160, so Flags lie at 160 + 104 = 264 and end at 268, the record size.
constexpr ViewLayout kV5{0, 64, 92, 4, 16, 160, -1, -1, -1, 0, -1, -1, -1, 0, -1};
constexpr ViewLayout kV7{0, 64, 92, 4, 16, 160, -1, -1, -1, 0, -1, -1, 268, 16, -1};
constexpr ViewLayout kV8{0, 64, 92, 4, 16, 160, 268, 272, -1, 0, -1, -1, 276, 16, -1};
constexpr ViewLayout kV10{0, 64, 92, 4, 16, 160, 268, 272, -1, 0, -1, -1, 276, 16, 532};
// From here on block ids take 2 bytes and there are 64 slots. The names take 64 * 16 = 1024 bytes,
// from 340 to 1364, where the text begins.
constexpr ViewLayout kV11{0, 64, 92, 2, 64, 224, 332, 336, -1, 0, -1, -1, 340, 64, 1364};
constexpr ViewLayout kV12{0, 64, 92, 2, 64, 224, 332, 336, 340, 32, 372, -1, 376, 64, 1400};
constexpr ViewLayout kV13{0, 64, 92, 2, 64, 224, 332, 336, 340, 32, 372, 376, 504, 64, 1528};
// The other offsets count from start, so the text ends at 568 + 1528 + 32 = 2128, the size of the
// whole record.
constexpr ViewLayout kV14{568, 64, 92, 2, 64, 224, 332, 336, 340, 32, 372, 376, 504, 64, 1528};

const ViewLayout* LayoutOfView(int version)
{
    switch (version) {
    case 5: return &kV5;
    case 7: return &kV7;
    case 8:
    case 9: return &kV8;
    case 10: return &kV10;
    case 11: return &kV11;
    case 12: return &kV12;
    case 13: return &kV13;
    case 14: return &kV14;
    default: return nullptr;
    }
}

// Where the fields of a pane data record lie. From TrendGraphCount to the
// four flag bytes all versions agree (3,600 bytes).
struct DataLayout {
    int blockWidth, blockSlots; // Blocks at 8, then ColumnCount, FixedColumns, SortColumn, Columns
    int columnBytes;
    int chunk;
    int areaRatios, overlayNames, property, blockNames;
};
constexpr int kChunkBytes = 3600;

// The chunk follows the columns directly: 8 + 16 * 4 up to the end of the blocks, 12 for the three
// numbers and 64 column bytes give 148.
constexpr DataLayout kD5{4, 16, 64, 148, -1, -1, -1, -1};
constexpr DataLayout kD7{4, 16, 64, 148, 3752, -1, -1, -1};
constexpr DataLayout kD10{4, 16, 64, 148, 3752, 3784, -1, -1};
constexpr DataLayout kD12{2, 64, 64, 212, 3812, 3832, 4120, -1};
constexpr DataLayout kD15{2, 64, 128, 276, 3876, 3896, 4152, -1};
constexpr DataLayout kD16{2, 64, 128, 276, 3876, 3896, 4152, 4160};

const DataLayout* LayoutOfData(int version)
{
    switch (version) {
    case 5: return &kD5;
    case 7: return &kD7;
    case 8:
    case 9: return &kD7; // the 8 further bytes carry nothing over
    case 10: return &kD10;
    case 11:
    case 12:
    case 13:
    case 14: return &kD12;
    case 15: return &kD15;
    case 16: return &kD16;
    default: return nullptr;
    }
}

// Copied bytewise, since an offset into the record need not be aligned for an int32_t; the byte
// order is the machine's own.
int32_t I32(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Callers store the result as uint16_t, so only the low half of a 4-byte id stays: 0x00010005
// would become 5.
uint32_t BlockAt(const uint8_t* p, int width)
{
    if (width == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    return static_cast<uint32_t>(I32(p));
}

std::string SettingWebUrl() { return ConfigureMgr::Instance()->GetString(6, "News", "WebURL1", ""); }

uint32_t SettingProperty() { return static_cast<uint32_t>(ConfigureMgr::Instance()->GetInt(6, "UI", "Property", 0)); }

// The column and block limits come from the stored layout, which may be smaller than the current
// arrays: 65 columns fail for a record with 64 column bytes. A K-line view also needs at least one
// graph.
bool CountsInRange(const VIEW_ATTR_15& a, int columnBytes, int blockSlots)
{
    if (a.ColumnCount < 0 || a.ColumnCount > columnBytes || a.BlockCount < 0 || a.BlockCount > blockSlots)
        return false;
    if (a.GraphCount < 0 || a.GraphCount > kMaxViewGraphs)
        return false;
    return a.ViewKind != VIEW_KLINE || a.GraphCount >= 1;
}

// A quote table's blocks by their stored names.
void RefindBlocks(VIEW_ATTR_15& a, const uint8_t* names, int slots)
{
    if (a.ViewKind != VIEW_REPORT)
        return;
    uint16_t ids[kMaxViewBlocks] = {};
    const int found = ResolveBlockIds(reinterpret_cast<const char*>(names), std::min(a.BlockCount, slots), ids,
                                      std::min(slots, kMaxViewBlocks));
    // Clearing first leaves zeros behind the ids. If the lookup returns 3 for 5 stored names,
    // BlockCount becomes 3 and the slots from 3 on are 0.
    std::memset(a.Blocks, 0, sizeof a.Blocks);
    std::memcpy(a.Blocks, ids, sizeof(uint16_t) * size_t(found));
    a.BlockCount = found;
}

void RefindInstrument(VIEW_ATTR_15& a, const uint8_t* text)
{
    // The 33rd byte stays zero and ends a text that fills all 32. If the lookup fails, Instrument
    // keeps the value it had.
    char buffer[33] = {};
    std::memcpy(buffer, text, 32);
    STKPTR found;
    if (FindInstrumentText(buffer, found))
        a.Instrument = found;
}

bool ReadOldViewRecord(int version, const ViewLayout& l, const uint8_t* base, VIEW_ATTR_15& a)
{
    const uint8_t* r = base + l.start;
    // These 20 bytes must lie in VIEW_ATTR_15 just as in the stored records; moving one of the
    // members would break the reading of old files.
    std::memcpy(static_cast<void*>(&a), r, 20); // kind, instrument, column counts and sort column
    std::memcpy(a.Columns, r + 20, size_t(l.columnBytes));
    a.BlockCount = I32(r + 84);
    a.CurrentBlock = I32(r + 88);
    for (int i = 0; i < l.blockSlots; ++i)
        a.Blocks[i] = static_cast<uint16_t>(BlockAt(r + l.blocks + i * l.blockWidth, l.blockWidth));
    a.GraphCount = I32(r + l.graphCount);
    std::memcpy(a.Graphs, r + l.graphCount + 4, sizeof a.Graphs);
    a.Cycle = r[l.graphCount + 100];
    std::memcpy(&a.Flags, r + l.graphCount + 104, 4);
    // Checked before the block names are looked up, because RefindBlocks uses BlockCount as the
    // number of names to read.
    if (!CountsInRange(a, l.columnBytes, l.blockSlots))
        return false;
    if (l.names >= 0)
        RefindBlocks(a, r + l.names, l.nameSlots);
    if (l.tableZoom >= 0) {
        a.TableZoom = I32(r + l.tableZoom);
        a.CycleCount = I32(r + l.cycleCount);
        // Version 9 shares this layout but keeps its stored count. In version 8 a quote table gets
        // -1, as in the formats without the field.
        if (version == 8 && a.ViewKind == VIEW_REPORT)
            a.CycleCount = -1;
    } else {
        a.TableZoom = 1;
        a.CycleCount = a.ViewKind == VIEW_REPORT ? -1 : 1;
    }
    if (l.detailItems >= 0)
        std::memcpy(a.DetailItems, r + l.detailItems, size_t(l.detailBytes));
    a.Property = l.property >= 0 ? static_cast<uint32_t>(I32(r + l.property)) : SettingProperty();
    if (l.webUrl >= 0)
        std::memcpy(a.WebUrl, r + l.webUrl, kWebUrlSize);
    else
        ConfigureMgr::CopyToBuffer(a.WebUrl, kWebUrlSize, SettingWebUrl());
    a.WebUrl[kWebUrlSize - 1] = 0;
    if (l.text >= 0)
        RefindInstrument(a, r + l.text);
    return true;
}

} // namespace

size_t ViewRecordSize(int version)
{
    switch (version) {
    case 5: return 268;
    case 7: return 524;
    case 8:
    case 9: return 532;
    case 10: return 564;
    case 11: return 1396;
    case 12: return 1432;
    case 13: return 1560;
    case 14: return 2128;
    case 15:
    case 16: return kViewFileRecord15;
    default: return 0;
    }
}

size_t PaneDataRecordSize(int version)
{
    switch (version) {
    case 5: return 3752;
    case 7: return 3776;
    case 8:
    case 9: return 3784;
    case 10: return 4040;
    case 11:
    case 12:
    case 13:
    case 14: return 4128;
    case 15: return kPaneData15Size;
    case 16: return kPaneDataSize;
    default: return 0;
    }
}

bool ReadViewRecord(int version, const uint8_t* bytes, VIEW_ATTR_15& attr)
{
    attr = VIEW_ATTR_15(VIEW_ATTR_15::Blank{});
    if (const ViewLayout* l = LayoutOfView(version))
        return ReadOldViewRecord(version, *l, bytes, attr);
    if (version != 15 && version != 16)
        return false;
    std::memcpy(static_cast<void*>(&attr), bytes, kViewAttrImage);
    // Whatever the record holds here is dropped; PackViewRecord stores zero as well.
    attr.ListSlot = 0;
    attr.WebUrl[kWebUrlSize - 1] = 0;
    if (!CountsInRange(attr, kMaxViewColumns, kMaxViewBlocks))
        return false;
    RefindBlocks(attr, bytes + kViewAttrImage, kMaxViewBlocks);
    RefindInstrument(attr, bytes + 1684);
    return true;
}

bool ReadPaneDataRecord(int version, const uint8_t* r, MVCDATA_16& d)
{
    const DataLayout* l = LayoutOfData(version);
    if (!l)
        return false;
    d = MVCDATA_16(MVCDATA_16::Blank{});
    d.BlockCount = I32(r);
    d.CurrentBlock = I32(r + 4);
    for (int i = 0; i < l->blockSlots; ++i)
        d.Blocks[i] = static_cast<uint16_t>(BlockAt(r + 8 + i * l->blockWidth, l->blockWidth));
    // Offset of the three numbers behind the blocks: 8 + 16 * 4 = 72 for version 5, 8 + 64 * 2 =
    // 136 from version 11 on.
    const int counts = 8 + l->blockSlots * l->blockWidth;
    d.ColumnCount = I32(r + counts);
    d.FixedColumns = I32(r + counts + 4);
    d.SortColumn = I32(r + counts + 8);
    std::memcpy(d.Columns, r + counts + 12, size_t(l->columnBytes));
    // One copy fills a run of members beginning at TrendGraphCount, so their order and sizes in
    // MVCDATA_16 must stay as stored. GraphCount arrives with it, which is why the counts are
    // tested only afterwards.
    std::memcpy(&d.TrendGraphCount, r + l->chunk, kChunkBytes);
    if (d.BlockCount < 0 || d.BlockCount > l->blockSlots || d.ColumnCount < 0 || d.ColumnCount > l->columnBytes ||
        d.GraphCount < 0 || d.GraphCount > kMaxViewGraphs)
        return false;
    if (l->areaRatios >= 0)
        std::memcpy(d.AreaRatios, r + l->areaRatios, sizeof d.AreaRatios);
    if (l->overlayNames >= 0) {
        std::memcpy(d.OverlayNames, r + l->overlayNames, sizeof d.OverlayNames);
        d.SyncOverlayNames(false);
    } else {
        d.SyncOverlayNames(true);
    }
    d.Property = l->property >= 0 ? static_cast<uint32_t>(I32(r + l->property)) : SettingProperty();
    // Both branches need Blocks and BlockCount in place, so this stays behind the copying and the
    // count check.
    if (l->blockNames >= 0) {
        std::memcpy(d.BlockNames, r + l->blockNames, sizeof d.BlockNames);
        d.ResolveBlockNames();
    } else {
        d.StoreBlockNames();
    }
    return true;
}

void PackViewRecord(const VIEW_ATTR_15& attr, uint8_t out[kViewFileRecord15])
{
    // Name slots that are not written below stay zero, and so does the whole name area of a view
    // that is no quote table.
    std::memset(out, 0, kViewFileRecord15);
    std::memcpy(out, &attr, kViewAttrImage);
    VIEW_ATTR_15 image(VIEW_ATTR_15::Blank{});
    std::memcpy(static_cast<void*>(&image), out, kViewAttrImage);
    image.ListSlot = 0;
    std::memcpy(out, &image, kViewAttrImage);
    // The clamp keeps the names inside their area: slot 63 begins at 660 + 16 * 63 = 1668 and ends
    // at 1684, where the instrument's text starts.
    if (attr.ViewKind == VIEW_REPORT)
        for (int i = 0; i < std::clamp(attr.BlockCount, 0, kMaxViewBlocks); ++i)
            BlockNameOf(attr.Blocks[i], reinterpret_cast<char*>(out + kViewAttrImage + 16 * i));
    InstrumentText(attr.Instrument, reinterpret_cast<char*>(out + 1684), 32);
}
