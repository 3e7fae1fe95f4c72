// The page menus, the page bar and the page commands over a catalogue of
// shipped and user pages, in both skin layouts.
#include "shell/SkinnedFrameFixture.h"

#include "foundation/ConfigureMgr.h"
#include "platform/File.h"
#include "foundation/UserFolder.h"
#include "pages/PageCatalogue.h"
#include "pages/PageMngr.h"
#include "controls/ModalFlags.h"
#include "controls/XPButton.h"
#include "platform/Gdi.h"
#include "platform/Ini.h"
#include "platform/Text.h"
#include "shell/FrameBars.h"
#include "shell/KeyboardWizard.h"
#include "support/Screenshot.h"

#include <cstring>

namespace {

// A valid page file (the shipped first page) carrying another name.
std::string PageNamed(const char* utf8Name)
{
    // The name sits in a 64-byte field at offset 8, so a usable file needs at least 72 bytes (8 +
    // 64). The rest of the shipped page is left as read, and only this field changes.
    std::string bytes;
    ReadFileWhole(std::string(KT_BUILD_DIR) + "/cfg/ktpage0.ppg", bytes);
    if (bytes.size() < 72)
        bytes.resize(72);  // no shipped page built: a bare name record still
    // The whole field is cleared first, so a name shorter than the shipped one leaves none of the
    // old bytes behind it.
    std::memset(bytes.data() + 8, 0, 64);
    const std::string name = Utf8ToGbk(utf8Name);
    // At most 63 of the 64 bytes are filled, which keeps a terminating zero even for a name that
    // is too long.
    std::memcpy(bytes.data() + 8, name.data(), std::min<size_t>(name.size(), 63));
    return bytes;
}

// Captions are held in GBK while the plain literals here are UTF-8, so captions are converted
// before they are compared.
std::string Utf8(const std::string& gbk) { return GbkToUtf8(gbk); }

}  // namespace

// Page numbering differs by place: file names and catalogue positions count from 0, buttons and
// tags from 1. With three shipped pages, the first user page is file user/ktpage0.ppg, catalogue
// position 3 and tag 4. Tests call Catalogue() before BuildPageMenus(), because the menus and
// buttons are filled from the catalogue.
class PageBarTest : public SkinnedFrameTest {
protected:
    // n shipped pages, then the user pages, catalogued in that order.
    void Catalogue(int systemPages, const std::vector<const char*>& userNames)
    {
        // The names count from 0 like the files, so 系统0 appears on button 1.
        for (int i = 0; i < systemPages; ++i)
            dir.Write("cfg/ktpage" + std::to_string(i) + ".ppg",
                      PageNamed(("系统" + std::to_string(i)).c_str()));
        for (size_t i = 0; i < userNames.size(); ++i)
            dir.Write("user/ktpage" + std::to_string(i) + ".ppg", PageNamed(userNames[i]));
        // Loaded last, once the page files it has to find are in the folders.
        LoadPageIndex();
    }
    // Numbered buttons start at 1; i is used as it is, with no range check.
    TFrameToolButton* Button(int i) { return frame->PageButtons[i]; }
    std::vector<std::string> Items(TMenuItem* parent)
    {
        std::vector<std::string> out;
        // A checked item gets a trailing star, so one list comparison covers the order, the
        // captions and the marks.
        for (int i = 0; i < parent->Count(); ++i)
            out.push_back(Utf8(parent->Items(i)->Caption()) + (parent->Items(i)->Checked() ? "*" : ""));
        return out;
    }
    TMenuItem* UserItem(const char* utf8)
    {
        // The result is null when no item has that caption, which the missing-page test relies on;
        // click the result only for a page that is in the menu.
        return frame->N8->Find(Utf8ToGbk(utf8));
    }
    std::string Last() { return LastPagePath(); }
};

TEST_F(PageBarTest, ShippedPagesFillTheNumberedButtonsAndUserPagesTheMenus)
{
    Catalogue(3, {"我的甲", "我的乙"});
    WriteLastPagePath(UserPagePath(1));
    // With -1 the page to mark comes from the recorded last path, so the record is written first.
    // UserPagePath(1) is the second user page: 我的乙 gets the check, and PageOther goes down and
    // takes its name.
    frame->BuildPageMenus(-1);

    for (int i = 1; i <= 3; ++i) {
        EXPECT_TRUE(Button(i)->Visible()) << i;
        EXPECT_EQ(Button(i)->Tag(), i);
        EXPECT_EQ(Utf8(Button(i)->Caption()), "系统" + std::to_string(i - 1));
        EXPECT_FALSE(Button(i)->Down());
    }
    // A button without a page is hidden and carries -1, so its tag can't be taken for a page
    // number.
    for (int i = 4; i <= 13; ++i) {
        EXPECT_FALSE(Button(i)->Visible()) << i;
        EXPECT_EQ(Button(i)->Tag(), -1) << i;
    }
    EXPECT_EQ(Items(frame->N8), (std::vector<std::string>{"我的甲", "我的乙*"}));
    EXPECT_EQ(Items(frame->PopupMenu2->Items()),
              (std::vector<std::string>{"新建页面(&N)", "另存页面(&E)", "-", "我的甲", "我的乙*"}));
    // Tags run on from the shipped pages: 1 to 3 are on the buttons, so the first user page is 4.
    EXPECT_EQ(UserItem("我的甲")->Tag(), 4);
    EXPECT_TRUE(frame->PageOther->Down());
    EXPECT_EQ(frame->PageOther->Tag(), 1);
    EXPECT_EQ(Utf8(frame->PageOther->Caption()), "我的乙");

    // A shipped page recorded as the last one presses its own button.
    WriteLastPagePath(SystemPagePath(1));
    frame->BuildPageMenus(-1);
    EXPECT_TRUE(Button(2)->Down());
    EXPECT_FALSE(frame->PageOther->Down());
    // The tag drops from 1 to 0 together with the pressed state, although the caption still names
    // a user page.
    EXPECT_EQ(frame->PageOther->Tag(), 0);
    EXPECT_EQ(Utf8(frame->PageOther->Caption()), "我的乙");  // keeps the last user page
}

TEST_F(PageBarTest, ShippedPagesBeyondThirteenGoToTheMenus)
{
    Catalogue(16, {});
    // With -2 no catalogued page is marked: PageOther is pressed under its general caption 我的页面.
    frame->BuildPageMenus(-2);
    for (int i = 1; i <= 13; ++i)
        EXPECT_EQ(Button(i)->Tag(), i) << i;
    // Positions 14 to 16 find no button and move to the menu; their names end in 13 to 15 because
    // names count from 0.
    EXPECT_EQ(Items(frame->N8), (std::vector<std::string>{"系统13", "系统14", "系统15"}));
    EXPECT_EQ(Utf8(frame->PageOther->Caption()), "我的页面");
    EXPECT_TRUE(frame->PageOther->Down());
}

TEST_F(PageBarTest, ShortOrUnreadableLastPageMarksNothing)
{
    Catalogue(2, {"甲"});
    // The three records are five bytes of text, 260 zero bytes, and a path that matches no
    // catalogued page. Each must leave both buttons up and the menu item without its star.
    for (const std::string& record : {std::string("short"), std::string(260, '\0'), std::string("..\\cfg\\x")}) {
        dir.Write("user/LP3.DAT", record);
        frame->BuildPageMenus(-1);
        EXPECT_FALSE(Button(1)->Down());
        EXPECT_FALSE(Button(2)->Down());
        EXPECT_EQ(Items(frame->N8), (std::vector<std::string>{"甲"}));
    }
}

TEST_F(PageBarTest, OpeningAUserPageRecordsItAndShortensItsNameOnTheBar)
{
    const char* longName = "一二三四五六七八九十甲乙丙丁戊己庚";  // 34 bytes
    Catalogue(2, {longName});
    frame->BuildPageMenus(-1);
    UserItem(longName)->Click();
    Pump();

    EXPECT_EQ(frame->Page()->PagePath, UserPagePath(0));
    EXPECT_EQ(Last(), UserPagePath(0));
    // The bar shows at most 28 bytes. The characters here take two bytes each, so the cut keeps 14
    // of the 17 and falls between two of them.
    const std::string shortened = Utf8ToGbk(longName).substr(0, 28);
    EXPECT_EQ(frame->PageOther->Caption(), shortened);
    EXPECT_EQ(std::string(frame->currentPageName), shortened);
    EXPECT_EQ(frame->N8->Items(0)->Caption(), Utf8ToGbk(longName));  // the menus show it whole
    EXPECT_TRUE(frame->N8->Items(0)->Checked());
    EXPECT_TRUE(frame->PageOther->Down());

    // A shipped page's button, then its own button again: reloaded, still pressed.
    Button(2)->Click();
    Pump();
    EXPECT_EQ(frame->Page()->PagePath, SystemPagePath(1));
    EXPECT_EQ(Last(), SystemPagePath(1));
    EXPECT_TRUE(Button(2)->Down());
    EXPECT_FALSE(frame->PageOther->Down());
    Button(2)->Click();
    Pump();
    EXPECT_TRUE(Button(2)->Down());
    EXPECT_TRUE(boxes.empty());

    // The body of PageOther goes back to the user page it names: the pointer
    // is where a user's click on the body leaves it, not on the arrow.
    const POINT body = frame->PageOther->ClientToScreen(POINT{2, frame->PageOther->Height() / 2});
    SetCursorPos(body.x, body.y);
    frame->SysPageClick(frame->PageOther);
    Pump();
    EXPECT_EQ(frame->Page()->PagePath, UserPagePath(0));
}

// A page row taken in the keyboard wizard (".2" and Enter) opens that page,
// whichever page the page cycle stepped to before.
TEST_F(PageBarTest, APageChosenInTheKeyboardWizardOpensThatPage)
{
    // Run() hands back the prepared result at once, so no wizard window or typing is needed; each
    // case changes only the chosen command.
    struct PageRow : KeyboardWizard {
        int Width() override { return 200; }
        int Height() override { return 150; }
        bool Visible() override { return false; }
        HWND Handle() override { return nullptr; }
        WizardResult Run(int, int, WPARAM, LPARAM, int) override { return result; }
        WizardResult result;
    } wizard;
    wizard.result.accepted = true;
    wizard.result.choiceKind = 2;
    Catalogue(3, {"甲"});
    frame->BuildPageMenus(-1);
    // This leaves the page cycle on position 0. The first case asks for position 2, so opening the
    // cycle's current page or the one after it would fail there.
    frame->ToolButton23Click(nullptr);  // Ctrl+S once
    Pump();
    ASSERT_EQ(frame->Page()->PagePath, SystemPagePath(0));
    struct Case {
        int index;  // in the catalogue
        std::string path;
    } cases[] = {{2, SystemPagePath(2)}, {3, UserPagePath(0)}, {1, SystemPagePath(1)}};
    for (const Case& c : cases) {
        // The command is the zero-based catalogue position. Of the four pages, 0 to 2 are shipped
        // and 3 is the user page, hence 3 gives UserPagePath(0).
        wizard.result.command = c.index;
        frame->RunKeyboardWizard(wizard, MSG{frame->Handle(), WM_CHAR, '.', 0, 0, {}});
        Pump();
        EXPECT_EQ(frame->Page()->PagePath, c.path) << c.index;
    }
}

TEST_F(PageBarTest, AShortenedPageNameKeepsItsLastCharacterWhole)
{
    // One ASCII letter, then 14 double-byte characters: byte 28 falls inside the 14th.
    const char* name = "A一二三四五六七八九十甲乙丙丁";
    Catalogue(1, {name});
    frame->BuildPageMenus(-1);
    UserItem(name)->Click();
    Pump();

    const std::string whole = Utf8ToGbk("A一二三四五六七八九十甲乙丙");  // 27 bytes
    // The full name takes 1 + 14 × 2 = 29 bytes. A plain cut at 28 would leave half of the last
    // character, so the result has to fall back to 1 + 13 × 2 = 27.
    EXPECT_EQ(std::string(frame->currentPageName), whole);
    EXPECT_EQ(frame->PageOther->Caption(), whole);
}

TEST_F(PageBarTest, AMissingPageFileIsReportedAndTheShownPageStays)
{
    Catalogue(1, {"甲", "乙"});
    frame->BuildPageMenus(-1);
    Button(1)->Click();
    Pump();
    // Deleted only after the menus were built, so the item is still there to click and the loss
    // shows up on opening.
    std::filesystem::remove(dir.Path("user/ktpage1.ppg"));
    UserItem("乙")->Click();
    Pump();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "指定的页面不存在。  ");
    EXPECT_EQ(frame->Page()->PagePath, SystemPagePath(0));
    // Three pages were catalogued, one shipped and two user pages. The failed opening removes the
    // entry and rebuilds the menus too, so the item can no longer be found.
    EXPECT_EQ(PageCount, 2);  // the catalogue dropped it
    EXPECT_EQ(UserItem("乙"), nullptr);
}

TEST_F(PageBarTest, LeavingANeverSavedPageAsksFirst)
{
    Catalogue(2, {});
    frame->BuildPageMenus(-1);
    frame->N10Click(nullptr);
    Pump();
    // An empty path is what marks a page as never saved; the question below depends on it.
    ASSERT_TRUE(frame->Page()->PagePath.empty());
    EXPECT_EQ(Utf8(frame->PageOther->Caption()), "我的页面");
    EXPECT_TRUE(frame->PageOther->Down());

    // Yes with an empty pane: the hint, and the page stays.
    answer = IDYES;
    Button(1)->Click();
    Pump();
    EXPECT_EQ(boxes, (std::vector<std::string>{"是否保存当前页面？  ", "请先指定空白窗口的内容。  "}));
    EXPECT_TRUE(frame->Page()->PagePath.empty());
    // The refused save also cancels the page change, so the clicked button must not stay pressed.
    EXPECT_FALSE(Button(1)->Down());

    // No: the page changes without saving.
    boxes.clear();
    answer = IDNO;
    Button(1)->Click();
    Pump();
    EXPECT_EQ(boxes, (std::vector<std::string>{"是否保存当前页面？  "}));
    EXPECT_EQ(frame->Page()->PagePath, SystemPagePath(0));
    EXPECT_TRUE(Button(1)->Down());
}

TEST_F(PageBarTest, StartPageOpensTheLastPageOrTheFirstShippedOne)
{
    Catalogue(2, {"甲"});
    frame->BuildPageMenus(-1);
    frame->ToolButton4->Click();
    Pump();
    EXPECT_EQ(frame->Page()->PagePath, SystemPagePath(0));
    EXPECT_TRUE(Button(1)->Down());

    // The record is replaced by hand, so the second click has a user page to return to instead of
    // the first shipped one.
    WriteLastPagePath(UserPagePath(0));
    frame->ToolButton4->Click();
    Pump();
    EXPECT_EQ(frame->Page()->PagePath, UserPagePath(0));
    EXPECT_TRUE(frame->PageOther->Down());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(PageBarTest, SavingRefusesEmptyPanesAndAutoSaveIsStored)
{
    Catalogue(1, {});
    frame->BuildPageMenus(-1);
    frame->N10Click(nullptr);
    Pump();
    frame->N12Click(nullptr);
    frame->N19Click(nullptr);
    // One hint for each of the two commands: neither may save while a pane is empty.
    EXPECT_EQ(boxes, (std::vector<std::string>{"请先指定空白窗口的内容。  ", "请先指定空白窗口的内容。  "}));

    // The starting state is read, not assumed, and two clicks bring it back. If it starts
    // unchecked, the stored value goes to 1 and then to 0; the default of -1 makes a value that
    // was never stored fail both checks.
    const bool before = frame->N17->Checked();
    frame->N17->Click();
    EXPECT_EQ(frame->N17->Checked(), !before);
    EXPECT_EQ(ConfigureMgr::Instance()->GetInt(4, "Parameter", "AutoSavePage", -1), before ? 0 : 1);
    frame->N17->Click();
    EXPECT_EQ(ConfigureMgr::Instance()->GetInt(4, "Parameter", "AutoSavePage", -1), before ? 1 : 0);
}

TEST_F(PageBarTest, PageOtherShowingMyPagesAlwaysOpensThePopup)
{
    Catalogue(1, {"甲"});
    frame->BuildPageMenus(-2);
    std::vector<std::string> shown;
    // The hook stands in for the user at the pop-up: it receives the menu's root, notes the
    // captions and returns the item to choose.
    MenuChoiceHook old = SetMenuChoiceHook([&](TMenuItem* root) -> TMenuItem* {
        for (int i = 0; i < root->Count(); ++i)
            shown.push_back(Utf8(root->Items(i)->Caption()));
        return root->Find(GbkLiteral(u8"甲"));
    });
    frame->SysPageClick(frame->PageOther);
    // The hook refers to the local list, so the old one is put back before that list goes out of
    // scope.
    SetMenuChoiceHook(old);
    Pump();
    EXPECT_EQ(shown, (std::vector<std::string>{"新建页面(&N)", "另存页面(&E)", "-", "甲"}));
    EXPECT_EQ(frame->Page()->PagePath, UserPagePath(0));
    EXPECT_EQ(Utf8(frame->PageOther->Caption()), "甲");
}

TEST_F(PageBarTest, TheManagerRebuildsTheBarWhenTheCatalogueChanged)
{
    Catalogue(2, {});
    frame->BuildPageMenus(-1);
    TMultiViewMain::PageManagerHook = [](TPageMngr& dialog) {
        EXPECT_EQ(Utf8(dialog.Button1->Caption()), "删除");
        EXPECT_EQ(dialog.Button1->Left(), 144);
        EXPECT_TRUE(ModalDialogActive);
        // Position 0 is 系统0. Once it is gone, 系统1 moves up to button 1 and button 2 has no page
        // left and hides.
        RemovePage(0);
        dialog.Changed = true;
        return 2;
    };
    frame->N53Click(nullptr);
    // The hook is static and would outlive this test, so it is cleared here.
    TMultiViewMain::PageManagerHook = nullptr;
    EXPECT_EQ(Utf8(Button(1)->Caption()), "系统1");
    EXPECT_FALSE(Button(2)->Visible());
    EXPECT_TRUE(std::filesystem::exists(dir.Path("user/ktpage.idx")));
}

TEST_F(PageBarTest, BothLayoutsPaintPressedAndNormalButtons)
{
    for (int layout : {0, 1}) {
        UseSkin(layout);
        Catalogue(3, {"我的自选"});
        WriteLastPagePath(SystemPagePath(1));
        frame->BuildPageMenus(-1);
        Pump();
        // GetPixel reads what is already on the window, so painting has to be finished before the
        // samples are taken.
        GuiTest::DrawPending(frame->Handle());
        TFrameToolButton* pressed = Button(2);
        TFrameToolButton* normal = Button(3);
        ASSERT_TRUE(pressed->Down());
        HDC dc = GetDC(frame->PageBar->Handle());
        // Samples lie near the left edge to stay clear of the caption: 3 pixels in for layout 0,
        // and 3 + 5 = 8 for layout 1.
        const int midPressed = pressed->Left() + 3, midNormal = normal->Left() + 3;
        // Layout 0 samples both buttons two rows below their top, so a difference comes from the
        // state and not from the height within the blend. Layout 1 samples at half height.
        const int y = layout == 0 ? pressed->Top() + 2 : pressed->Top() + pressed->Height() / 2;
        const int yn = layout == 0 ? normal->Top() + 2 : normal->Top() + normal->Height() / 2;
        if (layout == 0) {
            // Only a pressed button has the selected blend behind its caption.
            EXPECT_NE(GetPixel(dc, midPressed, y), GetPixel(dc, midNormal, yn));
        } else {
            // Layout 1 can be checked against exact skin colours: the pressed button shows the
            // bottom colour of the selected pair here, the normal one the top colour of its own
            // pair.
            EXPECT_EQ(GetPixel(dc, midPressed + 5, y), frame->pageBarSelectedBottom);
            EXPECT_EQ(GetPixel(dc, midNormal + 5, yn), frame->pageBarNormalTop);
        }
        ReleaseDC(frame->PageBar->Handle(), dc);
        EXPECT_FALSE(SaveScreenshot(frame->Handle(), "page-bar-layout" + std::to_string(layout)).empty());
    }
}
