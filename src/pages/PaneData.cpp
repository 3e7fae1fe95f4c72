#include "pages/PaneData.h"

#include "foundation/ConfigureMgr.h"
#include "marketdata/Blocks.h"
#include "marketdata/MarketLookup.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

STKPTR OverlayEnd()
{
    STKPTR p;
    p.market = 255;
    p.group = 255;
    p.index = 0xFFFF;
    return p;
}

bool IsOverlayEnd(const STKPTR& p) { return p.market == 255 && p.group == 255 && p.index == 0xFFFF; }

MVCDATA_16::MVCDATA_16()
{
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    SetEndMarkers();
    Property = static_cast<uint32_t>(ConfigureMgr::Instance()->GetInt(6, "UI", "Property", 0));
}

MVCDATA_16::MVCDATA_16(Blank) { std::memset(static_cast<void*>(this), 0, sizeof *this); }

void MVCDATA_16::SetEndMarkers()
{
    for (int i = 0; i < 6; ++i) {
        std::memset(&Params[i][0], 0xFF, sizeof(double));
        std::memset(RefLines[i][0].bytes + 8, 0xFF, 8);
    }
    for (int i = 0; i < kMaxMainIndicators; ++i)
        std::memset(&MainParams[i][0], 0xFF, sizeof(double));
    Overlays[0] = OverlayEnd();
}

void MVCDATA_16::StoreBlockNames()
{
    std::memset(BlockNames, 0, sizeof BlockNames);
    const int n = std::clamp(BlockCount, 0, 64);
    for (int i = 0; i < n; ++i)
        BlockNameOf(Blocks[i], BlockNames[i]);
}

void MVCDATA_16::ResolveBlockNames()
{
    // A record that named no block stays without one, so a reload saves the same bytes.
    if (BlockCount <= 0)
        return;
    BlockCount = ResolveBlockIds(&BlockNames[0][0], std::clamp(BlockCount, 0, 64), Blocks, 64);
}

void MVCDATA_16::SyncOverlayNames(bool store)
{
    if (store) {
        std::memset(OverlayNames, 0, sizeof OverlayNames);
        for (int i = 0; i < kMaxOverlays && !IsOverlayEnd(Overlays[i]); ++i)
            InstrumentText(Overlays[i], OverlayNames[i], kOverlayNameSize);
        return;
    }
    for (int i = 0; i < kMaxOverlays; ++i) {
        char text[kOverlayNameSize + 1] = {};
        std::memcpy(text, OverlayNames[i], kOverlayNameSize);
        if (!FindInstrumentText(text, Overlays[i])) {
            Overlays[i] = OverlayEnd();
            break;
        }
    }
}

void InstrumentText(const STKPTR& p, char* out, size_t size)
{
    std::memset(out, 0, size);
    const NameTableEntry* entry = GetCodeRecord(p);
    const TMarketData* market = GetMarket(p.market);
    if (!entry || !market)
        return;
    char code[sizeof entry->code + 1] = {};
    std::memcpy(code, entry->code, sizeof entry->code);
    std::snprintf(out, size, "%.*s %s", int(strnlen(market->info.folder, sizeof market->info.folder)), market->info.folder, code);
}

bool FindInstrumentText(const char* text, STKPTR& out)
{
    const char* blank = std::strchr(text, ' ');
    if (!blank || blank == text)
        return false;
    const std::string folder(text, blank);
    TMarketData* market = FindMarketByName(folder.c_str());
    if (!market)
        return false;
    const int index = market->FindCodeIndex(blank + 1);
    if (index < 0)
        return false;
    out = STKPTR(market->names[index]);
    return true;
}

void BlockNameOf(int id, char out[16])
{
    std::memset(out, 0, 16);
    const BlockRecord* block = TBlockGroup::GetBlock(id);
    if (block)
        std::memcpy(out, block->name, 15);
}

int ResolveBlockIds(const char* names, int count, uint16_t* ids, int max)
{
    int found = 0;
    for (int i = 0; i < count && found < max; ++i) {
        char name[17] = {};
        std::memcpy(name, names + 16 * i, 16);
        if (const BlockRecord* block = TBlockGroup::FindBlockByName(name))
            ids[found++] = block->id;
    }
    if (found == 0)
        ids[found++] = 0;
    return found;
}
