// The indicator manager dialog: groups, indicators, rights, the window
// message to the main frame, and the export files.
#include "IndexDialogFixture.h"

#include <filesystem>
#include <fstream>

#include "client/NormalClnt.h"
#include "controls/InputTextDlg.h"
#include "controls/XPButton.h"
#include "controls/XPCheckBox.h"
#include "controls/XPEdit.h"
#include "controls/XPListBox.h"
#include "controls/XPMemo.h"
#include "controls/XPStringGrid.h"
#include "controls/XPTabControl.h"
#include "controls/XPTreeView.h"
#include "formula/IndexEditorDlg.h"
#include "formula/IndexManagerDlg.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/UserMessages.h"
#include "platform/File.h"

using namespace std::string_literals;

namespace {

// The same constant goes into the settings file and into Cipher, so the tests can open what the
// dialog exports and forge files that it will accept.
constexpr const char* kExportKey = "TESTKEY123456789";

// Base for the tests below: each one starts with settings that grant no administrator, with all
// login rights cleared, and with a window that takes the place of the main frame and notes which
// indicators were reported as changed. The dialog is shown without a modal loop and its handlers
// are called directly, while the dialogs it opens itself are answered by a ModalScript queued
// beforehand, the message boxes by answers, and the file dialogs by a hook.
class ManagerDlgTest : public IndexDialogTest {
protected:
    void SetUp() override
    {
        IndexDialogTest::SetUp();
        WriteSettings(false);
        // The message carries the name as a pointer in wParam. It is copied into a string while
        // the message is being handled, so the list does not depend on how long the sender keeps
        // the buffer.
        frame.handler = [this](HWND, UINT msg, WPARAM w, LPARAM, LRESULT*) {
            if (msg == WM_USER_INDEX_CHANGED)
                changedNames.push_back(reinterpret_cast<const char*>(w));
            return false;
        };
        frame.Create();
        // The rights are global and the modify test sets a bit in them; without this reset that
        // bit would still be there for whichever test runs next.
        std::memset(g_LoginResults.functionRights, 0, sizeof g_LoginResults.functionRights);
    }

    // Rewrites the whole settings file, then drops the cached values so that the next read sees
    // the new ones. Tests also call it while a dialog is open, to turn the user into an
    // administrator halfway.
    void WriteSettings(bool admin)
    {
        dir.Write("cfg/Setting.ini", std::string("[KtIndex]\nExportKey=") + kExportKey +
                                         "\n[Parameter]\nIndexAdmin=" + (admin ? "1" : "0") + "\n");
        ConfigureMgr::Instance()->ClearCaches();
    }

    // Show returns at once, unlike a modal call, so the test keeps control and can click and
    // inspect. The frame window is passed as the one that hears about changed indicators.
    std::unique_ptr<TIndexManagerDlg> Open(bool selectMode = false)
    {
        auto d = std::make_unique<TIndexManagerDlg>(nullptr, selectMode, frame.hwnd);
        d->Show();
        return d;
    }
    // Calls the change handler itself, so the page switch does not depend on whether setting the
    // index raises the event. Tab 0 is used with the tree, 1 with ListBox1 and 2 with ListBox2.
    static void ShowTab(TIndexManagerDlg& d, int tab)
    {
        d.TabControl1->SetTabIndex(tab);
        d.TabControl1Change(nullptr);
    }
    // Finds a group node, or one of its indicators when index is given. Group names are converted
    // from GBK before comparing because the tests write them in UTF-8; the indicator names used
    // here are plain ASCII and are compared as they are. Gives null when nothing matches, which
    // some tests rely on to show that a node is gone.
    static TTreeNode* Node(TIndexManagerDlg& d, const char* group, const char* index = nullptr)
    {
        for (TTreeNode* g = d.TreeView1->Items()->GetFirstNode(); g; g = g->GetNextSibling()) {
            if (GbkToUtf8(g->Text()) != group)
                continue;
            if (!index)
                return g;
            for (TTreeNode* n = g->GetFirstChild(); n; n = n->GetNextSibling())
                if (n->Text() == index)
                    return n;
        }
        return nullptr;
    }
    // Selects by the name in the CKtIndex behind each entry, not by the entry's text. The first
    // name found must go through SetItemIndex before the others are added, since that call leaves
    // it as the sole selection. Names that are not in the list are passed over silently. The
    // std::string makes the comparison one of characters instead of addresses.
    static void SelectInList(TXPListBox* list, std::initializer_list<const char*> names)
    {
        list->ClearSelection();
        bool first = true;
        for (const char* name : names)
            for (int i = 0; i < list->Count(); ++i)
                if (reinterpret_cast<CKtIndex*>(list->Items()->Objects(i))->name == std::string(name)) {
                    if (first)
                        list->SetItemIndex(i);   // the focused item, selected alone
                    list->SetSelected(i, true);
                    first = false;
                }
    }
    // An input dialog answered with text (OK) or cancelled (null).
    static std::function<void(TInputTextDlg*)> Type(const char* text, bool tick = true)
    {
        // Holds the pointer, not the characters, so the text has to outlive the script; the
        // callers pass literals.
        return [text, tick](TInputTextDlg* input) {
            if (!text) {
                input->Button2->Click();
                return;
            }
            input->Edit1->SetText(text);
            // Set whether or not the dialog shows the box. Ticked, one password serves for all the
            // protected indicators of an export.
            input->CheckBox1->SetChecked(tick);
            input->Button1->Click();
        };
    }
    // The common dialogs pick this file.
    void PickFile(const std::string& name)
    {
        // The name is captured by value because the hook is called long after PickFile has
        // returned. Returning true means the user accepted; the same hook answers the save dialog
        // of an export and the open dialog of an import.
        SetCommonDialogHook([name](TCommonDialog* dialog) {
            static_cast<TOpenDialog*>(dialog)->FileName = name;
            return true;
        });
    }
    // Runs the text through the host's own file encryption and returns the resulting bytes. With
    // encipher false it goes the other way, and then plain.tmp holds the enciphered input and
    // cipher.tmp the readable output. The host gets bare file names, so these must resolve to the
    // bin folder.
    std::string Cipher(const std::string& plain, bool encipher = true)
    {
        // The stream is a temporary, closed at the end of this statement, so the bytes are on file
        // before the host opens it.
        std::ofstream(dir.Path("bin/plain.tmp"), std::ios::binary) << plain;
        const int ok = encipher ? GetFormulaHost().EncryptStoreFile(kExportKey, "plain.tmp", "cipher.tmp")
                                : GetFormulaHost().DecryptStoreFile(kExportKey, "plain.tmp", "cipher.tmp");
        EXPECT_EQ(ok, 1);
        return dir.Read("bin/cipher.tmp");
    }
    // Several tests expect this exact order: MA, MINE, K, VOL, PW. MA, K and VOL are system
    // indicators, MINE is an ordinary one, and PW has a password in mixed case so that the
    // comparison without regard to case can be tested.
    void Populate()
    {
        AddGroup("Trend", {MakeIndex("MA", "MA1:MA(C,N);", INDEX_SYSTEM), MakeIndex("MINE", "X:EMA(C,N);")});
        AddGroup("其它", {MakeIndex("K", "X:C;", INDEX_SYSTEM), MakeIndex("VOL", "V1:VOL;", INDEX_SYSTEM),
                         MakeIndex("PW", "P:C*N;", INDEX_PASSWORD, "Secret")});
    }

    TestWindow frame;
    // One entry per message, in order of arrival, so a test also notices a change reported twice.
    std::vector<std::string> changedNames;
};

TEST_F(ManagerDlgTest, GroupsAreCreatedOnceAndDeletingMovesTheirIndicatorsToOther)
{
    Populate();
    auto d = Open();
    ModalScript script;
    // The first answer, "trend", differs from the existing "Trend" by case alone and must count as
    // a duplicate. The dialog then asks again, which the second entry answers with "New".
    script.On<TInputTextDlg>([](TInputTextDlg* input) {
        EXPECT_EQ(GbkToUtf8(input->Caption()), "新建指标分组");
        EXPECT_EQ(GbkToUtf8(input->Label1->Caption()), "请输入指标分组名称:");
        EXPECT_FALSE(input->CheckBox1->Visible());
        Type("trend")(input);
    });
    script.On<TInputTextDlg>(Type("New"));
    d->C1Click(nullptr);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(boxes, (std::vector<std::string>{"同名的指标分组已经存在。  "}));
    EXPECT_EQ(GroupNames(), (std::vector<std::string>{"Trend", "其它", "New"}));
    EXPECT_EQ(GbkToUtf8(d->TreeView1->Selected()->Text()), "New");

    boxes.clear();
    // An indicator is selected, not its group: deleting a group from there acts on the group that
    // holds it.
    d->TreeView1->SetSelected(Node(*d, "Trend", "MINE"));
    answers = {IDYES};
    d->D1Click(nullptr);
    EXPECT_EQ(boxes, (std::vector<std::string>{
                         "确定要删除指标组“Trend”吗？\r\n\r\n删除后，其中的指标将被移至“其它”组中。"}));
    EXPECT_EQ(GroupNames(), (std::vector<std::string>{"其它", "New"}));
    // The moved indicators are appended in their old order behind those already there, and the
    // group's count must follow: 3 + 2 = 5.
    EXPECT_EQ(IndexNames("其它"), (std::vector<std::string>{"K", "VOL", "PW", "MA", "MINE"}));
    EXPECT_EQ(GetKtIndexManager().FindGroup(u8"其它"_gbk.c_str())->count, 5u);
    EXPECT_NE(Node(*d, "其它", "MINE"), nullptr);

    // 其它 stays unless the user is an administrator; then its indicators
    // are kept in a new 其它 at the end.
    boxes.clear();
    d->TreeView1->SetSelected(Node(*d, "其它"));
    d->D1Click(nullptr);
    EXPECT_EQ(boxes, (std::vector<std::string>{"分组“其它”不可删除。  "}));
    // The dialog stays open and the node stays selected, so the administrator setting has to be
    // looked up at the click and not once at opening.
    WriteSettings(true);
    answers = {IDYES};
    d->D1Click(nullptr);
    EXPECT_EQ(GroupNames(), (std::vector<std::string>{"New", "其它"}));
    EXPECT_EQ(IndexNames("其它"), (std::vector<std::string>{"K", "VOL", "PW", "MA", "MINE"}));

    // A No keeps the group.
    d->TreeView1->SetSelected(Node(*d, "New"));
    answers = {IDNO};
    d->D1Click(nullptr);
    EXPECT_EQ(GroupNames().size(), 2u);
    // Moving indicators between groups leaves their formulas alone, so the charts are told
    // nothing.
    EXPECT_TRUE(changedNames.empty());

    // Closing after a change saves the store once.
    EXPECT_TRUE(d->Changed());
    // Destroying the dialog starts the save. Waiting for it before reading matters, as the second
    // manager would otherwise race with the writer; being a new object, it shows what is in the
    // file and not what is in memory.
    d.reset();
    GetKtIndexManager().WaitForSaves();
    CKtIndexManager reloaded;
    reloaded.ReadStore();
    EXPECT_NE(reloaded.FindGroup("New"), nullptr);
    EXPECT_NE(reloaded.FindIndex("MINE"), nullptr);
}

// With no 其它 to receive them, X1 and X2 need the group to be created first. It is placed after B,
// the group that remains.
TEST_F(ManagerDlgTest, DeletingAGroupMakesOtherWhenItIsMissing)
{
    AddGroup("A", {MakeIndex("X1", "X:C;"), MakeIndex("X2", "X:O;")});
    AddGroup("B", {});
    auto d = Open();
    d->TreeView1->SetSelected(Node(*d, "A"));
    answers = {IDYES};
    d->D1Click(nullptr);
    EXPECT_EQ(GroupNames(), (std::vector<std::string>{"B", "其它"}));
    EXPECT_EQ(IndexNames("其它"), (std::vector<std::string>{"X1", "X2"}));
    EXPECT_EQ(GetKtIndexManager().FindGroup(u8"其它"_gbk.c_str())->count, 2u);
    EXPECT_NE(Node(*d, "其它", "X2"), nullptr);
    EXPECT_EQ(Node(*d, "A"), nullptr);
}

TEST_F(ManagerDlgTest, NewIndicatorsGoToTheSelectedGroupOrToOtherAndAreStored)
{
    AddGroup("Trend", {MakeIndex("MA", "MA1:MA(C,N);", INDEX_SYSTEM)});
    auto d = Open();
    // Fills in the editor as a user would, always with a password ticked, so that one script shows
    // both outcomes: a protected indicator for a normal user and a system one for an
    // administrator.
    auto write = [](const char* name) {
        return [name](TIndexEditorDlg* e) {
            e->Edit1->SetText(name);
            e->CheckBox1->SetChecked(true);
            e->Edit3->SetText("pw");
            e->RichEdit1->SetText("X:CLOSE;");
            e->Button1->Click();
        };
    };
    ModalScript script;
    script.On<TIndexEditorDlg>(write("NEW1"));
    // With MA selected in the tree the new indicator joins MA's group. On the list page no group
    // is selected, so NEW2 goes to 其它, which does not exist yet and is made for it.
    d->TreeView1->SetSelected(Node(*d, "Trend", "MA"));
    d->Button3Click(nullptr);
    ShowTab(*d, 1);
    script.On<TIndexEditorDlg>(write("NEW2"));
    d->Button3Click(nullptr);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(IndexNames("Trend"), (std::vector<std::string>{"MA", "NEW1"}));
    EXPECT_EQ(IndexNames("其它"), (std::vector<std::string>{"NEW2"}));
    EXPECT_GE(d->ListBox2->Items()->IndexOf("NEW2"), 0);
    EXPECT_EQ(GetKtIndexManager().FindIndex("NEW2")->flags, INDEX_PASSWORD);

    // An administrator makes system indicators without password.
    WriteSettings(true);
    script.On<TIndexEditorDlg>(write("SYS1"));
    d->Button3Click(nullptr);
    CKtIndex* sys = GetKtIndexManager().FindIndex("SYS1");
    ASSERT_NE(sys, nullptr);
    // The flags are compared as a whole: the password bit must be absent although the script
    // ticked the box and typed a password.
    EXPECT_EQ(sys->flags, INDEX_SYSTEM);
    EXPECT_GE(d->ListBox1->Items()->IndexOf("SYS1"), 0);
    // ListBox1 has all the indicators, while ListBox2 leaves out the system ones.
    EXPECT_LT(d->ListBox2->Items()->IndexOf("SYS1"), 0);
    EXPECT_TRUE(changedNames.empty());

    d.reset();
    GetKtIndexManager().WaitForSaves();
    CKtIndexManager reloaded;
    reloaded.ReadStore();
    ASSERT_NE(reloaded.FindIndex("NEW2"), nullptr);
    EXPECT_STREQ(reloaded.FindIndex("NEW2")->password, "pw");
    EXPECT_NE(reloaded.FindIndex("SYS1"), nullptr);
}

TEST_F(ManagerDlgTest, ModifyingChecksRightsAndPasswordsAndTellsTheChartsWhatChanged)
{
    Populate();
    AddGroup("Rights", {MakeIndex("JZBD", "X:C;"), MakeIndex("TWR", "X:C;")});
    auto d = Open();
    // Goes back to the tree first, since the button works on the selection of the page that is
    // showing.
    auto modify = [&](const char* group, const char* name) {
        ShowTab(*d, 0);
        d->TreeView1->SetSelected(Node(*d, group, name));
        d->Button4Click(nullptr);
    };
    // K and TWR are refused outright, JZBD for want of a login right. No editor is scripted here,
    // so the refusal has to come before one opens.
    modify("其它", "K");
    modify("Rights", "TWR");
    modify("Rights", "JZBD");
    EXPECT_EQ(boxes, (std::vector<std::string>{"指标 K 不可修改。  ", "指标 TWR 不可修改。  ", "您没有使用此指标的权限。  "}));

    // A system indicator asks first; No ends it.
    boxes.clear();
    answers = {IDNO};
    modify("Trend", "MA");
    EXPECT_EQ(boxes, (std::vector<std::string>{
                         "确定要修改系统指标吗？指标修改后不可恢复，并且修改的内容有可能在软件更新时被覆盖。  "}));

    // The password is asked until it is right (in any case) or cancelled.
    ModalScript script;
    // The stored password is "Secret": "wrong" brings the question back, and "SECRET" is accepted
    // because case does not count.
    script.On<TInputTextDlg>([](TInputTextDlg* input) {
        EXPECT_EQ(GbkToUtf8(input->Label1->Caption()), "请输入指标公式的密码:");
        EXPECT_EQ(input->Edit1->PasswordChar(), '*');
        Type("wrong")(input);
    });
    script.On<TInputTextDlg>(Type("SECRET"));
    script.On<TIndexEditorDlg>([](TIndexEditorDlg* e) {
        // An existing indicator keeps its name, so the name box is disabled.
        EXPECT_FALSE(e->Edit1->Enabled());
        e->Edit2->SetText("another description");
        e->Button1->Click();
    });
    modify("其它", "PW");
    EXPECT_TRUE(script.Finished());
    EXPECT_STREQ(GetKtIndexManager().FindIndex("PW")->description, "another description");
    // Posted messages are delivered first; without that, an empty list would merely mean that they
    // had not arrived yet. A new description does not alter what a chart draws, so none is
    // expected.
    GuiTest::PumpPosted();
    EXPECT_TRUE(changedNames.empty());

    ModalScript script2;
    script2.On<TInputTextDlg>(Type("secret"));
    script2.On<TIndexEditorDlg>([](TIndexEditorDlg* e) {
        // Column 4 of the first row is the default value of the first parameter, as the check of
        // params[0] below shows. Such a change does concern the charts.
        e->StringGrid1->SetCells(4, 1, "12");
        e->Button1->Click();
    });
    modify("其它", "PW");
    EXPECT_TRUE(RunScript(script2));
    // The message comes after the click has returned, so the test pumps until it is there, for 30
    // seconds at most.
    GuiTest::PumpUntil([&] { return !changedNames.empty(); }, 30000);
    EXPECT_EQ(changedNames, (std::vector<std::string>{"PW"}));
    EXPECT_EQ(double(GetKtIndexManager().FindIndex("PW")->params[0].defaultValue), 12);
    // Editing keeps the indicator at its place in the group.
    EXPECT_EQ(IndexNames("其它"), (std::vector<std::string>{"K", "VOL", "PW"}));

    // Cancelling the password leaves the editor closed.
    ModalScript script3;
    script3.On<TInputTextDlg>(Type(nullptr));
    modify("其它", "PW");
    EXPECT_TRUE(script3.Finished());

    // With the login right JZBD opens; VOL may be modified.
    g_LoginResults.functionRights[2] = 0x08;
    ModalScript script4;
    // Both editors are cancelled, since it matters here only that they open. VOL is a system
    // indicator and needs a Yes first, whereas K is refused without a question.
    script4.On<TIndexEditorDlg>([](TIndexEditorDlg* e) { e->Button2->Click(); });
    script4.On<TIndexEditorDlg>([](TIndexEditorDlg* e) { e->Button2->Click(); });
    modify("Rights", "JZBD");
    answers = {IDYES};
    modify("其它", "VOL");
    EXPECT_TRUE(script4.Finished());
}

TEST_F(ManagerDlgTest, DeletingRefusesKAndVolAndTellsTheCharts)
{
    Populate();
    auto d = Open();
    ShowTab(*d, 1);
    d->Button5Click(nullptr);
    d->ListBox1->ClearSelection();
    d->Button5Click(nullptr);
    EXPECT_EQ(boxes.back(), "请先选中要删除的指标。  ");

    boxes.clear();
    // One question covers the whole selection, then K and VOL are refused one by one while MA and
    // MINE go. The charts hear of them in list order, not in the order selected here.
    SelectInList(d->ListBox1, {"K", "MINE", "VOL", "MA"});
    answers = {IDYES};
    d->Button5Click(nullptr);
    EXPECT_EQ(boxes, (std::vector<std::string>{"确实要删除选中的指标吗？  ", "指标 K 不可删除。  ", "指标 VOL 不可删除。  "}));
    // Read without pumping, so the messages have to be delivered by the time the click returns.
    EXPECT_EQ(changedNames, (std::vector<std::string>{"MA", "MINE"}));
    EXPECT_TRUE(IndexNames("Trend").empty());
    EXPECT_EQ(GetKtIndexManager().FindGroup("Trend")->count, 0u);
    // Five less two: K, VOL and PW are left.
    EXPECT_EQ(d->ListBox1->Count(), 3);
    EXPECT_EQ(Node(*d, "Trend")->Count(), 0);

    // From the tree: one indicator by name; the list entries go with it.
    boxes.clear();
    ShowTab(*d, 0);
    d->TreeView1->SetSelected(Node(*d, "其它", "PW"));
    answers = {IDYES};
    d->Button5Click(nullptr);
    EXPECT_EQ(boxes, (std::vector<std::string>{"确实要删除指标 PW 吗？  "}));
    EXPECT_EQ(IndexNames("其它"), (std::vector<std::string>{"K", "VOL"}));
    // MINE and PW were the two entries without the system flag, so the second list is now empty.
    EXPECT_EQ(d->ListBox2->Count(), 0);
    EXPECT_EQ(d->TreeView1->Selected(), nullptr);
}

TEST_F(ManagerDlgTest, SelectModeReturnsTheChosenName)
{
    Populate();
    auto d = Open(true);
    EXPECT_EQ(GbkToUtf8(d->Caption()), "选择指标");
    // A group is no valid choice: OK must complain and leave the dialog open.
    d->TreeView1->SetSelected(Node(*d, "Trend"));
    d->Button8Click(nullptr);
    EXPECT_EQ(boxes, (std::vector<std::string>{"请先选择一个指标。  "}));
    d->TreeView1->SetSelected(Node(*d, "Trend", "MINE"));
    EXPECT_EQ(GbkToUtf8(d->Memo1->Lines()->Strings(0)), "usage of MINE");
    d->Button8Click(nullptr);
    EXPECT_EQ(d->ModalResult(), mrOk);
    EXPECT_STREQ(d->ChosenName(), "MINE");
}

// A double-click on a chosen indicator presses OK, in the tree and in a list.
TEST_F(ManagerDlgTest, SelectModeDoubleClickPressesOk)
{
    Populate();
    for (int tab : {0, 1}) {
        auto d = Open(true);
        ShowTab(*d, tab);
        if (tab == 0)
            d->TreeView1->SetSelected(Node(*d, "Trend", "MINE"));
        else
            SelectInList(d->ListBox1, {"MINE"});
        (tab == 0 ? d->TreeView1->OnDblClick : d->ListBox1->OnDblClick)(nullptr);
        // The handler need not press OK before it returns, so the result is awaited.
        EXPECT_TRUE(GuiTest::PumpUntil([&] { return d->ModalResult() == mrOk; }, 30000)) << tab;
        EXPECT_STREQ(d->ChosenName(), "MINE") << tab;
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ManagerDlgTest, ExportAndImportRoundTripWithPasswords)
{
    // "Abc" and "aBC" differ by case alone, so a single "ABC" with the box ticked must open both
    // P1 and P2. UNSEL stays unselected and must not reach the file.
    AddGroup("A", {MakeIndex("P1", "X:C;", INDEX_PASSWORD, "Abc"), MakeIndex("X1", "X:O;"),
                   MakeIndex("UNSEL", "X:H;")});
    AddGroup("B", {MakeIndex("P2", "X:L;", INDEX_PASSWORD, "aBC"), MakeIndex("X2", "X:C+N;", INDEX_SYSTEM)});
    auto d = Open();
    ShowTab(*d, 1);
    // Selected back to front on purpose: the file has to follow the manager's order all the same.
    SelectInList(d->ListBox1, {"X2", "P2", "X1", "P1"});
    // Chosen without an extension; the dialog adds .kio.
    PickFile("out");
    ModalScript script;
    script.On<TInputTextDlg>([](TInputTextDlg* input) {
        EXPECT_EQ(GbkToUtf8(input->Label1->Caption()), "请输入指标 P1 的密码:");
        EXPECT_EQ(GbkToUtf8(input->CheckBox1->Caption()), "所有加密指标均使用此密码");
        Type("nope")(input);
    });
    script.On<TInputTextDlg>(Type("ABC"));
    d->O1Click(nullptr);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(boxes, (std::vector<std::string>{"共导出 4 个指标。  "}));
    ASSERT_TRUE(dir.Exists("bin/out.kio"));
    EXPECT_FALSE(dir.Exists("bin/kit.dat"));

    // Two group blocks in the manager's order, each record after 0x01.
    const std::string plain = Cipher(dir.Read("bin/out.kio"), false);
    // The layout in bytes: 0 to 11 the header with the version, 12 a zero that opens a group
    // block, 13 to 44 the group name padded to 32, 45 a one that announces a record, and the
    // record itself from 46, starting with its name.
    ASSERT_GE(plain.size(), 13u + 32u);
    EXPECT_EQ(plain.substr(0, 12), std::string("KiOutprt\x01\0\0\0", 12));
    EXPECT_EQ(plain[12], '\0');
    // The s suffix keeps the embedded zero, so the check covers the terminator as well.
    EXPECT_EQ(plain.substr(13, 2), "A\0"s);
    EXPECT_EQ(plain[45], '\x01');
    EXPECT_EQ(plain.substr(46, 3), "P1\0"s);

    // Into a manager that knows group A in another case.
    d.reset();
    // A save that is still running has to end before the indicators are deleted.
    GetKtIndexManager().WaitForSaves();
    GetKtIndexManager().DeleteAll();
    AddGroup("a", {});
    boxes.clear();
    d = Open();
    PickFile("out.kio");
    d->I1Click(nullptr);
    EXPECT_EQ(boxes, (std::vector<std::string>{"共导入 4 个指标。  "}));
    EXPECT_EQ(captions.back(), "导入完毕");
    // The group already present keeps its own spelling "a" and takes in the imported indicators; B
    // is created.
    EXPECT_EQ(GroupNames(), (std::vector<std::string>{"a", "B"}));
    EXPECT_EQ(IndexNames("a"), (std::vector<std::string>{"P1", "X1"}));
    EXPECT_EQ(IndexNames("B"), (std::vector<std::string>{"P2", "X2"}));
    EXPECT_STREQ(GetKtIndexManager().FindIndex("P2")->password, "aBC");
    EXPECT_EQ(GetKtIndexManager().FindIndex("X2")->flags, INDEX_SYSTEM);
    EXPECT_EQ(d->ListBox1->Count(), 4);

    // Again: each one exists; Yes, No, then Cancel stops.
    boxes.clear();
    // Emptied so that overwriting shows: after the Yes the description must be back to the "desc"
    // in the file.
    GetKtIndexManager().FindIndex("P1")->description[0] = 0;
    // P1 is replaced, X1 kept, and Cancel at P2 ends the import before X2 is asked about, which
    // makes one indicator imported.
    answers = {IDYES, IDNO, IDCANCEL};
    d->I1Click(nullptr);
    EXPECT_EQ(boxes, (std::vector<std::string>{"指标 P1 已存在，是否覆盖？  ", "指标 X1 已存在，是否覆盖？  ",
                                               "指标 P2 已存在，是否覆盖？  ", "共导入 1 个指标。  "}));
    EXPECT_STREQ(GetKtIndexManager().FindIndex("P1")->description, "desc");
    EXPECT_EQ(IndexNames("a").size(), 2u);
}

TEST_F(ManagerDlgTest, ExportingNothingLeavesTheChosenFileAsItWas)
{
    AddGroup("A", {MakeIndex("P1", "X:C;", INDEX_PASSWORD, "Abc")});
    dir.Write("bin/old.kio", "OLD");
    auto d = Open();
    d->TreeView1->SetSelected(Node(*d, "A"));
    int asked = 0;
    // The hook accepts twice and cancels the third time. The file is named in another case than on
    // disk, and it must still be found to exist.
    SetCommonDialogHook([&](TCommonDialog* dialog) {
        static_cast<TOpenDialog*>(dialog)->FileName = "OLD.KIO";
        return ++asked <= 2;
    });
    // No shows the save dialog again, which is then cancelled.
    answers = {IDNO, IDNO};
    d->O1Click(nullptr);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(boxes, (std::vector<std::string>{"文件 OLD.KIO 已存在，覆盖吗？  ", "文件 OLD.KIO 已存在，覆盖吗？  "}));

    // A read-only file is refused by the dialog itself: it comes again, nothing is asked.
    ASSERT_TRUE(SetFileAttributes("old.kio", FILE_ATTRIBUTE_READONLY));
    boxes.clear();
    asked = 0;
    d->O1Click(nullptr);
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(boxes.empty());
    // Cleared again, or the next step would be turned back by the dialog just the same.
    ASSERT_TRUE(SetFileAttributes("old.kio", 0));

    boxes.clear();
    asked = 0;
    // The user agrees to overwrite but then cancels the password. With nothing to export, the old
    // content must survive, so the chosen file may not be touched before there is something to put
    // in it.
    answers = {IDYES};
    ModalScript script;
    script.On<TInputTextDlg>(Type(nullptr));
    d->O1Click(nullptr);
    EXPECT_TRUE(script.Finished());
    EXPECT_EQ(boxes, (std::vector<std::string>{"文件 OLD.KIO 已存在，覆盖吗？  ", "没有导出任何指标。  "}));
    EXPECT_EQ(dir.Read("bin/old.kio"), "OLD");
    EXPECT_FALSE(dir.Exists("bin/kit.dat"));

    // Nothing chosen to export.
    boxes.clear();
    d->TreeView1->SetSelected(nullptr);
    d->O1Click(nullptr);
    // The third page lists indicators without groups, hence the different wording of the second
    // message.
    ShowTab(*d, 2);
    d->ListBox2->ClearSelection();
    d->O1Click(nullptr);
    EXPECT_EQ(boxes, (std::vector<std::string>{"请先选中要导出的分组或指标。  ", "请先选中要导出的指标。  "}));
}

// The work file is made before any password is asked: when it cannot be,
// nobody is asked for one.
TEST_F(ManagerDlgTest, ExportWithoutAWorkFileAsksNoPassword)
{
    AddGroup("A", {MakeIndex("P1", "X:C;", INDEX_PASSWORD, "Abc")});
    // The folder does not exist, so the work file cannot be created.
    GetKtIndexManager().paths.work = "missing\\kit.dat";
    auto d = Open();
    d->TreeView1->SetSelected(Node(*d, "A"));
    PickFile("out");
    ModalScript script;
    // Queued although no question is expected: should one come, it is answered instead of blocking
    // the test, and Done() would give it away.
    script.On<TInputTextDlg>(Type("Abc"));
    d->O1Click(nullptr);
    GuiTest::PumpPosted();
    EXPECT_EQ(script.Done(), 0);
    EXPECT_EQ(boxes, (std::vector<std::string>{"导出指标时出现错误：打开文件失败。  "}));
    EXPECT_FALSE(dir.Exists("bin/out.kio"));
}

// A name longer than the save dialog holds is no choice: nothing is written,
// also not under the name cut short.
TEST_F(ManagerDlgTest, ExportRefusesANameLongerThanThePathLimit)
{
    AddGroup("A", {MakeIndex("X1", "X:C;")});
    // Each part is short enough for a file name; together they give 120 + 1 + 120 + 1 + 40 = 282
    // characters, beyond the 260 of MAX_PATH.
    const std::string outer(120, 'd'), inner(120, 'e');
    std::filesystem::create_directories(dir.Path("bin/" + outer + "/" + inner));
    auto d = Open();
    d->TreeView1->SetSelected(Node(*d, "A"));
    PickFile(outer + "\\" + inner + "\\" + std::string(40, 'f'));   // 282 characters
    d->O1Click(nullptr);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path("bin/" + outer + "/" + inner)));
}

TEST_F(ManagerDlgTest, DamagedExportFilesGiveTheirMessageAndLoseNothing)
{
    Populate();
    // The length is given because the text contains zeros, at which a plain literal would end.
    const std::string header("KiOutprt\x01\0\0\0", 12);
    std::string record;
    std::unique_ptr<CKtIndex> one(MakeIndex("ONE", "X:C;")), two(MakeIndex("TWO", "X:O;"));
    AppendKtIndexRecord(record, *one);
    // Used in the last two cases with its end missing or overwritten. The whole record before it
    // must still be imported, so the count is 1.
    std::string second;
    AppendKtIndexRecord(second, *two);
    // A block start and a name field: one zero byte, then "Imp" padded to 32.
    const std::string group = std::string(1, '\0') + std::string("Imp") + std::string(29, '\0');
    struct Case {
        std::string plain;
        bool encipher;
        const char* message;
    } cases[] = {
        {std::string("KiOutprt\x02\0\0\0", 12) + group + record, true,
         "指标导出文件版本太新，无法识别。请下载使用最新版本的行情软件。  "},
        {"KiOutprt", true, "指标导出文件版本太新，无法识别。请下载使用最新版本的行情软件。  "},
        {"KiOut", true, "指标导出文件格式不正确。  "},
        {"not enciphered at all", false, "导入时出现错误，可能是文件格式不正确。  "},
        {header + "\x01" + group, true, "共导入 0 个指标。  "},
        // A record cut short, and one whose formula length runs past the end.
        {header + group + record + second.substr(0, 40), true, "共导入 1 个指标。  "},
        {header + group + record + second.substr(0, second.size() - 20) + std::string(16, '\xFF'), true,
         "共导入 1 个指标。  "},
    };
    auto d = Open();
    const std::vector<std::string> before{"MA", "MINE", "K", "VOL", "PW"};
    for (const Case& c : cases) {
        // Each case starts from the same indicators, as the one before may have imported some. The
        // lists are refilled because their entries point to the objects just deleted.
        GetKtIndexManager().DeleteAll();
        Populate();
        d->FillLists();
        dir.Write("bin/in.kio", c.encipher ? Cipher(c.plain) : c.plain);
        boxes.clear();
        PickFile("in.kio");
        d->I1Click(nullptr);
        EXPECT_EQ(boxes, std::vector<std::string>{c.message}) << c.message;
        EXPECT_FALSE(dir.Exists("bin/kit.dat"));
        std::vector<std::string> names;
        for (uint32_t i = 0; CKtIndex* k = GetKtIndexManager().GetIndexAt(i); ++i)
            names.push_back(k->name);
        // Cut to the original five, so an imported ONE at the end is allowed, while a lost or
        // reordered indicator still shows.
        names.resize(std::min(names.size(), before.size()));
        EXPECT_EQ(names, before);
    }
    EXPECT_EQ(IndexNames("Imp"), (std::vector<std::string>{"ONE"}));
}

TEST_F(ManagerDlgTest, Screenshot)
{
    Populate();
    AddGroup("自编指标", {MakeIndex("MYMACD", "X:EMA(C,N);")});
    auto d = Open();
    d->TreeView1->FullExpand();
    d->TreeView1->SetSelected(Node(*d, "Trend", "MINE"));
    EXPECT_FALSE(Shot(d.get(), "formula-index-manager").empty());
    ShowTab(*d, 1);
    EXPECT_FALSE(Shot(d.get(), "formula-index-manager-all").empty());
}

} // namespace
