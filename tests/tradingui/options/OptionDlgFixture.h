// The trade options dialog over settings of its own, a small contract table
// and an investor folder in a temporary program folder. Boxes, sounds and
// opened addresses are recorded and answered.
#pragma once

#include "controls/XPButton.h"
#include "controls/XPCheckBox.h"
#include "controls/XPComboBox.h"
#include "controls/XPEdit.h"
#include "controls/XPListBox.h"
#include "controls/XPRadioButton.h"
#include "controls/XPTabControl.h"
#include "controls/XPUpDown.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/UserFolder.h"
#include "platform/App.h"
#include "platform/Crash.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Sound.h"
#include "platform/Text.h"
#include "support/TempFolder.h"
#include "trading/records/Shortcuts.h"
#include "trading/records/TradeLists.h"
#include "trading/records/TradeSettings.h"
#include "tradingui/options/TOptionDlg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

struct RecordedBox {
    std::string text, caption; // UTF-8
    UINT type;
};

struct LoggedStop {
    std::string key;
    char side;
    unsigned loss, profit, floatTicks;
};

class OptionDlgTest : public ProgramFolderTest {
protected:
    static constexpr const char* kInvestorFile = "..\\user\\8001\\Consign.ini";

    static void SetUpTestSuite() { PlatformInit(0, nullptr); }
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        UserFolder = "..\\user\\";
        dir.Write("user/8001/.keep", "");
        dir.Write("cfg/Consign.ini", "");
        ConfigureMgr::Instance()->ClearCaches();
        oldBox_ = SetMessageBoxHook([this](const MessageBoxCall& c) {
            boxes.push_back({GbkToUtf8(c.text), GbkToUtf8(c.caption), c.type});
            return answer;
        });
        oldOpen_ = SetShellOpenHook([this](const std::string& url) {
            opened.push_back(url);
            return openWorks;
        });
        oldSound_ = SetSoundHook([this](const SoundCall& s) { sounds.push_back(s); });
        ShortcutContracts.RemoveAll();
        OptionShortcuts.RemoveAll();
        SetContracts({"IF1506", "IF1509", "IF1512", "cu1507", "SR609"});
    }
    void TearDown() override
    {
        dialog.reset();
        ReplaceContractTable(nullptr, 0);
        ShortcutContracts.RemoveAll();
        OptionShortcuts.RemoveAll();
        SetSoundHook(oldSound_);
        SetShellOpenHook(oldOpen_);
        SetMessageBoxHook(oldBox_);
        ProgramFolderTest::TearDown();
    }

    static void SetContracts(const std::vector<std::string>& codes)
    {
        auto* table = new CContractInfo[codes.size()]();
        for (size_t i = 0; i < codes.size(); ++i) {
            std::strncpy(table[i].Code, codes[i].c_str(), sizeof table[i].Code - 1);
            table[i].DefVol = 1;
        }
        ReplaceContractTable(table, int(codes.size()));
    }

    TOptionDlg& Open()
    {
        dialog.reset();
        OptionDlgHost host{trade, mode, "..\\user\\8001\\"};
        host.tradeSystemKind = systemKind;
        host.logAutoStop = [this](const char* key, char side, unsigned loss, unsigned profit, unsigned f) {
            logged.push_back({key, side, loss, profit, f});
        };
        dialog = std::make_unique<TOptionDlg>(nullptr, host);
        return *dialog;
    }
    // The tab of a page, with all eight tabs.
    void ShowTab(int tab)
    {
        dialog->XPTabControl1->SetTabIndex(tab);
        dialog->XPTabControl1Change();
    }
    static std::string Investor(const char* section, const char* key)
    {
        return GetPrivateProfileString(section, key, "<none>", kInvestorFile);
    }
    static void Toggle(TXPCheckBox* box) { box->SetChecked(!box->Checked()); }
    // A choice as the user makes it: the combo's change handler runs.
    static void Pick(TXPComboBox* combo, int index)
    {
        combo->SetItemIndex(index);
        if (combo->OnChange)
            combo->OnChange(combo);
    }
    static void Select(TXPListBox* list, int index) { list->SetItemIndex(index); }
    std::vector<std::string> BoxTexts() const
    {
        std::vector<std::string> out;
        for (const RecordedBox& b : boxes)
            out.push_back(b.text);
        return out;
    }
    static std::vector<std::string> Lines(TXPListBox* list)
    {
        std::vector<std::string> out;
        for (int i = 0; i < list->Count(); ++i)
            out.push_back(GbkToUtf8(list->Items()->Strings(i)));
        return out;
    }

    TradeSettings trade;
    int mode = 0;
    int systemKind = 1;
    std::unique_ptr<TOptionDlg> dialog;
    std::vector<RecordedBox> boxes;
    std::vector<std::string> opened;
    std::vector<SoundCall> sounds;
    std::vector<LoggedStop> logged;
    int answer = IDYES;
    bool openWorks = true;

private:
    MessageBoxHook oldBox_;
    ShellOpenHook oldOpen_;
    SoundHook oldSound_;
};
