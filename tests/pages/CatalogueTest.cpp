#include "pages/PageFixture.h"

#include "controls/XPButton.h"
#include "controls/XPEdit.h"
#include "controls/XPListBox.h"
#include "pages/PageMngr.h"
#include "platform/Text.h"
#include "support/FullDisk.h"

#include <cstring>

namespace {

// A valid page file named name (the shipped quote table with another name).
std::string PageNamed(const std::string& page, const char* utf8Name)
{
    std::string bytes = page;
    std::memset(bytes.data() + 8, 0, 64);
    const std::string name = Utf8ToGbk(utf8Name);
    std::memcpy(bytes.data() + 8, name.data(), name.size());
    return bytes;
}

std::string IndexFile(const std::vector<std::string>& paths, int32_t version = 1)
{
    std::string bytes(reinterpret_cast<const char*>(&version), 4);
    for (const std::string& p : paths) {
        std::string entry(260, '\0');
        std::memcpy(entry.data(), p.data(), p.size());
        bytes += entry;
    }
    return bytes;
}

std::vector<std::string> Catalogue()
{
    std::vector<std::string> out;
    for (int i = 0; i < PageCount; ++i)
        out.push_back(GbkToUtf8(PageList[i].name) + "@" + PageList[i].path);
    return out;
}

} // namespace

class CatalogueTest : public ContainerTest {
protected:
    void SetUp() override
    {
        ContainerTest::SetUp();
        page0 = BuiltFile("cfg/ktpage0.ppg");
    }
    std::string page0;
};

TEST_F(CatalogueTest, IndexOrderThenNewSystemPagesThenNewUserPages)
{
    dir.Write("cfg/ktpage0.ppg", PageNamed(page0, "系统零"));
    dir.Write("cfg/ktpage2.ppg", PageNamed(page0, "系统二"));
    dir.Write("user/ktpage1.ppg", PageNamed(page0, "用户一"));
    dir.Write("user/ktpage7.ppg", PageNamed(page0, "用户七"));
    dir.Write("user/other.ppg", PageNamed(page0, "别处"));
    dir.Write("user/ktpage.idx", IndexFile({"..\\user\\ktpage1.ppg", "..\\cfg\\ktpage2.ppg", "..\\user\\ktpage9.ppg",
                                            "..\\user\\other.ppg", "/etc/passwd"}));
    LoadPageIndex();
    EXPECT_EQ(Catalogue(), (std::vector<std::string>{"用户一@..\\user\\ktpage1.ppg", "系统二@..\\cfg\\ktpage2.ppg",
                                                     "系统零@..\\cfg\\ktpage0.ppg", "用户七@..\\user\\ktpage7.ppg"}));
    // New pages were found, so the index is written again, in catalogue order.
    EXPECT_EQ(dir.Read("user/ktpage.idx"),
              IndexFile({"..\\user\\ktpage1.ppg", "..\\cfg\\ktpage2.ppg", "..\\cfg\\ktpage0.ppg", "..\\user\\ktpage7.ppg"}));
}

TEST_F(CatalogueTest, DamagedPagesAreLeftOutButNeverDeleted)
{
    std::string wrongLength = page0 + "x";
    std::string version06 = page0;
    std::memcpy(version06.data(), "ktpage06", 8);
    dir.Write("cfg/ktpage0.ppg", wrongLength);
    dir.Write("user/ktpage0.ppg", version06);
    dir.Write("user/ktpage1.ppg", page0);
    dir.Write("user/ktpage.idx", IndexFile({"..\\user\\ktpage0.ppg", "..\\user\\ktpage5.ppg"}));
    LoadPageIndex();
    EXPECT_EQ(PageCount, 1);
    EXPECT_STREQ(PageList[0].path, "..\\user\\ktpage1.ppg");
    EXPECT_TRUE(dir.Read("cfg/ktpage0.ppg") == wrongLength);
    EXPECT_TRUE(dir.Read("user/ktpage0.ppg") == version06);
}

TEST_F(CatalogueTest, AnIndexWithoutNewPagesIsNotRewritten)
{
    dir.Write("user/ktpage1.ppg", page0);
    const std::string index = IndexFile({"..\\user\\ktpage1.ppg", "..\\user\\ktpage4.ppg"});
    dir.Write("user/ktpage.idx", index);
    LoadPageIndex();
    EXPECT_EQ(PageCount, 1);
    EXPECT_TRUE(dir.Read("user/ktpage.idx") == index) << "the missing page stays listed until the next rewrite";
    dir.Write("user/ktpage.idx", IndexFile({}, 2));
    LoadPageIndex();
    EXPECT_EQ(PageCount, 1) << "another index version contributes nothing; the folders still count";
}

class PageManagerTest : public CatalogueTest {
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        dir.Write("cfg/ktpage0.ppg", PageNamed(page0, "系统"));
        dir.Write("user/ktpage0.ppg", PageNamed(page0, "甲"));
        dir.Write("user/ktpage1.ppg", PageNamed(page0, "乙"));
        dir.Write("user/ktpage2.ppg", PageNamed(page0, "丙"));
        LoadPageIndex();
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> out;
        for (int i = 0; i < PageCount; ++i)
            out.push_back(GbkToUtf8(PageList[i].name));
        return out;
    }
};

TEST_F(PageManagerTest, DeletingRefusesSystemAndShownPagesAndAsksForOthers)
{
    TPageMngr m(nullptr);
    m.SetManaging("..\\USER\\ktpage1.ppg");
    EXPECT_EQ(m.Button1->Caption(), u8"删除"_gbk);
    EXPECT_FALSE(m.Edit1->Enabled());
    const struct {
        int line;
        int answer;
        const char* box;
        bool deleted;
    } cases[] = {
        {0, IDYES, "不允许删除系统页面。  ", false},
        {2, IDYES, "您不能删除当前正在使用的页面。  ", false},
        {3, IDNO, "确定删除页面 丙 吗？  ", false},
        {3, IDYES, "确定删除页面 丙 吗？  ", true},
    };
    for (const auto& c : cases) {
        boxes.clear();
        boxAnswer = c.answer;
        const std::string path = PageList[c.line].path;
        m.ListBox1->SetItemIndex(c.line);
        m.Button1Click();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], c.box);
        EXPECT_EQ(FileAccess(path, 0), !c.deleted) << path;
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"系统", "甲", "乙"}));
    EXPECT_EQ(m.ListBox1->Items()->Count(), 3);
    EXPECT_TRUE(m.Changed);
}

TEST_F(PageManagerTest, ReorderingMovesWholeEntriesAndStopsAtTheEnds)
{
    TPageMngr m(nullptr);
    m.SetManaging("");
    m.ListBox1->SetItemIndex(0);
    m.MoveUpClick();
    EXPECT_FALSE(m.Changed);
    m.ListBox1->SetItemIndex(3);
    m.MoveDownClick();
    EXPECT_FALSE(m.Changed);
    m.MoveUpClick();
    EXPECT_EQ(Names(), (std::vector<std::string>{"系统", "甲", "丙", "乙"}));
    EXPECT_STREQ(PageList[2].path, "..\\user\\ktpage2.ppg");
    EXPECT_EQ(m.ListBox1->ItemIndex(), 2);
    EXPECT_EQ(GbkToUtf8(m.ListBox1->Items()->Strings(2)), "丙");
    EXPECT_TRUE(m.Changed);
}

TEST_F(PageManagerTest, NamingRefusesEmptyAndExactlyEqualNames)
{
    TPageMngr m(nullptr);
    m.SetNaming();
    EXPECT_FALSE(m.XPButton1->Visible());
    const struct {
        const char* name;
        const char* box;
        int result;
    } cases[] = {
        {"", "请指定页面文件的名称。  ", mrNone},
        {"甲", "同名页面已存在，请使用其它名称。  ", mrNone},
        {"Mine", nullptr, mrOk},
    };
    dir.Write("user/ktpage3.ppg", PageNamed(page0, "mine"));
    LoadPageIndex();
    TPageMngr named(nullptr);
    named.SetNaming();
    for (const auto& c : cases) {
        boxes.clear();
        named.SetModalResult(mrNone);
        named.Edit1->SetText(Utf8ToGbk(c.name));
        named.Button1Click();
        EXPECT_EQ(named.ModalResult(), c.result) << c.name;
        EXPECT_EQ(boxes, c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{}) << c.name;
    }
    EXPECT_STREQ(named.Result.name, "Mine");
}

TEST_F(PageManagerTest, SaveAsNamesANewUserPageAndMakesItCurrent)
{
    Open(PAGE_NEW, nullptr);
    TMultiViewMain::PageManagerHook = [](TPageMngr& m) {
        EXPECT_TRUE(ModalDialogActive);
        EXPECT_TRUE(KeyRoutingSuspended);
        m.Edit1->SetText(u8"新页"_gbk);
        m.Button1Click();
        return m.ModalResult();
    };
    ASSERT_TRUE(page->SavePage(SAVE_AS));
    EXPECT_EQ(page->PagePath, "..\\user\\ktpage3.ppg");
    EXPECT_EQ(dir.Read("user/LP3.DAT").substr(0, 20), std::string("..\\user\\ktpage3.ppg") + '\0');
    EXPECT_EQ(Names().back(), "新页");
    EXPECT_EQ(frame.menus, std::vector<std::string>{"..\\user\\ktpage3.ppg"});
    EXPECT_FALSE(ModalDialogActive);
    // Cancelled: nothing.
    TMultiViewMain::PageManagerHook = [](TPageMngr&) { return static_cast<int>(mrCancel); };
    EXPECT_FALSE(page->SavePage(SAVE_AS));
}

// On a full disk neither save says it saved: each tells the failure, the
// page on disk stays whole, and the naming dialog stays open with the name
// typed until the trader saves or gives up.
TEST_F(PageManagerTest, ASaveThatCannotBeWrittenSaysSoAndSaveAsStaysOpen)
{
    Open(PAGE_OPEN, "..\\user\\ktpage1.ppg");
    const std::string before = dir.Read("user/ktpage1.ppg");
    const std::string failed = "写文件失败，页面无法保存。  ";
    {
        FullDisk full;
        EXPECT_FALSE(page->SavePage(SAVE_NORMAL));
    }
    EXPECT_EQ(boxes, std::vector<std::string>{failed});
    EXPECT_EQ(dir.Read("user/ktpage1.ppg"), before);

    boxes.clear();
    std::vector<int> results;
    bool full = true;
    TMultiViewMain::PageManagerHook = [&](TPageMngr& m) {
        m.Edit1->SetText(u8"新页"_gbk);
        {
            FullDisk disk;
            m.Button1Click();
        }
        results.push_back(m.ModalResult());
        // The dialog is still there with the name: the second press saves.
        EXPECT_EQ(m.Edit1->Text(), u8"新页"_gbk);
        full = false;
        m.Button1Click();
        results.push_back(m.ModalResult());
        return m.ModalResult();
    };
    ASSERT_TRUE(page->SavePage(SAVE_AS));
    EXPECT_EQ(results, (std::vector<int>{mrNone, mrOk}));
    EXPECT_EQ(boxes, std::vector<std::string>{failed});
    EXPECT_EQ(page->PagePath, "..\\user\\ktpage3.ppg");
    EXPECT_EQ(Names().back(), "新页");
    EXPECT_EQ(GbkToUtf8(PageNamed(dir.Read("user/ktpage3.ppg"), "新页")), GbkToUtf8(dir.Read("user/ktpage3.ppg")));
    EXPECT_FALSE(full);
}

TEST_F(PageManagerTest, SixtyFourPageFilesStopTheSaveAsWithAMessage)
{
    for (int n = 3; n < 63; ++n)
        dir.Write("user/ktpage" + std::to_string(n) + ".ppg", page0);
    Open(PAGE_NEW, nullptr);
    int saved = 0;
    TMultiViewMain::PageManagerHook = [&saved](TPageMngr& m) {
        m.Edit1->SetText("page" + std::to_string(++saved));
        m.Button1Click();
        return m.ModalResult();
    };
    ASSERT_TRUE(page->SavePage(SAVE_AS));
    EXPECT_EQ(page->PagePath, "..\\user\\ktpage63.ppg");
    EXPECT_TRUE(boxes.empty());
    Open(PAGE_NEW, nullptr);
    EXPECT_FALSE(page->SavePage(SAVE_AS));
    EXPECT_EQ(boxes, std::vector<std::string>{"页面文件的数目已经达到上限，无法创建新页面。  "});
    EXPECT_EQ(boxTypes.back() & (MB_ICONMASK | MB_TOPMOST), UINT(MB_ICONERROR | MB_TOPMOST));
}

TEST_F(PageManagerTest, ThePageManagerLooksRight)
{
    // No control covers another, when naming a page or managing them with
    // 删除 where the frame's manager command puts it.
    auto overlaps = [](const std::vector<TControl*>& shown) {
        int n = 0;
        for (size_t i = 0; i < shown.size(); ++i)
            for (size_t j = i + 1; j < shown.size(); ++j) {
                const RECT a = shown[i]->BoundsRect(), b = shown[j]->BoundsRect();
                n += a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
            }
        return n;
    };
    TPageMngr naming(nullptr);
    naming.SetNaming();
    EXPECT_EQ(overlaps({naming.Edit1, naming.ListBox1, naming.Button1, naming.Button2}), 0);
    TPageMngr m(nullptr);
    m.SetManaging("");
    m.Button1->SetLeft(144);
    EXPECT_EQ(overlaps({m.Edit1, m.ListBox1, m.XPButton1, m.XPButton2, m.Button1, m.Button2}), 0);
    m.Show();
    m.ListBox1->SetItemIndex(1);
    Pump();
    EXPECT_FALSE(SaveScreenshot(m.Handle(), "page-manager").empty());
}
