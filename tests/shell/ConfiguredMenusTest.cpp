// The web menus from usersetting.ini [Web] and the user's own blocks in
// the 板块 menu.
#include "shell/FrameFixture.h"

#include "foundation/ConfigureMgr.h"
#include "foundation/HotKey.h"
#include "marketdata/Blocks.h"
#include "platform/Crash.h"
#include "platform/Text.h"

class ConfiguredMenusTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        oldUrl_ = SetShellOpenHook([this](const std::string& url) {
            urls.push_back(url);
            return true;
        });
    }
    void TearDown() override
    {
        SetShellOpenHook(oldUrl_);
        FrameTest::TearDown();
    }
    void Web(const std::string& utf8Lines)
    {
        dir.Write("cfg/usersetting.ini", "[Web]\r\n" + Utf8ToGbk(utf8Lines));
        ConfigureMgr::Instance()->ClearCaches();
        frame->BuildWebMenus();
    }
    static std::vector<std::string> Captions(TMenuItem* menu)
    {
        std::vector<std::string> out;
        for (int i = 0; i < menu->Count(); ++i)
            out.push_back(GbkToUtf8(menu->Items(i)->Caption()));
        return out;
    }
    std::vector<std::string> urls;

private:
    ShellOpenHook oldUrl_;
};

TEST_F(ConfiguredMenusTest, WebMenusTakeTheirEntriesAndOpenOnlyWebAddresses)
{
    Web("MenuName1=行情网\r\nWeb11=快讯:http://news.example/a:b\r\nWeb12=https://quotes.example/day\r\n"
        "Web13=本地:file:///etc/passwd\r\nMenuName2=\r\nWeb21=x:http://x.example/\r\n");
    EXPECT_TRUE(frame->N92->Visible);
    EXPECT_EQ(GbkToUtf8(frame->N92->Caption()), "行情网");
    EXPECT_EQ(Captions(frame->N92), (std::vector<std::string>{"快讯", "https://quotes.example/day", "本地"}));
    EXPECT_FALSE(frame->N91->Visible);  // an empty caption hides the menu
    EXPECT_FALSE(frame->N90->Visible);  // 网站 by default, without entries; the walk ends there
    EXPECT_FALSE(frame->N25->Visible);

    for (int i = 0; i < 3; ++i)
        frame->N92->Items(i)->Click();
    // Colons inside an address are kept; a file address is refused.
    EXPECT_EQ(urls, (std::vector<std::string>{"http://news.example/a:b", "https://quotes.example/day"}));
    EXPECT_EQ(boxes, (std::vector<std::string>{"无法启动浏览器。  "}));
}

TEST_F(ConfiguredMenusTest, AGapEndsTheEntriesAndADirectLinkDropsThem)
{
    Web("MenuName1=甲\r\nWeb12=b:https://b.example/\r\nMenuName2=乙\r\nWeb21=c:https://c.example/\r\n"
        "Wap2=https://direct.example/\r\nMenuName3=丙\r\nWap3=https://only.example/\r\n");
    EXPECT_FALSE(frame->N92->Visible);
    // A direct link without entries keeps its menu.
    EXPECT_TRUE(frame->N90->Visible);
    ASSERT_TRUE(frame->N91->Visible);
    EXPECT_EQ(frame->N91->Count(), 1);
    frame->N91->Click();
    EXPECT_EQ(frame->N91->Count(), 0);
    frame->N91->Click();
    EXPECT_EQ(urls, (std::vector<std::string>{"https://direct.example/", "https://direct.example/"}));
}

TEST_F(ConfiguredMenusTest, UserBlocksGetTheirOwnSubMenu)
{
    frame->blockGroup = new TBlockGroup();
    const int before = frame->N2->Count();
    frame->BuildCustomBlockMenu();
    EXPECT_EQ(frame->N2->Count(), before);  // no user blocks: no sub-menu

    BlockRecord* mine = TBlockGroup::NewUserBlock(GbkLiteral(u8"我的自选").c_str());
    ASSERT_NE(mine, nullptr);
    frame->BuildCustomBlockMenu();
    frame->BuildCustomBlockMenu();  // rebuilt, not added twice
    ASSERT_EQ(frame->N2->Count(), before + 1);
    TMenuItem* sub = frame->N2->Items(before);
    EXPECT_EQ(GbkToUtf8(sub->Caption()), "自选板块");
    ASSERT_EQ(sub->Count(), 1);
    EXPECT_EQ(sub->Items(0)->Tag(), mine->id);

    // Without a quote table the active pane becomes one, on that block.
    AddPanes(1, nullptr, 0x1002);
    frame->Page()->SetActivePane(panes[0]);
    sub->Items(0)->Click();
    Pump();
    ASSERT_NE(frame->Page()->ActivePane, nullptr);
    EXPECT_EQ(frame->Page()->ActivePane->Attr.ViewKind, 0x2001);
    EXPECT_EQ(frame->Page()->ActivePane->Data->Blocks[0], mine->id);
}

TEST_F(ConfiguredMenusTest, OrderProgramsGetTheirItemsAndStartOnlyAsFiles)
{
    dir.Write("cfg/Trading.ini", "[CONSIGN]\r\nName0=" + GbkLiteral(u8"下单一") + "\r\nExe0=.\\nosuch\\order\r\n"
                                 "Name1=" + GbkLiteral(u8"备用") + "\r\nExe1=" + std::string(300, 'd') + "\\x\r\n"
                                 "Name3=" + GbkLiteral(u8"第四") + "\r\n");
    LoadHotKeys();
    frame->BuildTradeMenu();
    ASSERT_EQ(frame->MenuItem142->Count(), 5);
    // No trading library: the first shows 网上交易's key, the second 第三方交易's.
    char f12[32] = {}, f11[32] = {};
    FormatHotkeyText(HotKeyTable[47], f12, sizeof f12);
    FormatHotkeyText(HotKeyTable[82], f11, sizeof f11);
    EXPECT_EQ(GbkToUtf8(frame->MenuItem142->Items(2)->Caption()), "下单一      " + std::string(f12));
    EXPECT_EQ(GbkToUtf8(frame->MenuItem142->Items(3)->Caption()), "备用        " + std::string(f11));
    EXPECT_EQ(GbkToUtf8(frame->MenuItem142->Items(4)->Caption()), "第四");
    EXPECT_EQ(frame->MenuItem142->Items(4)->Tag(), 4);

    frame->MenuItem142->Items(2)->Click();
    frame->MenuItem142->Items(3)->Click();
    frame->MenuItem142->Items(4)->Click();  // no program path: nothing
    EXPECT_EQ(boxes, (std::vector<std::string>{"无法运行下单程序 下单一 。  ",
                                               "无法运行下单程序 备用 ，安装路径太深。  "}));
    frame->BuildTradeMenu();
    EXPECT_EQ(frame->MenuItem142->Count(), 5);  // rebuilt, not added twice
}
