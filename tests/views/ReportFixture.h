// quote-sim's markets and user market tree loaded offline, the shipped display
// settings, a recording main frame and a page with one quote-table pane.
#pragma once

#include "marketdata/MarketFixture.h"
#include "support/GuiTest.h"
#include "support/MessageRecorder.h"
#include "support/Screenshot.h"

#include "controls/ModalFlags.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/DisplaySettings.h"
#include "foundation/UserMessages.h"
#include "marketdata/Blocks.h"
#include "marketdata/MarketLookup.h"
#include "pages/FrameServices.h"
#include "pages/MultiViewMain.h"
#include "pages/ViewFactory.h"
#include "platform/File.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "quote-sim/QuoteSim.h"
#include "quote-sim/SimMarket.h"
#include "quote-sim/SimServices.h"
#include "views/ColumnSets.h"
#include "views/Report.h"
#include "views/ViewServices.h"

#include <memory>
#include <string>
#include <vector>

// The grid column of a column id, or -1.
inline int ColumnOf(TReport* r, int id)
{
    // Compares just the first ColumnCount entries of Attr.Columns and stops at the first match, so
    // an id listed twice gives its leftmost column.
    for (int c = 0; c < r->Attr.ColumnCount; ++c)
        if (r->Attr.Columns[c] == id)
            return c;
    return -1;
}

// The codes of the rows, top to bottom.
inline std::vector<std::string> Codes(TReport* r)
{
    std::vector<std::string> out;
    // RowInstrument counts data rows from 0. The grid counts from 1, with the title as row 0, so
    // entry i here is grid row i + 1.
    for (int i = 0; i < r->RowCount; ++i)
        out.push_back(GetCodeRecord(r->RowInstrument(i))->code);
    return out;
}

// Points TMPDIR at a folder inside the test's own program folder. The variable belongs to the
// whole process, so a fixture that calls this has to unset it in its TearDown.
inline void IsolateTempFolder(const TempFolder& dir)
{
    dir.Write("tmp/.keep", "");
    setenv("TMPDIR", dir.Path("tmp").c_str(), 1);
}

// Stands in for the main frame. What the views report is kept in orders and notices, and what they
// ask is answered from public fields a test can set. SetFrameServices gets a bare pointer to it,
// so it has to outlive the page.
class ReportFrame : public FrameServices {
public:
    HWND FrameWindow() override { return window; }
    void SelectOrderInstrument(STKPTR p, int) override { orders.push_back(p); }
    void NotifyViews(int kind, STKPTR p, int a, intptr_t b) override
    {
        // Stored before onNotify runs, so the handler already finds its own notice in the list.
        // The instrument and the last argument are not stored; a test that needs them sets
        // onNotify.
        notices.push_back({kind, a});
        if (onNotify)
            onNotify(kind, p, a, b);
    }
    TNormalClnt* RequestLink() override { return link; }
    bool ReportGridding() override { return gridding; }
    bool TrendChartFirst() override { return trendFirst; }
    // The frame's view buttons: letting the period tools go releases them too.
    void PressViewTool(int kind) override { pressedView = kind; }
    void ReleasePeriodTools() override { pressedView = 0; }

    HWND window = nullptr;
    int pressedView = 0;
    TNormalClnt* link = nullptr;
    bool gridding = false;
    bool trendFirst = false;
    std::vector<STKPTR> orders;
    std::vector<std::pair<int, int>> notices;
    std::function<void(int, STKPTR, int, intptr_t)> onNotify;
};

// Each test gets freshly written files, markets and blocks, then calls Open for a page. A derived
// fixture does its own setup after this SetUp and its own cleanup before this TearDown.
class ReportTest : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUpTestSuite();
        ProgramFolderTest::SetUp();
        fixture::ResetMarketState();
        UserFolder = "..\\user\\";
        // Reply files of parallel test programs must not meet.
        IsolateTempFolder(dir);
        for (const char* f : {"clrfont.ini", "defui.ini", "Setting.ini", "usersetting.ini"}) {
            std::string bytes;
            ReadFileWhole(std::string(KT_BUILD_DIR) + "/cfg/" + f, bytes);
            dir.Write(std::string("cfg/") + f, bytes);
        }
        // The manager is a singleton that outlives a test. Its caches are dropped before the load,
        // or values read for an earlier test could hide the files just copied.
        ConfigureMgr::Instance()->ClearCaches();
        LoadDisplaySettings();
        // The market files have to be on disk before the two objects below are built, the data
        // first and the block tree after it. TearDown frees them in the opposite order.
        WriteMarkets();
        CurrentBarTime = MakeBarTime(2026, 12, 11, 2, 0);
        io = std::make_unique<TDataIO>(nullptr);
        blocks = std::make_unique<TBlockGroup>();
        frame.window = windows.NewWindow();
        old_ = SetFrameServices(&frame);
        RegisterQuoteTableViews();
        // Answers a message box with OK at once, so no test waits for a user, and keeps its text
        // as UTF-8 for the checks.
        boxHook_ = SetMessageBoxHook([this](const MessageBoxCall& call) {
            boxes.push_back(GbkToUtf8(call.text));
            return IDOK;
        });
        host = std::make_unique<TForm>(nullptr);
        host->SetBorderStyle(bsNone);
        host->SetBounds(0, 0, 900, 420);
        host->Show();
    }
    void TearDown() override
    {
        // The page goes before the host it was built on, and both go while the blocks, markets and
        // frame services they use still exist.
        page.reset();
        host.reset();
        FreeTableDefs();
        SetViewFactory(VIEW_REPORT, {});
        SetViewFactory(VIEW_EXCHANGE, {});
        SetMessageBoxHook(boxHook_);
        SetFrameServices(old_);
        unsetenv("TMPDIR");
        blocks.reset();
        io.reset();
        fixture::ResetMarketState();
        ProgramFolderTest::TearDown();
    }

    void WriteMarkets()
    {
        sim::SimMarket market;
        dir.Write("cfg/mkinfo.cfg", market.DescriptorFile());
        for (const sim::SimMarketInfo& m : market.Markets()) {
            std::vector<NameTableEntry> names;
            for (const sim::SimInstrument& in : m.instruments) {
                NameTableEntry e = fixture::Instrument(in.group, in.code.c_str(), in.name.c_str(), in.divisor);
                e.decimals = in.decimals;
                e.volumeUnit = in.volumeUnit;
                names.push_back(e);
            }
            dir.Write(fixture::CacheFile(m.folder, "nametbl"), fixture::Bytes(names));
        }
        sim::QuoteSim server{sim::SimOptions{}};
        sim::MarketServices services(server, market);
        // at() throws when the simulator has no such file, so a lacking tree shows up here and not
        // later as blocks that cannot be found.
        dir.Write("cfg/usrmkt.dat", services.Files().at("usrmkt.dat").bytes);
    }

    static int BlockId(const char* utf8)
    {
        // Block names are GBK, the test sources UTF-8. Check the id before use: Open casts it to
        // 16 bits, which would turn -1 into 65535.
        const BlockRecord* b = TBlockGroup::FindBlockByName(Utf8ToGbk(utf8).c_str());
        return b ? b->id : -1;
    }
    static STKPTR Stk(const char* code)
    {
        uint8_t market = 0;
        STKPTR p;
        EXPECT_TRUE(FindCodeAsStkptr(code, market, p, true)) << code;
        return p;
    }
    static RealQuoteRecord& Q(const char* code)
    {
        // The reference points into the live quote array, so a write through it changes what the
        // table reads.
        const STKPTR p = Stk(code);
        return Markets[p.market]->quotes[p.index];
    }
    // Prices around reference for every instrument of a block, deterministic.
    static void FillQuotes(const BlockRecord& b)
    {
        for (int i = 0; i < b.memberCount; ++i) {
            const STKPTR p = b.members[i].Stk();
            RealQuoteRecord& q = Markets[p.market]->quotes[p.index];
            const int32_t base = 1000 + 37 * i;
            q.prevClose = q.prevSettlement = base;
            q.open = base + 3;
            // The factor runs through -1, 0 and 1, so rows fall, stand still and rise in turn. Row
            // 0 has base 1000 and last 995, row 1 has 1037 for both, and row 2 has base 1074 and
            // last 1081.
            q.last = base + ((i % 3) - 1) * (5 + i);
            q.high = std::max(int32_t{q.last}, int32_t{q.open}) + 4;
            q.low = std::min(int32_t{q.last}, int32_t{q.open}) - 4;
            q.volume = 1000.0 * (i + 1);
            q.turnover = q.volume * base * 10;
            q.lastVolume = static_cast<float>(i + 2);
            q.bids[0] = {q.last - 1, static_cast<uint32_t>(10 + i)};
            q.asks[0] = {q.last + 1, static_cast<uint32_t>(20 + i)};
            q.openInterest = static_cast<uint32_t>(5000 + 100 * i);
        }
    }

    // A page whose only pane shows the quote table on block id.
    TReport* Open(int blockId, int width = 900, int height = 420)
    {
        host->SetBounds(0, 0, width, height);
        // A second Open in one test builds the new page before the old one is deleted. Table
        // pointers from the earlier call are dead after this line.
        page = std::make_unique<TMultiViewMain>(host.get(), PAGE_NEW, nullptr);
        page->FormCreate();
        page->FormResize();
        VIEW_ATTR_15 attr;
        MakeDefaultViewAttr(VIEW_REPORT, &attr);
        attr.BlockCount = 1;
        attr.Blocks[0] = static_cast<uint16_t>(blockId);
        attr.CurrentBlock = blockId;
        attr.Instrument = STKPTR();
        MVCDATA_16& data = *page->Panes.GetAt(0)->Data;
        data.BlockCount = 1;
        data.Blocks[0] = static_cast<uint16_t>(blockId);
        data.CurrentBlock = blockId;
        TChildView* view = page->SwitchView(page->Panes.GetAt(0)->Node, &attr, false, 0, false);
        GuiTest::DrawPending(page->Handle());
        // Gives null when the pane shows no quote table, so callers assert on the result first.
        return dynamic_cast<TReport*>(view);
    }
    std::unique_ptr<TDataIO> io;
    std::unique_ptr<TBlockGroup> blocks;
    MessageRecorder windows;
    ReportFrame frame;
    std::unique_ptr<TForm> host;
    std::unique_ptr<TMultiViewMain> page;
    std::vector<std::string> boxes;

private:
    FrameServices* old_ = nullptr;
    MessageBoxHook boxHook_;
};
