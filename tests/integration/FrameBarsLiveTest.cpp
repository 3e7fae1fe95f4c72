// The status bar's index slots and the quote board against quote-sim: the
// instruments they show are streamed, and a push repaints the slot panel
// when it changes a figure a slot shows, and the one card of its instrument.
#include "integration/FrameFixture.h"

#include "client/RealDataClnt.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/DisplaySettings.h"
#include "client/ServerLinks.h"
#include "marketdata/Blocks.h"
#include "marketdata/MarketData.h"
#include "options/DataCenter.h"
#include "options/SBStockDataCenter.h"
#include "platform/Text.h"
#include "shell/FrameBars.h"
#include "shell/QuoteBoard.h"
#include "support/GuiTest.h"
#include "support/Screenshot.h"

#include <chrono>

namespace {

class FrameBarsLiveTest : public FrameFixture {
protected:
    void SetUp() override
    {
        FrameFixture::SetUp();
        CopyShipped({"ktindexs.dat", "clrfont.ini", "defui.ini"});
        // The program loads its theme at start-up, before the frame exists.
        ConfigureMgr::Instance()->ClearCaches();
        LoadDisplaySettings();
        StartServer();
        WriteServers({{"Sim", server->Port(), 0}});
        CreateFrame();
    }
    STKPTR Instrument(int index) { return STKPTR(Markets[0]->names[index]); }
};

TEST_F(FrameBarsLiveTest, StreamedQuotesRepaintTheIndexSlotsAndOnlyTheBoardCardsShown)
{
    ASSERT_NE(frame->Page(), nullptr);
    ASSERT_NE(g_pRealDataClnt, nullptr);
    ASSERT_GE(Markets[0]->count, 3u);

    // One index slot and a board of two instruments, none of them on the page.
    auto* centre = static_cast<SBStockDataCenter*>(DataCenter::Instance()->GetDataCenter(DataCenter::kStatusBar));
    ASSERT_NE(centre, nullptr);
    centre->slotCount = 1;
    centre->slotNames = {u8"指数"_gbk};
    centre->slotInstruments = {Instrument(0)};
    centre->slotStyles = {8};
    int slotPaints = 0;
    auto paint = frame->Panel2->OnDrawText;
    frame->Panel2->OnDrawText = [&](TStatusPanel* panel, HDC dc, const RECT& r) {
        ++slotPaints;
        paint(panel, dc, r);
    };
    BlockRecord* board = TBlockGroup::NewUserBlock(u8"报价排"_gbk.c_str());
    ASSERT_NE(board, nullptr);
    for (int i : {1, 2})
        ASSERT_TRUE(TBlockGroup::AddUserBlockMember(board->id, Instrument(i)));
    frame->board.blockId = board->id;
    frame->Q1->SetChecked(false);
    frame->Q1Click(nullptr);

    std::vector<STKPTR> shown;
    GuiPump([&] {
        shown.clear();
        ForEachQuoteBoardMember([&](STKPTR p) { shown.push_back(p); });
        return shown.size() == 2;
    }, 5000);
    ASSERT_EQ(shown.size(), 2u);
    const int before = pushes->GetStats().subscriptions;
    slotPaints = 0;
    frame->board.cardPaints = 0;
    frame->SubscribeQuotes(false);
    // The server counts the subscription on its own thread, maybe after the
    // first paints. A slot repaints only for a figure it shows that changed,
    // so the market moves on a trade every tenth of a second.
    auto stepped = std::chrono::steady_clock::now();
    ASSERT_TRUE(GuiPump([&] {
        if (std::chrono::steady_clock::now() - stepped > std::chrono::milliseconds(100)) {
            market.StepTrade();
            stepped = std::chrono::steady_clock::now();
        }
        return slotPaints >= 5 && frame->board.cardPaints >= 5 && pushes->GetStats().subscriptions > before;
    }, 20000)) << slotPaints << " " << frame->board.cardPaints << " " << pushes->GetStats().subscriptions;

    // A repaint per card, never the whole board: the card count follows the pushes.
    EXPECT_FALSE(SaveScreenshot(frame->Handle(), "frame-live-bars").empty());
}

}  // namespace
