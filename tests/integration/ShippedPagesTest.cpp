// A fresh program folder with the shipped configuration, logged in to
// quote-sim: the first shipped page opens and every catalogue page finds its
// instruments and blocks in what quote-sim serves.
#include "integration/LoginFixture.h"

#include "marketdata/Blocks.h"
#include "marketdata/MarketLookup.h"
#include "pages/MultiViewMain.h"
#include "pages/PageCatalogue.h"
#include "platform/File.h"
#include "shell/UtilData.h"
#include "support/GuiTest.h"
#include "support/Screenshot.h"

#include <filesystem>

namespace {

// A login fixture whose program folder holds the built configuration, with user files directed to
// the folder's own user directory.
class ShippedPagesTest : public LoginFixture {
protected:
    void SetUp() override
    {
        LoginFixture::SetUp();
        // The build's cfg as the demo ships it.
        std::filesystem::copy(std::string(KT_BUILD_DIR) + "/cfg", dir.Cfg(),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
        // Written after the copy, which overwrites existing files and could otherwise replace this
        // path.
        dir.Write("cfg/UserPath.ini", "[Path]\r\nUserPath=..\\user\\\r\n");
    }
    // A handle without a record gives an empty code, so an instrument that was not found shows up
    // as "" in the compared lists.
    static std::string Code(STKPTR p)
    {
        const NameTableEntry* e = GetCodeRecord(p);
        return e ? e->code : "";
    }
};

} // namespace

// Follows a first start in its real order: data start-up, login, blocks, page catalogue, then the
// pages, each step using what the one before it loaded.
TEST_F(ShippedPagesTest, TheFirstStartOpensTheShippedQuotePageOnQuoteSimsInstruments)
{
    // The clock check is swapped for an empty function before the start-up, so that it takes no
    // part in the test.
    StartClockCheck = [] {};
    RunDataStartup();
    for (const MessageBoxCall& box : boxes)
        EXPECT_EQ(GbkToUtf8(box.text).find("Ktpage0.ppg"), std::string::npos);

    StartServer();
    WriteServers({{"Sim", server->Port(), 0}});
    RecordingDialog d;
    ASSERT_EQ(RunDialog(d, [&] { Login(d); }, [] { return false; }), mrOk) << d.StatusText();
    // Made after the login, because blocks are built from the loaded markets. It has to outlive
    // the page, whose tabs are looked up in the block tables.
    TBlockGroup blocks;

    LoadPageIndex();
    std::vector<std::string> catalogue;
    for (int i = 0; i < PageCount; ++i)
        catalogue.push_back(GbkToUtf8(PageList[i].name) + "@" + PageList[i].path);
    // The order counts as well as the content, since the loop below picks its pages by their index
    // in PageList.
    EXPECT_EQ(catalogue, (std::vector<std::string>{"综合报价@..\\cfg\\ktpage0.ppg", "分时K线@..\\cfg\\ktpage1.ppg",
                                                   "期权报价@..\\cfg\\ktpage2.ppg"}));

    TForm host(nullptr);
    host.SetBorderStyle(bsNone);
    host.SetBounds(0, 0, 1200, 700);
    host.Show();
    // No path is given, so the page has to choose the first catalogue entry by itself.
    TMultiViewMain page(&host, PAGE_OPEN, nullptr);
    page.FormCreate();
    page.FormResize();
    EXPECT_EQ(page.PagePath, "..\\cfg\\ktpage0.ppg");
    // Fatal on failure, because the next line takes pane 0 without asking.
    ASSERT_EQ(page.Panes.GetSize(), 1);
    const VIEW_ATTR_15& table = page.Panes.GetAt(0)->Attr;
    EXPECT_EQ(table.ViewKind, VIEW_REPORT);
    EXPECT_EQ(Code(table.Instrument), "cu2602");
    std::vector<std::string> tabs;
    // Block ids that lead to no block are skipped, so a missing exchange shows as a shorter list.
    for (int i = 0; i < table.BlockCount; ++i)
        if (const BlockRecord* b = TBlockGroup::GetBlock(table.Blocks[i]))
            tabs.push_back(GbkToUtf8(b->name));
    EXPECT_EQ(tabs, (std::vector<std::string>{"上海期货交易所", "大连商品期交所", "郑州商品期交所", "中国金融期交所"}));

    // Each row gives a PageList index and the instrument code of every pane in order, so the
    // number of panes is checked too: three for entry 1, two for entry 2.
    const struct {
        int entry;
        std::vector<std::string> codes;
    } pages[] = {{1, {"cu2602", "cu2602", "cu2602"}}, {2, {"000300", "000300"}}};
    for (const auto& p : pages) {
        // The same page object opens one page after another, so panes left over from the previous
        // page would appear as extra codes.
        page.OpenPage(PageList[p.entry].path, PAGE_OPEN);
        std::vector<std::string> codes;
        for (int i = 0; i < page.Panes.GetSize(); ++i)
            codes.push_back(Code(page.Panes.GetAt(i)->Attr.Instrument));
        EXPECT_EQ(codes, p.codes) << PageList[p.entry].path;
    }
    // Lets the pending messages run, painting among them, before the picture is taken.
    GuiTest::PumpFor(50);
    SaveScreenshot(host.Handle(), "page-shipped-on-quote-sim");
}
