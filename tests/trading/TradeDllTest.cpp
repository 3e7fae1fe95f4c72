#include "platform/File.h"
#include "platform/MessageBox.h"
#include "platform/Module.h"
#include "platform/Text.h"
#include "support/TempFolder.h"
#include "trading/library/TradeDll.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each variant of the stand-in library is put into the program folder as
// the one library the program looks for.
class TradeDllBinding : public ProgramFolderTest {
protected:
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        previousHook_ = SetMessageBoxHook([this](const MessageBoxCall& call) {
            boxes.push_back(call.text);
            return 1;
        });
    }
    void TearDown() override
    {
        SetMessageBoxHook(previousHook_);
        TradeDll = {};
        ProgramFolderTest::TearDown();
    }
    // Bound where the build put it: a copy in the temporary folder could
    // take the place (and the file number) of one loaded by an earlier test.
    bool BindVariant(const std::string& variant)
    {
        return BindTradeDll((std::string(KT_BUILD_DIR) + "/tests/" + variant + ".dll").c_str());
    }

    std::vector<std::string> boxes;

private:
    MessageBoxHook previousHook_;
};

TEST_F(TradeDllBinding, NoLibraryBindsNothingSilently)
{
    EXPECT_FALSE(BindTradeDll(".\\SfitTrader.dll"));
    EXPECT_FALSE(TradeDllBound());
    EXPECT_TRUE(boxes.empty());
    std::string ref, error;
    EXPECT_EQ(TradeOrderInsert(OrderRequest{"IF2612", "CFFEX", 1, 1}, ref, error), kTradeNotBound);
}

TEST_F(TradeDllBinding, FullLibraryBindsEveryExportAfterItsKernel)
{
    // Any library stands in for the kernel beside it: only its loading is seen.
    ASSERT_TRUE(CopyFile(std::string(KT_BUILD_DIR) + "/tests/SfitTrader.so", dir.Bin() + "/SfitTrader.so", false));
    ASSERT_TRUE(CopyFile(std::string(KT_BUILD_DIR) + "/tests/vurevodi.so", dir.Bin() + "/PtKernel.so", false));
    ASSERT_TRUE(BindTradeDll(".\\SfitTrader.dll"));
    EXPECT_NE(GetModuleHandle(".\\PtKernel.dll"), nullptr);
    EXPECT_TRUE(boxes.empty());
    EXPECT_NE(TradeDll.QueryTradeStatistics, nullptr);
    EXPECT_NE(TradeDll.TransferFutureToBank, nullptr);
    EXPECT_NE(TradeDll.GetExchangeID, nullptr);
}

TEST_F(TradeDllBinding, FallbackNamesBind)
{
    ASSERT_TRUE(BindVariant("SfitTraderFallback"));
    EXPECT_NE(TradeDll.TradeInitialize, nullptr);
    EXPECT_NE(TradeDll.TradeFinalize, nullptr);
    EXPECT_NE(TradeDll.GetServerName, nullptr);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(TradeDllBinding, OptionalExportsMayBeAbsent)
{
    ASSERT_TRUE(BindVariant("SfitTraderNoOptional"));
    EXPECT_EQ(TradeDll.QueryBank, nullptr);
    EXPECT_EQ(TradeDll.GetExchangeID, nullptr);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(TradeDllBinding, MissingRequiredExportEmptiesTheTableWithItsBox)
{
    EXPECT_FALSE(BindVariant("SfitTraderMissing"));
    EXPECT_FALSE(TradeDllBound());
    EXPECT_EQ(TradeDll.OrderInsert, nullptr);
    EXPECT_EQ(boxes, (std::vector<std::string>{u8"交易初始化失败，请重新安装本软件。  "_gbk}));
}

TEST_F(TradeDllBinding, WrongVersionEmptiesTheTableWithItsBox)
{
    EXPECT_FALSE(BindVariant("SfitTraderVersion"));
    EXPECT_FALSE(TradeDllBound());
    EXPECT_EQ(boxes, (std::vector<std::string>{u8"文件 sfittrader.dll 不匹配，交易初始化失败。  "_gbk}));
}

} // namespace
