// A program folder with the standard market table and blocks named like the
// exchanges of the default SysBlocks, a recording main frame and the shared
// pieces every page test needs.
#pragma once

#include "marketdata/BlockFixture.h"
#include "pages/FrameServices.h"
#include "pages/PageCatalogue.h"
#include "pages/ViewAttr.h"
#include "platform/File.h"
#include "support/GuiTest.h"
#include "support/Screenshot.h"
#include "controls/ModalFlags.h"

#include <map>
#include <string>
#include <vector>

// The main frame as the pages see it: it records what they ask.
class RecordingFrame : public FrameServices {
public:
    // The lookup uses find, not operator[], so asking for an unknown name does not add it to the
    // map. An unknown name gives -1, which stays apart from the valid kind 0: "VOL" gives 0, "MA"
    // gives 1, "XYZ" gives -1.
    int IndicatorKind(const char* name) override
    {
        auto it = indicators.find(name);
        return it == indicators.end() ? -1 : it->second;
    }
    // Each request is appended, repeats included, so a test can check how often and in which order
    // a page asked. The second argument is dropped.
    void SelectOrderInstrument(STKPTR instrument, int) override { orders.push_back(instrument); }
    // Unlike orders and menus this keeps just the last state of a group; a group without an entry
    // was never asked for.
    void ShowToolGroup(int group, bool show) override { groups[group] = show; }
    bool AutoSavePages() override { return autoSave; }
    void RebuildPageMenus(const char* path) override { menus.push_back(path); }
    // Plays the address dialog without opening one. An empty webUrl stands for a cancelled dialog:
    // the answer is false, but url has been overwritten with the empty string by then.
    bool AskWebUrl(std::string& url) override
    {
        ++urlAsks;
        url = webUrl;
        return !webUrl.empty();
    }

    std::map<std::string, int> indicators{{"K", 2}, {"BOLL", 2}, {"MA", 1}, {"VOL", 0}, {"MACD", 0}, {"KDJ", 0},
                                          {"RSI", 0}, {"WR", 0}, {"OBV", 0}, {"CCI", 0}};
    std::vector<STKPTR> orders;
    std::map<int, bool> groups;
    std::vector<std::string> menus;
    bool autoSave = false;
    std::string webUrl;
    int urlAsks = 0;
};

// Everything Build() may read or ask for is in place before it runs: first the base folder, then
// the files, then the recording frame.
class PageTest : public BlockTest {
protected:
    void SetUp() override
    {
        GuiTest::SetUpTestSuite();
        BlockTest::SetUp();
        using namespace fixture;
        // A group node names its branch by the branch's first number: nodes 2 and 3 hang under
        // branch 1, node 5 under 4 and node 7 under 6. Changing a branch number means changing its
        // groups too.
        dir.Write("cfg/usrmkt.dat",
                  UserMarketFile({Branch(1, -1, "上海期货交易所", false), GroupNode(2, 1, "白糖", 2200, "SR"),
                                  GroupNode(3, 1, "铜", 2200, "CU"), Branch(4, -1, "中国金融期交所", false),
                                  GroupNode(5, 4, "股指", 2300, "IF"), Branch(6, -1, "上证 A股", false),
                                  GroupNode(7, 6, "A股", 1000, "A")}));
        dir.Write("cfg/Block/BlockType.idx", BlockTypeFile({{1, "行业"}}));
        // The numbers tie the three files together: type 1 gives Block1.idx its name, and block
        // 101 appears in the index, in the name 101.dat and inside that file.
        dir.Write("cfg/Block/Block1.idx", BlockIndexFile({{101, "银行"}}));
        dir.Write("cfg/Block/101.dat", BlockMemberFile(101, {{1000, "600000"}, {1000, "600036"}}));
        oldFrame_ = SetFrameServices(&frame);
        Build();
    }
    void TearDown() override
    {
        // The frame is a member of this fixture, so the program must get its former pointer back
        // before the fixture is destroyed.
        SetFrameServices(oldFrame_);
        BlockTest::TearDown();
    }

    // Takes UTF-8 as the test sources are written and converts it, because block names are
    // compared in GBK. An unknown name gives -1, so a test can compare it without a null check.
    static int BlockId(const char* utf8Name)
    {
        const BlockRecord* b = TBlockGroup::FindBlockByName(Utf8ToGbk(utf8Name).c_str());
        return b ? b->id : -1;
    }
    // An instrument of the standard table by market folder and code.
    static STKPTR Stk(const char* folder, const char* code)
    {
        STKPTR p;
        uint8_t market = 0;
        for (int i = 0; i < MarketCount; ++i)
            if (std::strcmp(Markets[i]->info.folder, folder) == 0)
                market = static_cast<uint8_t>(i);
        const int index = Markets[market]->FindCodeIndex(code);
        // A code the market does not list gives a default STKPTR instead of a test failure, so a
        // mistyped code shows up later, in the caller's checks.
        return index >= 0 ? STKPTR(Markets[market]->names[index]) : p;
    }
    static std::string BuiltFile(const std::string& rel)
    {
        std::string bytes;
        ReadFileWhole(std::string(KT_BUILD_DIR) + "/" + rel, bytes);
        return bytes;
    }

    RecordingFrame frame;

private:
    FrameServices* oldFrame_ = nullptr;
};

#include "pages/MultiViewMain.h"
#include "pages/PageFile.h"

#include <memory>

// A page container that logs the program's own messages it gets.
class RecordingPage : public TMultiViewMain {
public:
    using TMultiViewMain::TMultiViewMain;
    // Logs before handing the message on, so whatever the handler sends in turn comes after its
    // cause in the log. Messages below WM_USER, such as painting and sizing, are left out.
    void WndProc(TMessage& m) override
    {
        if (m.Msg >= WM_USER)
            log.push_back({m.Msg, m.LParam});
        TMultiViewMain::WndProc(m);
    }
    struct Entry {
        UINT msg;
        LPARAM lParam;
    };
    std::vector<Entry> log;
};

// A frame-like host form and a page container filling it.
class ContainerTest : public PageTest {
protected:
    void SetUp() override
    {
        PageTest::SetUp();
        host = std::make_unique<TForm>(nullptr);
        host->SetBorderStyle(bsNone);
        host->SetBounds(0, 0, 1000, 600);
        host->Show();
        // Message boxes are answered with boxAnswer instead of waiting for a user, so a test sets
        // boxAnswer before the step that asks. The lambda holds this, which is why TearDown has to
        // put the old hook back.
        oldHook_ = SetMessageBoxHook([this](const MessageBoxCall& call) {
            boxes.push_back(GbkToUtf8(call.text));
            boxTypes.push_back(call.type);
            return boxAnswer;
        });
    }
    void TearDown() override
    {
        // The page goes before the host it was created on. The hook is still set while both close,
        // so a box raised then is recorded as well.
        page.reset();
        host.reset();
        SetMessageBoxHook(oldHook_);
        TMultiViewMain::PageManagerHook = nullptr;
        PageTest::TearDown();
    }
    // Does by hand what a form's start does, creation first and then sizing, and pumps once so
    // that posted work is finished on return. The reference and the log are good until the next
    // Open or TearDown, since the earlier page is destroyed first.
    TMultiViewMain& Open(int mode, const char* path)
    {
        page.reset();
        auto* recording = new RecordingPage(host.get(), mode, path);
        page.reset(recording);
        log = &recording->log;
        page->FormCreate();
        page->FormResize();
        Pump();
        return *page;
    }
    // What the page posted is handled and what it invalidated is painted.
    void Pump() { GuiTest::DrawPending(host->Handle()); }

    std::unique_ptr<TForm> host;
    std::unique_ptr<TMultiViewMain> page;
    std::vector<RecordingPage::Entry>* log = nullptr;
    // The messages of the pane kinds the page got, in order.
    std::vector<UINT> PaneMessages() const
    {
        // Needs an Open() before it, because log is null until then. Nothing is filtered here; the
        // WM_USER test in WndProc already decided what is in the log.
        std::vector<UINT> out;
        for (const auto& e : *log)
            out.push_back(e.msg);
        return out;
    }
    std::vector<std::string> boxes; // UTF-8
    std::vector<UINT> boxTypes;
    int boxAnswer = IDOK;

private:
    MessageBoxHook oldHook_;
};
