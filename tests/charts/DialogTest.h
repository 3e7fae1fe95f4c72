// A program folder with the GUI up, message boxes answered and recorded,
// and common dialogs answered by the test: the start of every dialog test.
#pragma once

#include "foundation/ConfigureMgr.h"
#include "foundation/UserFolder.h"
#include "platform/App.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/Vcl.h"
#include "support/GuiTest.h"
#include "support/Screenshot.h"
#include "support/TempFolder.h"

#include <deque>
#include <string>
#include <vector>

// Shows the form, lets it paint, saves it and hides it again.
inline std::string ShootForm(TForm& form, const std::string& name)
{
    form.Show();
    GuiTest::DrawPending(form.Handle());
    const std::string file = SaveScreenshot(form.Handle(), name);
    form.Hide();
    return file;
}

class DialogTest : public ProgramFolderTest {
protected:
    static void SetUpTestSuite() { GuiTest::SetUpTestSuite(); }
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        savedUserFolder_ = UserFolder;
        UserFolder = "..\\user\\";
        ConfigureMgr::Instance()->ClearCaches();
        SetMessageBoxHook([this](const MessageBoxCall& call) {
            boxes.push_back(GbkToUtf8(call.text));
            captions.push_back(GbkToUtf8(call.caption));
            types.push_back(call.type);
            if (answers.empty())
                return int(IDOK);
            const int answer = answers.front();
            answers.pop_front();
            return answer;
        });
    }
    void TearDown() override
    {
        SetMessageBoxHook({});
        SetCommonDialogHook({});
        ConfigureMgr::Instance()->ClearCaches();
        UserFolder = savedUserFolder_;
        ProgramFolderTest::TearDown();
    }
    static std::string Shoot(TForm& form, const std::string& name) { return ShootForm(form, name); }
    std::vector<std::string> boxes, captions;
    std::vector<UINT> types;
    std::deque<int> answers;

private:
    std::string savedUserFolder_;
};
