// The shipped configuration over what quote-sim serves: the first start finds
// the first shipped page, the catalogue lists the shipped pages and every
// page finds its instruments and block tabs.
#include "pages/SimMarketFixture.h"

#include "pages/MultiViewMain.h"
#include "pages/PageCatalogue.h"
#include "platform/File.h"
#include "support/Screenshot.h"

#include <filesystem>

namespace {

// An instrument without a name record gives an empty string, so a page that failed to find one
// shows up as "" in the compared list.
std::string Code(STKPTR p)
{
    const NameTableEntry* e = GetCodeRecord(p);
    return e ? e->code : "";
}

} // namespace

class ShippedPagesTest : public SimMarketTest {
protected:
    void SetUp() override
    {
        // The build's cfg as the demo ships it.
        SimMarketTest::SetUp();
        // copy_file throws when the source is missing or the target exists, so an incomplete build
        // fails here and not later in a page check.
        for (const char* page : {"ktpage0.ppg", "ktpage1.ppg", "ktpage2.ppg", "Default.ppg"})
            std::filesystem::copy_file(std::string(KT_BUILD_DIR) + "/cfg/" + page, dir.Cfg() + "/" + page);
        // What start-up writes when no last page is known.
        std::string last(260, '\0');
        // The path is exactly 18 characters long, so replacing 18 zeros keeps the record at 260
        // bytes with the rest zero. A longer path needs a new count.
        last.replace(0, 18, "..\\cfg\\ktpage0.ppg");
        dir.Write("user/LP3.DAT", last);
    }
};

TEST_F(ShippedPagesTest, TheFirstStartOpensTheShippedQuotePageOnQuoteSimsInstruments)
{
    // Fills PageList, which the later OpenPage calls take their paths from. Default.ppg is in the
    // folder as well but must not be listed.
    LoadPageIndex();
    std::vector<std::string> catalogue;
    for (int i = 0; i < PageCount; ++i)
        catalogue.push_back(GbkToUtf8(PageList[i].name) + "@" + PageList[i].path);
    EXPECT_EQ(catalogue, (std::vector<std::string>{"综合报价@..\\cfg\\ktpage0.ppg", "分时K线@..\\cfg\\ktpage1.ppg",
                                                   "期权报价@..\\cfg\\ktpage2.ppg"}));

    TForm host(nullptr);
    host.SetBorderStyle(bsNone);
    host.SetBounds(0, 0, 1200, 700);
    host.Show();
    // No path is given, so the page has to come from the last page stored in LP3.DAT.
    TMultiViewMain page(&host, PAGE_OPEN, nullptr);
    page.FormCreate();
    page.FormResize();
    EXPECT_EQ(page.PagePath, "..\\cfg\\ktpage0.ppg");
    ASSERT_EQ(page.Panes.GetSize(), 1);
    const VIEW_ATTR_15& table = page.Panes.GetAt(0)->Attr;
    EXPECT_EQ(table.ViewKind, VIEW_REPORT);
    EXPECT_EQ(Code(table.Instrument), "cu2602");
    std::vector<std::string> tabs;
    // Ids that match no block are skipped, so a missing tab makes the list shorter than expected.
    for (int i = 0; i < table.BlockCount; ++i)
        if (const BlockRecord* b = TBlockGroup::GetBlock(table.Blocks[i]))
            tabs.push_back(GbkToUtf8(b->name));
    EXPECT_EQ(tabs, (std::vector<std::string>{"上海期货交易所", "大连商品期交所", "郑州商品期交所", "中国金融期交所"}));

    // The pages have three, two and one pane, and the first one comes last. Panes left over from
    // an earlier page would make a list too long.
    const struct {
        int entry;
        std::vector<std::string> codes;
    } pages[] = {{1, {"cu2602", "cu2602", "cu2602"}}, {2, {"000300", "000300"}}, {0, {"cu2602"}}};
    for (const auto& p : pages) {
        page.OpenPage(PageList[p.entry].path, PAGE_OPEN);
        std::vector<std::string> codes;
        for (int i = 0; i < page.Panes.GetSize(); ++i)
            codes.push_back(Code(page.Panes.GetAt(i)->Attr.Instrument));
        EXPECT_EQ(codes, p.codes) << PageList[p.entry].path;
    }
    page.OpenPage(PageList[1].path, PAGE_OPEN);
    GuiTest::DrawPending(host.Handle());
    EXPECT_FALSE(SaveScreenshot(host.Handle(), "page-shipped-on-quote-sim").empty());
}
