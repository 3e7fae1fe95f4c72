#include "options/OptionMarkets.h"
#include "options/SBStockDataCenter.h"

#include "foundation/ConfigureMgr.h"
#include "support/GuiTest.h"

using namespace options_fixture;

namespace {

class DataCenterTest : public OptionMarketTest {
protected:
    static void SetUpTestSuite() { GuiTest::SetUpTestSuite(); }

    SBStockDataCenter& List() { return *static_cast<SBStockDataCenter*>(DataCenter::Instance()->GetDataCenter(2)); }
    void Store(const char* key, const std::string& text)
    {
        ConfigureMgr::Instance()->WriteString(4, "StatusBar", key, text);
    }
};

TEST_F(DataCenterTest, RegistryHandsOutCentresByKind)
{
    DataCenter& registry = *DataCenter::Instance();
    EXPECT_EQ(registry.GetDataCenter(3), nullptr);
    EXPECT_EQ(registry.GetDataCenter(0), nullptr);
    EXPECT_EQ(registry.Count(), 0u);

    auto* list = dynamic_cast<SBStockDataCenter*>(registry.GetDataCenter(2));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->slotCount, 0); // made on request, not updated
    EXPECT_EQ(registry.GetDataCenter(2), list);
    EXPECT_NE(dynamic_cast<OptionsDataCenter*>(registry.GetDataCenter(1)), nullptr);
    EXPECT_EQ(registry.Count(), 2u);

    registry.Clear();
    EXPECT_EQ(registry.Count(), 0u);
    DataCenter::DestroyInstance();
    EXPECT_EQ(DataCenter::Instance()->Count(), 0u);
}

TEST_F(DataCenterTest, UpdateAllRebuildsEveryCentreAndPostsItsProgress)
{
    Load();
    TestWindow window;
    ASSERT_NE(window.Create(), nullptr);
    DataCenter& registry = *DataCenter::Instance();
    EXPECT_EQ(registry.UpdateAll(window.hwnd), 1);
    ASSERT_TRUE(GuiTest::PumpUntil([&] { return window.Count(WM_USER + 1712) == 3; }));
    std::vector<WPARAM> stages;
    for (const auto& e : window.log)
        if (e.msg == WM_USER + 1712) {
            stages.push_back(e.wParam);
            EXPECT_EQ(e.lParam, 0);
        }
    EXPECT_EQ(stages, (std::vector<WPARAM>{0, 1, 2}));

    // A second build starts from new centres: fed values are gone.
    const double delta = 0.6;
    GetOptionsDataCenter()->SetField(At(kCffex, 1), OptionsField::Delta, &delta, sizeof delta);
    registry.UpdateAll(nullptr);
    EXPECT_EQ(GetOptionsDataCenter()->GetOptionsData(At(kCffex, 1))->delta, 0.0);
    EXPECT_EQ(List().slotCount, 4);
    GuiTest::PumpPosted();
    EXPECT_EQ(window.Count(WM_USER + 1712), 3); // nothing posted without a window
}

TEST_F(DataCenterTest, StatusBarSlotsResolveTheirInstruments)
{
    Load();
    Store("Stock2", "a,b,c");                 // three fields: the default
    Store("Stock3", "Mine,1000,600000,1");
    DataCenter::Instance()->UpdateAll(nullptr);
    SBStockDataCenter& list = List();
    ASSERT_EQ(list.slotCount, 4);
    const struct {
        std::string name;
        STKPTR instrument;
        int32_t style;
    } expected[] = {
        {u8"沪"_gbk, At(kSh, 0), 8},
        {u8"深"_gbk, At(kSz, 0), 8},
        {"Mine", At(kSh, 3), 59},
        {"300", At(kSh, 1), 8},
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list.GetName(i), expected[i].name) << i;
        EXPECT_EQ(list.GetCodeRecord(i), GetCodeRecord(expected[i].instrument)) << i;
        EXPECT_EQ(list.GetStyle(i), expected[i].style) << i;
    }
}

TEST_F(DataCenterTest, SlotTypesAndUnknownInstruments)
{
    Load();
    SBStockDataCenter& list = List();
    list.Update(nullptr);
    const struct {
        const char* text;
        int32_t style;
    } types[] = {{"T,1000,000016,0", 7}, {"T,1000,000016,1", 59}, {"T,1000,000016,5", 8}, {"T,1000,000016,x", 7}};
    for (const auto& t : types) {
        Store("Stock1", t.text);
        list.Update(nullptr);
        EXPECT_EQ(list.GetStyle(0), t.style) << t.text;
        EXPECT_EQ(list.GetCodeRecord(0), GetCodeRecord(At(kSh, 2))) << t.text;
    }

    // A market or code that names nothing takes the new name and style but
    // drops the instrument it had: the bar must not show the old prices
    // under the new name.
    Store("Stock1", "Gone,9999,000001,1");
    Store("Stock2", "Lost,1001,999999,0");
    list.Update(nullptr);
    EXPECT_EQ(list.GetName(0), "Gone");
    EXPECT_EQ(list.GetStyle(0), 59);
    EXPECT_EQ(list.GetCodeRecord(0), nullptr);
    EXPECT_EQ(list.GetName(1), "Lost");
    EXPECT_EQ(list.GetCodeRecord(1), nullptr);
    // Named again, the slot shows its instrument again.
    Store("Stock1", "T,1000,000016,5");
    list.Update(nullptr);
    EXPECT_EQ(list.GetCodeRecord(0), GetCodeRecord(At(kSh, 2)));
    Store("Stock1", "Gone,9999,000001,1");

    // Slot 4 is not configurable; a fresh list has no instrument for a slot
    // that names nothing.
    Store("Stock4", "X,1001,399001,0");
    DataCenter::Instance()->UpdateAll(nullptr);
    SBStockDataCenter& fresh = List();
    EXPECT_EQ(fresh.GetCodeRecord(0), nullptr);
    EXPECT_EQ(fresh.GetName(3), "300");
    EXPECT_EQ(fresh.GetCodeRecord(3), GetCodeRecord(At(kSh, 1)));
    EXPECT_EQ(fresh.GetStyle(3), 8);
}

} // namespace
