// Markets, blocks, pages and indicators for the dialogs of the views: the
// standard offline table with a few more stocks and futures.
#pragma once

#include "formula/KtIndex.h"
#include "formula/KtIndexManager.h"
#include "foundation/HotKey.h"
#include "marketdata/Blocks.h"
#include "marketdata/BlockFixture.h"
#include "marketdata/MarketFixture.h"
#include "platform/MessageBox.h"
#include "pages/PageCatalogue.h"
#include "platform/Time.h"
#include "support/GuiTest.h"
#include "support/Screenshot.h"

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

// Message boxes are recorded (UTF-8) and answered from answers, then IDYES.
class ViewsMarketTest : public BlockTest {
public:
    static void SetUpTestSuite() { GuiTest::SetUpTestSuite(); }

protected:
    // The base SetUp runs first, then the files are written to dir before Build() is called, so
    // anything Build() is to find must be added above that call. Indicators and pages are set
    // directly in memory after it.
    void SetUp() override
    {
        BlockTest::SetUp();
        SetMessageBoxHook([this](const MessageBoxCall& call) {
            messages.push_back(GbkToUtf8(call.text));
            // Each box takes one answer from the front of the queue: with answers holding only
            // IDNO, the first box gets IDNO and the second IDYES. The queue is tested again before
            // the pop because popping an empty deque is undefined.
            int a = answers.empty() ? IDYES : answers.front();
            if (!answers.empty())
                answers.pop_front();
            return a;
        });
        using fixture::GroupNode;
        using fixture::Instrument;
        dir.Write("cfg/usrmkt.dat", fixture::UserMarketFile({fixture::Branch(1, -1, "期货", true),
                                                             GroupNode(2, 1, "白糖", 2200, "SR"),
                                                             GroupNode(3, -1, "上证A股", 1000, "A")}));
        dir.Write("cfg/blocks.ini", fixture::IniText({"[FileInfo]", "Version=1", "[自选1]", "I1=sh 600000",
                                                      "I2=fut1 sr409", "I3=cffex IF1405"}));
        // Mine mixes a stock with a future, and Empty has a header but no members, for the case of
        // a block with nothing in it.
        dir.Write("user/blocks.ini", fixture::IniText({"[FileInfo]", "Version=1", "[Mine]", "I1=sh 600036",
                                                       "I2=cffex IF1405", "[Empty]"}));
        // "全" wide Z then 工 (G); 鑫 is a level-2 character.
        dir.Write(fixture::CacheFile("sh", "nametbl"),
                  fixture::Bytes<NameTableEntry>(
                      {Instrument(1, "000001", u8"上证指数"_gbk.c_str()), Instrument(0, "600000", u8"浦发银行"_gbk.c_str()),
                       Instrument(0, "600036", u8"招商银行"_gbk.c_str()), Instrument(0, "600600", u8"青岛啤酒"_gbk.c_str()),
                       Instrument(0, "601318", u8"中国平安"_gbk.c_str()), Instrument(0, "600601", u8"Ｚ工科技"_gbk.c_str()),
                       Instrument(0, "600602", u8"鑫科材料"_gbk.c_str()), Instrument(0, "000600", u8"建投能源"_gbk.c_str())}));
        // A second futures market holding a code of the first.
        SYSTEMTIME now{};
        GetLocalTime(&now);
        // The tens digit of the current year: 2026 gives 26 / 10 = 2, so sr becomes "SR2505", and
        // in 2031 it would be "SR3505". Tests build the same code from yearDigit, so they hold in
        // whatever decade they run.
        yearDigit = static_cast<char>('0' + (now.wYear % 100) / 10);
        const std::string sr = std::string("SR") + yearDigit + "505";
        dir.Write(fixture::CacheFile("fut1", "nametbl"),
                  fixture::Bytes<NameTableEntry>({Instrument(0, "SR505", u8"白糖505"_gbk.c_str()),
                                                  Instrument(0, "SR409", u8"白糖409"_gbk.c_str()),
                                                  Instrument(1, "cu2405", u8"沪铜2405"_gbk.c_str())}));
        // The codes stand in the order of the name table above: SR505 with sr, SR409 with SR1409,
        // and cu2405 with itself. Keep both lists in step when adding an instrument.
        dir.Write(fixture::CacheFile("fut1", "nametble"), fixture::TradeCodes({sr.c_str(), "SR1409", "cu2405"}));
        dir.Write(fixture::CacheFile("cffex", "nametbl"),
                  fixture::Bytes<NameTableEntry>({Instrument(0, "IF1405", u8"沪深1405"_gbk.c_str()),
                                                  Instrument(0, "cu2405", u8"铜期2405"_gbk.c_str())}));
        dir.Write(fixture::CacheFile("cffex", "nametble"), fixture::TradeCodes({"IF1405", "cu2405"}));
        // After 鑫 come two plain letters, one more byte pair that is no double-byte character. The
        // search for "xk" relies on this entry to find 鑫科材料.
        dir.Write("cfg/Setting.ini", "[PYLEVEL2]\r\nX=" + u8"鑫"_gbk + "ab\r\n");
        LoadHotKeys();
        Build();
        // The wizard's test for "MA" expects MACD ahead of MA, so take care when changing the
        // order of these two calls.
        AddIndicator("MACD", "平滑异同移动平均线");
        AddIndicator("MA", "均线");
        // PageList points into this fixture object, so PageCount has to match the entries filled
        // below; the rest of the array stays zeroed.
        PageList = pages_;
        PageCount = 2;
        std::strcpy(pages_[0].name, u8"期货"_gbk.c_str());
        std::strcpy(pages_[0].path, "..\\cfg\\ktpage0.ppg");
        std::strcpy(pages_[1].name, u8"股票"_gbk.c_str());
        std::strcpy(pages_[1].path, "..\\cfg\\ktpage1.ppg");
    }
    void TearDown() override
    {
        // pages_ goes away with the fixture, so the global pointer is cleared before that.
        PageList = nullptr;
        PageCount = 0;
        // Empties the manager of the TEST group, so that the next SetUp does not add its
        // indicators to those of the last test.
        GetKtIndexManager().DeleteAll();
        BlockTest::TearDown();
    }

    void AddIndicator(const char* name, const char* description)
    {
        CKtIndexManager& m = GetKtIndexManager();
        CKtIndexGroup* g = m.FindGroup("TEST");
        // The first call makes the group and later calls add to it. Nothing here deletes the group
        // or its indicators; that is left to the manager.
        if (!g) {
            g = new CKtIndexGroup("TEST");
            m.AddGroup(g);
        }
        auto* k = new CKtIndex();
        std::strncpy(k->name, name, sizeof k->name - 1);
        std::strncpy(k->description, Utf8ToGbk(description).c_str(), sizeof k->description - 1);
        g->AddIndex(k);
    }

    // The instrument with that code in the market.
    STKPTR Code(uint8_t market, const char* code)
    {
        TMarketData& m = M(market);
        // A linear scan that takes the first exact match, case included: "sr505" does not find
        // "SR505". A code that is absent gives a default STKPTR instead of a failure, so a
        // mistyped code shows up only in the caller's comparison.
        for (int i = 0; i < m.count; ++i)
            if (std::strcmp(m.names[i].code, code) == 0)
                return STKPTR(m.names[i]);
        return STKPTR();
    }

    // Runs the form modally; act runs once it shows (after a picture when
    // shot names one), and the form closes with Cancel unless act closed it.
    static int RunShown(TForm& form, const std::function<void()>& act, const std::string& shot = "")
    {
        // ShowModal blocks, so the work is done from a timer that ticks inside the modal loop. The
        // timer and the captured references stay valid because this function does not return
        // before the form closes.
        TTimer timer(nullptr);
        timer.SetInterval(30);
        timer.OnTimer = [&](TObject*) {
            if (!form.Visible())
                return;
            // Stopped before drawing and act, either of which may run messages; another tick would
            // otherwise start act a second time.
            timer.SetEnabled(false);
            GuiTest::DrawPending(form.Handle());
            if (!shot.empty())
                SaveScreenshot(form.Handle(), shot);
            act();
            // A result set by act is kept; without one the form is cancelled, as ShowModal would
            // otherwise go on waiting.
            if (form.ModalResult() == mrNone)
                form.SetModalResult(mrCancel);
        };
        timer.SetEnabled(true);
        return form.ShowModal();
    }

    // The block shown under that name, or -1.
    int BlockId(const char* utf8Name)
    {
        BlockRecord* b = TBlockGroup::FindBlockByName(Utf8ToGbk(utf8Name).c_str());
        return b ? b->id : -1;
    }

    std::deque<int> answers;
    char yearDigit = '2';
    CPageData pages_[kMaxCataloguePages] = {};
};
