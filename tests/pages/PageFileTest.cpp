#include "pages/PageFixture.h"

#include "pages/RecordVersions.h"

#include <cmath>
#include <cstring>

namespace {

// 6 is missing because a file marked ktpage06 is refused, as the test of damaged files shows.
const int kVersions[] = {5, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

std::string FixturePath(int version) { return std::string(KT_BUILD_DIR) + "/fixtures/pages/mixed_v" + std::to_string(version) + ".ppg"; }

// Collects depth first, first child before second, so an index names the same pane in two trees of
// equal shape. The pointers belong to the tree and are valid only as long as its PageFileContents.
void Leaves(const PageFileNode* n, std::vector<const PageFileNode*>& out)
{
    if (!n)
        return;
    if (n->leaf)
        out.push_back(n);
    Leaves(n->first.get(), out);
    Leaves(n->second.get(), out);
}

// Turns a tree into text for a single comparison; a missing child is "-". A split of kind 1 and
// ratio 1 over one such leaf gives "1/1.000/split(1/1.000/leaf,-)". Ratios that differ only after
// the third decimal can compare equal.
std::string Shape(const PageFileNode* n)
{
    if (!n)
        return "-";
    char head[64];
    std::snprintf(head, sizeof head, "%d/%.3f/%s", n->splitKind, n->ratio, n->leaf ? "leaf" : "split");
    return n->leaf ? head : std::string(head) + "(" + Shape(n->first.get()) + "," + Shape(n->second.get()) + ")";
}

// The parts of a pane data record every version carries: the current block
// and everything from the column count to Property.
std::string CarriedData(const MVCDATA_16& d)
{
    // Joins 4 bytes from offset 4 with 4020 bytes from offset 136. Bytes 0 to 3, 8 to 135 and
    // those from 4156 on are left out of the comparison.
    const auto* p = reinterpret_cast<const char*>(&d);
    return std::string(p + 4, 4) + std::string(p + 136, 4156 - 136);
}

std::string AttrImage(const VIEW_ATTR_15& a) { return std::string(reinterpret_cast<const char*>(&a), kViewAttrImage); }

// A page file's bytes with a patch at an offset.
std::string Patched(std::string bytes, size_t at, const void* value, size_t n)
{
    // The string came in by value, so the caller's bytes stay whole. memcpy does not grow it: at +
    // n must not exceed its size.
    std::memcpy(bytes.data() + at, value, n);
    return bytes;
}

} // namespace

class PageFileTest : public ContainerTest {};

TEST_F(PageFileTest, EveryStoredVersionReadsAsItsVersion16Twin)
{
    PageFileContents twin;
    ASSERT_EQ(ReadPageFile(FixturePath(16), twin), PageReadResult::Ok);
    std::vector<const PageFileNode*> expected;
    Leaves(twin.top.get(), expected);
    ASSERT_EQ(expected.size(), 4u);
    // The vanished block is dropped; the others get their current ids.
    const VIEW_ATTR_15& report = *expected[0]->attr;
    EXPECT_EQ(std::vector<int>(report.Blocks, report.Blocks + report.BlockCount),
              (std::vector<int>{BlockId("上海期货交易所"), BlockId("中国金融期交所")}));
    EXPECT_EQ(expected[1]->attr->Instrument, Stk("cffex", "IF1405"));
    EXPECT_EQ(expected[1]->data->Overlays[0], Stk("fut1", "SR405"));
    EXPECT_EQ(twin.name, u8"混合页面"_gbk);

    for (int v : kVersions) {
        PageFileContents c;
        ASSERT_EQ(ReadPageFile(FixturePath(v), c), PageReadResult::Ok) << v;
        EXPECT_EQ(c.version, v);
        EXPECT_EQ(Shape(c.top.get()), Shape(twin.top.get())) << v;
        std::vector<const PageFileNode*> got;
        Leaves(c.top.get(), got);
        ASSERT_EQ(got.size(), expected.size()) << v;
        for (size_t i = 0; i < got.size(); ++i) {
            // A copy, so that for version 5 the block list can be checked and then replaced by the
            // twin's, leaving the rest of the record to be compared as usual.
            VIEW_ATTR_15 a = *got[i]->attr;
            if (v == 5 && a.ViewKind == VIEW_REPORT) {
                // Version 5 stores block ids only: they are taken as they are.
                EXPECT_EQ(a.BlockCount, 3);
                EXPECT_EQ(a.Blocks[0], 0);
                EXPECT_EQ(a.Blocks[1], 1);
                std::memcpy(&a.BlockCount, &report.BlockCount, 4);
                std::memcpy(a.Blocks, report.Blocks, sizeof a.Blocks);
            }
            EXPECT_EQ(AttrImage(a), AttrImage(*expected[i]->attr)) << "version " << v << " pane " << i;
            EXPECT_EQ(CarriedData(*got[i]->data), CarriedData(*expected[i]->data)) << "version " << v << " pane " << i;
        }
    }
}

// The first save converts the file to version 16; the second, made from the reloaded result, has
// to give the same bytes. Four characters of two GBK bytes fill 8 of the 12 name bytes compared,
// and zeros fill the rest.
TEST_F(PageFileTest, ASavedPageIsVersion16AndReloadsIdentically)
{
    for (int v : kVersions) {
        dir.Write("user/ktpage5.ppg", BuiltFile("fixtures/pages/mixed_v" + std::to_string(v) + ".ppg"));
        Open(PAGE_OPEN, "..\\user\\ktpage5.ppg");
        ASSERT_EQ(page->Panes.GetSize(), 4) << v;
        ASSERT_TRUE(page->SavePage(SAVE_NORMAL)) << v;
        const std::string first = dir.Read("user/ktpage5.ppg");
        EXPECT_EQ(first.substr(0, 8), "ktpage16");
        EXPECT_EQ(first.substr(8, 12), u8"混合页面"_gbk + std::string(4, '\0')) << "the name stays";
        Open(PAGE_OPEN, "..\\user\\ktpage5.ppg");
        ASSERT_TRUE(page->SavePage(SAVE_NORMAL));
        EXPECT_TRUE(dir.Read("user/ktpage5.ppg") == first) << "version " << v;
    }
}

TEST_F(PageFileTest, DamagedFilesGiveTheDefaultPageAndStayOnDisk)
{
    const std::string good = BuiltFile("fixtures/pages/mixed_v16.ppg");
    ASSERT_GT(good.size(), 100u);
    const uint32_t outside = static_cast<uint32_t>(good.size());
    const uint32_t zero = 0, seven = 7, huge = 65;
    // NaN fails both "too small" and "too large" comparisons, so it needs a case of its own beside
    // 2 and 0.
    const float nan = std::nanf(""), two = 2.0f, none = 0.0f;
    // Fits a file cut by one byte, so the header agrees with the file size and only the last
    // record is short. The "length" case claims more bytes than there are.
    const uint32_t bodyLength = static_cast<uint32_t>(good.size() - 76 - 1);
    // The top node's second child is an inner node: pointing its first child
    // back at itself makes a cycle.
    uint32_t inner;
    // The offset counts from the start of the body, so the node itself lies at 76 + inner in the
    // file.
    std::memcpy(&inner, good.data() + 76 + 4, 4);
    // Node records: the top node at body offset 0 (file 76), its first child at 96.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"header only", good.substr(0, 76)},
        {"short", good.substr(0, 40)},
        {"version 06", Patched(good, 0, "ktpage06", 8)},
        {"bad magic", Patched(good, 0, "KTPAGE16", 8)},
        {"length", Patched(good.substr(0, good.size() - 1), 72, &outside, 4)},
        {"tail cut", Patched(good.substr(0, good.size() - 1), 72, &bodyLength, 4)},
        {"offset outside the body", Patched(good, 76 + 4, &outside, 4)},
        {"a cycle", Patched(good, 76 + inner, &inner, 4)},
        {"split kind 7", Patched(good, 96 + 12, &seven, 4)},
        {"NaN ratio", Patched(good, 96 + 16, &nan, 4)},
        {"ratio above 1", Patched(good, 96 + 16, &two, 4)},
        {"ratio 0", Patched(good, 96 + 16, &none, 4)},
        {"65 blocks", Patched(good, 96 + 20 + 148, &huge, 4)},
        {"no leaf", Patched(good, 76 + 8, &zero, 4).substr(0, 96) },
    };
    for (const auto& c : cases) {
        std::string bytes = c.bytes;
        if (std::string(c.what) == "no leaf") {
            // An inner node without children: nothing to show.
            const uint32_t length = 20;
            // The first 96 bytes are the header and the top node, so the body is one node of 20
            // bytes. Offset 0 can mean "no child" because the top node itself lies there.
            bytes = Patched(good.substr(0, 96), 72, &length, 4);
            bytes = Patched(bytes, 76, &zero, 4);
            bytes = Patched(bytes, 80, &zero, 4);
        }
        dir.Write("user/ktpage3.ppg", bytes);
        PageFileContents contents;
        EXPECT_NE(ReadPageFile("..\\user\\ktpage3.ppg", contents), PageReadResult::Ok) << c.what;
        Open(PAGE_OPEN, "..\\user\\ktpage3.ppg");
        EXPECT_EQ(page->PagePath, "Default") << c.what;
        ASSERT_EQ(page->Panes.GetSize(), 1) << c.what;
        EXPECT_EQ(page->Panes.GetAt(0)->Attr.ViewKind, VIEW_REPORT) << c.what;
        EXPECT_EQ(page->ActivePane, page->Panes.GetAt(0));
        EXPECT_FALSE(page->SavePage(SAVE_NORMAL)) << "the default page is never written";
        EXPECT_TRUE(dir.Read("user/ktpage3.ppg") == bytes) << c.what << ": the file stays as it was";
    }
}

namespace {

// A chain of inner nodes, each the first child of the one before, ending in
// an empty pane: depth levels in all.
std::string ChainPage(int depth)
{
    std::string body;
    for (int level = 1; level <= depth; ++level) {
        std::string node(20, '\0');
        const bool leaf = level == depth;
        // Level n lies at body offset 20 * (n - 1), so its child is at 20 * n: the top node at 0
        // points to 20.
        const uint32_t child = leaf ? 0 : static_cast<uint32_t>(20 * level);
        const uint32_t leafFlag = leaf ? 1 : 0, kind = 1;
        const float ratio = 1.0f;
        std::memcpy(node.data(), &child, 4);
        std::memcpy(node.data() + 8, &leafFlag, 4);
        std::memcpy(node.data() + 12, &kind, 4);
        std::memcpy(node.data() + 16, &ratio, 4);
        body += node;
    }
    // The leaf's view record and pane data follow its node directly. At depth 64 the file has 76 +
    // 1280 + 6900 = 8256 bytes.
    body += std::string(1716 + 5184, '\0');
    std::string head(76, '\0');
    std::memcpy(head.data(), "ktpage16", 8);
    const uint32_t length = static_cast<uint32_t>(body.size());
    std::memcpy(head.data() + 72, &length, 4);
    return head + body;
}

} // namespace

// The two files differ by one node and the lengths and offsets that go with it, so a refusal at 65
// comes from the depth.
TEST_F(PageFileTest, TreesDeeperThanSixtyFourLevelsAreRefused)
{
    for (int depth : {64, 65}) {
        dir.Write("user/ktpage4.ppg", ChainPage(depth));
        PageFileContents c;
        EXPECT_EQ(ReadPageFile("..\\user\\ktpage4.ppg", c) == PageReadResult::Ok, depth == 64) << depth;
    }
}

// The second path is spelled in another case than the file written, so the protection must not
// depend on case. It holds for both ways of saving.
TEST_F(PageFileTest, TheBuiltInAndTheShippedPagesAreNeverWritten)
{
    dir.Write("cfg/ktpage1.ppg", BuiltFile("cfg/ktpage1.ppg"));
    dir.Write("cfg/Default.ppg", BuiltFile("cfg/Default.ppg"));
    for (const char* path : {"..\\cfg\\ktpage1.ppg", "..\\Cfg\\default.ppg"}) {
        Open(PAGE_OPEN, path);
        EXPECT_GT(page->Panes.GetSize(), 0);
        EXPECT_EQ(page->PagePath, path);
        EXPECT_FALSE(page->SavePage(SAVE_NORMAL));
        EXPECT_FALSE(page->SavePage(SAVE_IN_PLACE));
    }
    EXPECT_TRUE(dir.Read("cfg/ktpage1.ppg") == BuiltFile("cfg/ktpage1.ppg"));
    Open(PAGE_DEFAULT, nullptr);
    EXPECT_FALSE(page->SavePage(SAVE_NORMAL));
}

// A page that is named but cannot be read opens the built-in default page,
// not the one-table stand-in of a damaged file; nothing is made in its place.
TEST_F(PageFileTest, APageNamedButUnreadableOpensTheDefaultPage)
{
    dir.Write("cfg/Default.ppg", BuiltFile("cfg/ktpage1.ppg")); // three panes: not the stand-in's one
    // Nothing was written under this name. PagePath then names the default file, whereas a damaged
    // file leaves the plain "Default".
    Open(PAGE_OPEN, "..\\user\\ktpage7.ppg");
    EXPECT_EQ(page->PagePath, "..\\CFG\\Default.ppg");
    EXPECT_EQ(page->Panes.GetSize(), 3);
    EXPECT_FALSE(dir.Exists("user/ktpage7.ppg"));
}

// Compares the version, the name and the view kinds in leaf order; the files are read without
// opening a page.
TEST_F(PageFileTest, TheShippedPagesOpenOnTheirInstruments)
{
    const struct {
        const char* file;
        const char* name;
        std::vector<int> kinds;
    } pages[] = {
        {"ktpage0", "综合报价", {VIEW_REPORT}},
        {"ktpage1", "分时K线", {VIEW_REPORT, VIEW_TREND, VIEW_KLINE}},
        {"ktpage2", "期权报价", {VIEW_TSTYLE, VIEW_TREND}},
        {"Default", "Default", {VIEW_REPORT}},
    };
    for (const auto& p : pages) {
        PageFileContents c;
        dir.Write(std::string("cfg/") + p.file + ".ppg", BuiltFile(std::string("cfg/") + p.file + ".ppg"));
        ASSERT_EQ(ReadPageFile(std::string("..\\cfg\\") + p.file + ".ppg", c), PageReadResult::Ok) << p.file;
        EXPECT_EQ(c.version, 16);
        EXPECT_EQ(c.name, Utf8ToGbk(p.name));
        std::vector<const PageFileNode*> leaves;
        Leaves(c.top.get(), leaves);
        std::vector<int> kinds;
        for (const PageFileNode* l : leaves)
            kinds.push_back(l->attr->ViewKind);
        EXPECT_EQ(kinds, p.kinds) << p.file;
    }
}

// The record starts at 116 because the header and two nodes, 76 + 20 + 20 bytes, come before it.
// The patched row is read into CycleCount: version 9 keeps the 5, while version 8 gives -1 in
// spite of it.
TEST_F(PageFileTest, Version8TablesStartAtTheTopRowAndVersion9KeepTheirs)
{
    const int32_t row = 5;
    for (int v : {8, 9}) {
        // The quote table's view record starts at file offset 116; its top row lies at 272.
        dir.Write("user/ktpage6.ppg", Patched(BuiltFile("fixtures/pages/mixed_v" + std::to_string(v) + ".ppg"), 116 + 272, &row, 4));
        PageFileContents c;
        ASSERT_EQ(ReadPageFile("..\\user\\ktpage6.ppg", c), PageReadResult::Ok);
        std::vector<const PageFileNode*> leaves;
        Leaves(c.top.get(), leaves);
        ASSERT_EQ(leaves[0]->attr->ViewKind, VIEW_REPORT);
        EXPECT_EQ(leaves[0]->attr->CycleCount, v == 8 ? -1 : 5) << v;
    }
}
