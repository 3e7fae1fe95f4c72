// The file sources of the block tables: the downloaded system blocks, the
// shared and the user's blocks.ini (old and current form), and the index
// weights of hs300w.ini.
#include "foundation/UserFolder.h"
#include "marketdata/BlockFiles.h"
#include "marketdata/BlockStore.h"
#include "marketdata/Blocks.h"
#include "marketdata/MarketData.h"
#include "marketdata/MarketLookup.h"
#include "platform/File.h"
#include "platform/Ini.h"
#include "platform/Text.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kSharedBlocksFile = "..\\cfg\\blocks.ini";
constexpr const char* kWeightsFile = "..\\cfg\\hs300w.ini";

// The index record does not carry its type, so the code from the file's name travels beside it.
struct CollectedEntry {
    uint8_t typeCode;
    BlockIndexEntry entry;
};

// Copies the bytes out because the packed records start at unaligned offsets. The caller must have
// checked that at + sizeof(T) lies within bytes.
template <class T>
T ReadAt(const std::string& bytes, size_t at)
{
    T v;
    std::memcpy(&v, bytes.data() + at, sizeof v);
    return v;
}

// A name that fills its whole field has no closing NUL, so the length is bounded by the field's
// size.
std::string FixedText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

std::vector<BlockTypeRecord> ReadBlockTypes()
{
    std::string bytes;
    std::vector<BlockTypeRecord> types;
    if (!ReadFileWhole("..\\cfg\\Block\\BlockType.idx", bytes))
        return types;
    // A partial record at the end is ignored: after the 4-byte head, 78 bytes hold two records of
    // 37, and so do 100 bytes.
    for (size_t at = kBlockTypeHead; at + sizeof(BlockTypeRecord) <= bytes.size(); at += sizeof(BlockTypeRecord))
        types.push_back(ReadAt<BlockTypeRecord>(bytes, at));
    return types;
}

std::vector<CollectedEntry> ReadBlockIndexes(const std::vector<BlockTypeRecord>& types)
{
    std::vector<CollectedEntry> entries;
    for (const BlockTypeRecord& t : types) {
        std::string bytes;
        const std::string path = "..\\cfg\\Block\\Block" + std::to_string(t.typeCode) + ".idx";
        // A type whose index is absent or shorter than its head is passed over; the other types
        // still load.
        if (!ReadFileWhole(path, bytes) || bytes.size() < kBlockIndexHead)
            continue;
        const uint32_t count = ReadAt<uint32_t>(bytes, 5);
        size_t at = kBlockIndexHead;
        // Both the stored count and the file's size limit the loop. With a count of 3 and 60
        // bytes, the entries at 9 and 34 are read, and the one at 59 would end at 84, so it is
        // left out.
        for (uint32_t n = 0; n < count && at + sizeof(BlockIndexEntry) <= bytes.size(); ++n, at += sizeof(BlockIndexEntry))
            entries.push_back({t.typeCode, ReadAt<BlockIndexEntry>(bytes, at)});
    }
    return entries;
}

// The category of a system type with its header block, made on first use.
BlockCategory* SystemCategory(uint8_t typeCode, const std::vector<BlockTypeRecord>& types)
{
    if (BlockCategory* c = TBlockGroup::FindSystemCategory(typeCode))
        return c;
    std::string typeName;
    for (const BlockTypeRecord& t : types)
        if (t.typeCode == typeCode) {
            typeName = FixedText(t.name, sizeof t.name);
            break;
        }
    BlockCategory* c = TBlockGroup::NewCategory(BLOCKCAT_SYSTEM, (typeName + u8"板块"_gbk).c_str());
    if (!c)
        return nullptr;
    // The code ties the category to its type, so the next entry of the same type can find it
    // instead of making another.
    c->typeCode = typeCode;
    BlockRecord* header = TBlockGroup::NewBlock();
    if (!header)
        return nullptr;
    char shortName[15];
    CopyBlockText(shortName, sizeof shortName, c->name);
    header->kind = BLOCK_SHARED;
    // The count before appending is the index the header is about to take; the blocks appended
    // later follow it.
    header->position = static_cast<int16_t>(c->blockCount);
    TBlockGroup::SetBlockName(*header, (std::string("^") + shortName).c_str());
    TBlockGroup::AppendToCategory(*c, *header);
    return c;
}

// Fills a block from its member file; without a readable file the block stays in its category with
// no members.
void LoadMemberFile(BlockRecord& block, uint32_t blockNumber)
{
    std::string bytes;
    if (!ReadFileWhole("..\\cfg\\Block\\" + std::to_string(blockNumber) + ".dat", bytes) ||
        bytes.size() < kBlockMemberHead)
        return;
    // The count sits at offset 5, after one byte and the uint32 block number.
    const uint16_t count = ReadAt<uint16_t>(bytes, 5);
    size_t at = kBlockMemberHead;
    for (uint16_t n = 0; n < count && at + sizeof(BlockMemberEntry) <= bytes.size(); ++n, at += sizeof(BlockMemberEntry)) {
        const BlockMemberEntry e = ReadAt<BlockMemberEntry>(bytes, at);
        const uint8_t market = FindMarketIndex(static_cast<int16_t>(e.marketId));
        const std::string code = FixedText(e.code, sizeof e.code);
        // A code not in today's tables is dropped here without a trace, unlike in the INI blocks,
        // where AddOrKeep saves the line.
        if (const NameTableEntry* hit = FindCodeInMarket(code.c_str(), market))
            TBlockGroup::AppendMember(block, STKPTR(*hit));
    }
}

// Only the block with exactly this name carries weights. It walks the block's members, so
// LoadMemberFile has to come first.
void ApplyIndexWeights(const BlockRecord& block)
{
    if (std::strcmp(block.name, u8"沪深300"_gbk.c_str()) != 0 || !FileAccess(kWeightsFile, 0))
        return;
    for (uint16_t i = 0; i < block.memberCount; ++i) {
        const BLKSTKPTR& m = block.members[i];
        TMarketData* market = m.market < MarketCount ? Markets[m.market] : nullptr;
        const NameTableEntry* e = GetCodeRecord(m.Stk());
        if (!market || !market->finance || !e)
            continue;
        char value[16];
        GetPrivateProfileString("WEIGHT", e->code, "0", value, sizeof value, kWeightsFile);
        // The file holds percentages: "1.25" is stored as 0.0125. A member the file does not list
        // gets 0.
        market->finance[m.index].indexWeight = static_cast<float>(std::atof(value) * 0.01);
    }
}

// The items of a NUL-separated list, leading blanks skipped.
std::vector<std::string> ListItems(const char* list, size_t length)
{
    std::vector<std::string> items;
    size_t at = 0;
    while (at < length) {
        while (at < length && (list[at] == '\0' || list[at] == ' '))
            ++at;
        const size_t end = at + strnlen(list + at, length - at);
        if (end > at)
            items.emplace_back(list + at, end - at);
        at = end;
    }
    return items;
}

// A NUL-separated list of the INI layer, read into a buffer that grows
// until the list is whole: a cut list would lose blocks or members at the
// next save.
template <class Read>
std::vector<std::string> WholeList(Read read)
{
    for (uint32_t size = 4096;; size *= 2) {
        std::vector<char> buf(size);
        const uint32_t n = read(buf.data(), size);
        // The profile calls return size - 2 when the list was cut, so 4094 from a 4096-byte buffer
        // means another try with 8192. A list that just fits is read again too, which costs
        // nothing but time. At 16 MiB growth ends and the result is taken as it is.
        if (n + 2 < size || size >= (1u << 24))
            return ListItems(buf.data(), n);
    }
}

std::vector<std::string> SectionNames(const char* file)
{
    return WholeList([file](char* buf, uint32_t size) { return GetPrivateProfileSectionNames(buf, size, file); });
}

// The block is not in the category yet. The caller fills it and then appends it, and no other
// block may be appended in between, or position would no longer match.
BlockRecord* NewIniBlock(BlockCategory& category, uint8_t kind, const std::string& name)
{
    BlockRecord* b = TBlockGroup::NewBlock();
    if (!b)
        return nullptr;
    b->kind = kind;
    b->position = static_cast<int16_t>(category.blockCount);
    TBlockGroup::SetBlockName(*b, name.c_str());
    return b;
}

// Adds the instrument to the block, or keeps the line when it names none
// today or the block is full.
void AddOrKeep(BlockRecord& b, const NameTableEntry* hit, const std::string& keptText)
{
    if (!hit || !TBlockGroup::AppendMember(b, STKPTR(*hit)))
        KeptMembers(b.id).push_back({b.memberCount, keptText});
}

// "<market folder> <code>" of the current form.
void AddFolderMember(BlockRecord& b, const std::string& line)
{
    char folder[64] = "", code[64] = "";
    std::sscanf(line.c_str(), "%63s %63s", folder, code);
    // The original line goes along as the text to keep, so an unknown folder or code survives the
    // next save unchanged.
    AddOrKeep(b, FindCodeInMarketData(code, FindMarketByName(folder)), line);
}

// An old-form line: "<market folder> <code>", or a two-digit market index,
// two further characters and the code.
void AddOldFormMember(BlockRecord& b, const std::string& line)
{
    char first[64] = "", second[64] = "";
    // The folder form is tried first and needs a folder that names a market; anything else falls
    // through to the indexed form.
    if (std::sscanf(line.c_str(), "%63s %63s", first, second) == 2 && FindMarketByName(first)) {
        AddFolderMember(b, line);
        return;
    }
    // More than four characters are required so that the code is not empty. "01ab600000" gives
    // market 1 and code "600000".
    const bool indexed = line.size() > 4 && std::isdigit(static_cast<unsigned char>(line[0])) &&
                         std::isdigit(static_cast<unsigned char>(line[1]));
    const int market = indexed ? (line[0] - '0') * 10 + (line[1] - '0') : -1;
    const std::string code = indexed ? line.substr(4) : std::string();
    const NameTableEntry* hit = indexed ? FindCodeInMarket(code.c_str(), static_cast<uint8_t>(market)) : nullptr;
    // A known market's line is kept in the current form.
    const bool known = market >= 0 && market < MarketCount && Markets[market];
    // Once the file is saved with a version, its lines are read only in the folder form, so an
    // indexed line has to be translated now. A line whose market is not known cannot be translated
    // and stays as it is.
    AddOrKeep(b, hit, known ? std::string(MarketInfoTable[market].folder) + " " + code : line);
}

// The lines of a section as the file holds them. A line without '=' may
// come back with one appended; member lines never hold one.
std::vector<std::string> SectionLines(const std::string& section, const char* file)
{
    std::vector<std::string> lines = WholeList(
        [&section, file](char* buf, uint32_t size) { return GetPrivateProfileSection(section.c_str(), buf, size, file); });
    for (std::string& l : lines)
        l = l.substr(0, l.find('='));
    return lines;
}

// Gives an empty text when the instrument has no code record; SaveIniBlocks then writes no line
// for it.
std::string MemberText(const BLKSTKPTR& m)
{
    const NameTableEntry* e = GetCodeRecord(m.Stk());
    return e ? std::string(MarketInfoTable[m.market].folder) + " " + e->code : std::string();
}

} // namespace

// The markets and their code tables must be loaded before this runs, since members are resolved
// against them, and UserFolder must be chosen. Each INI category gets its path before
// LoadIniBlocks, which reads the file named there.
void TBlockGroup::LoadFileBlocks()
{
    LoadSystemBlocks();
    if (BlockCategory* shared = NewCategory(BLOCKCAT_SHARED, u8"系统板块"_gbk.c_str())) {
        CopyBlockText(shared->path, sizeof shared->path, kSharedBlocksFile);
        LoadIniBlocks(*shared, BLOCK_SHARED);
    }
    if (BlockCategory* user = NewCategory(BLOCKCAT_USER, u8"用户板块"_gbk.c_str())) {
        CopyBlockText(user->path, sizeof user->path, UserFolder + "blocks.ini");
        LoadIniBlocks(*user, BLOCK_USER);
    }
}

void TBlockGroup::LoadSystemBlocks()
{
    const std::vector<BlockTypeRecord> types = ReadBlockTypes();
    for (const CollectedEntry& e : ReadBlockIndexes(types)) {
        BlockCategory* category = SystemCategory(e.typeCode, types);
        // The limit counts the header block as well, since that is appended to the same category.
        if (!category || category->blockCount >= kMaxBlocks)
            continue;
        BlockRecord* b = NewBlock();
        if (!b)
            continue;
        b->kind = BLOCK_SYSTEM;
        b->position = static_cast<int16_t>(category->blockCount);
        SetBlockName(*b, FixedText(e.entry.name, sizeof e.entry.name).c_str());
        AppendToCategory(*category, *b);
        // Members come before weights, because the weights are set on the instruments the block
        // already holds.
        LoadMemberFile(*b, e.entry.blockNumber);
        ApplyIndexWeights(*b);
    }
}

void TBlockGroup::LoadIniBlocks(BlockCategory& category, uint8_t kind)
{
    const char* file = category.path;
    // A missing file and one without a version both read as 0 and take the old-form route. The
    // save that follows writes Version=1, so the next start reads the current form.
    if (GetPrivateProfileInt("FileInfo", "Version", 0, file) == 0) {
        LoadOldIniBlocks(category, kind);
        // A missing file is made in the current form; where it cannot be, nobody asked for it.
        SaveIniBlocks(category, FileAccess(file, 0));
        return;
    }
    for (const std::string& section : SectionNames(file)) {
        if (EqualsNoCase(section, "FileInfo"))
            continue;
        BlockRecord* b = NewIniBlock(category, kind, section);
        if (!b)
            continue;
        for (int n = 1;; ++n) {
            char value[64];
            const std::string key = "I" + std::to_string(n);
            // The first missing or empty key ends the block: with I1, I2 and I4, the last is not
            // read. Keys must therefore run without gaps.
            if (GetPrivateProfileString(section.c_str(), key.c_str(), "", value, sizeof value, file) == 0)
                break;
            AddFolderMember(*b, value);
        }
        AppendToCategory(category, *b);
    }
}

void TBlockGroup::LoadOldIniBlocks(BlockCategory& category, uint8_t kind)
{
    const char* file = category.path;
    for (const std::string& section : SectionNames(file)) {
        if (EqualsNoCase(section, "FileInfo"))
            continue;
        BlockRecord* b = NewIniBlock(category, kind, section);
        if (!b)
            break;
        for (const std::string& line : SectionLines(section, file))
            AddOldFormMember(*b, line);
        AppendToCategory(category, *b);
    }
}

// The caller's report flag covers only a failed write; the message about clashing names is shown
// in either case.
bool TBlockGroup::SaveIniBlocks(const BlockCategory& category, bool report)
{
    // A category without a path has no file behind it, so there is nothing to save.
    if (!category.path[0])
        return false;
    std::vector<const BlockRecord*> blocks;
    for (uint16_t i = 0; i < category.blockCount; ++i)
        if (const BlockRecord* b = GetBlock(category.blockIds[i]))
            blocks.push_back(b);
    // Sections are found without regard to case: two such blocks would
    // become one in the file.
    for (size_t i = 0; i < blocks.size(); ++i)
        for (size_t j = i + 1; j < blocks.size(); ++j)
            if (IniNamesEqual(blocks[i]->name, blocks[j]->name)) {
                ShowBlockMessage(u8"板块名称只有大小写不同，不能保存："_gbk + blocks[i]->name + ", " + blocks[j]->name);
                return false;
            }

    // The whole file is built in memory and written once, after the name check, so a clash leaves
    // the existing file untouched. The version line is what makes LoadIniBlocks choose the current
    // form.
    std::string text = "[FileInfo]\r\nVersion=1\r\n";
    for (const BlockRecord* b : blocks) {
        text += "[" + std::string(b->name) + "]\r\n";
        const std::vector<KeptBlockMember>& kept = KeptMembers(b->id);
        size_t nextKept = 0;
        int key = 0;
        // The number advances only for a line that is really written, which keeps the keys free of
        // the gaps that would stop the loader early.
        auto write = [&text, &key](const std::string& member) {
            if (!member.empty())
                text += "I" + std::to_string(++key) + "=" + member + "\r\n";
        };
        // Merges kept lines with members and runs one step past the last member, for lines kept at
        // the end. With two members and lines kept at 1 and 2, the order is member, kept, member,
        // kept. The kept list has to be in ascending order of before.
        for (uint16_t m = 0; m <= b->memberCount; ++m) {
            for (; nextKept < kept.size() && kept[nextKept].before <= m; ++nextKept)
                write(kept[nextKept].text);
            if (m < b->memberCount)
                write(MemberText(b->members[m]));
        }
        // Lines whose place lies beyond the present member count, as when the block has become
        // shorter, go to the end instead of being lost.
        for (; nextKept < kept.size(); ++nextKept)
            write(kept[nextKept].text);
    }
    if (!WriteFileAtomic(category.path, text)) {
        if (report)
            ShowBlockMessage(u8"板块文件保存失败："_gbk + category.path);
        return false;
    }
    return true;
}
