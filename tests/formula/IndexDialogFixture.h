// The indicator dialogs under test: a program folder with the process-wide
// indicator manager on its own stores, message boxes and common dialogs
// answered by the test, and a script that acts on each modal form the code
// under test opens.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formula/KtIndexManager.h"
#include "foundation/UserFolder.h"
#include "platform/App.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/Vcl.h"
#include "support/GuiTest.h"
#include "support/Screenshot.h"
#include "support/TempFolder.h"

// Each step waits for a shown modal form of its type, after the steps before
// it have run, and acts on it; an action ends by setting the form's result.
// Every step has its own timer, so that a step whose action opens a nested
// modal form does not hold up the next one.
class ModalScript {
public:
    ~ModalScript() = default;

    template <class F>
    ModalScript& On(std::function<void(F*)> act)
    {
        const int index = int(timers_.size());
        auto timer = std::make_unique<TTimer>(nullptr);
        timer->SetInterval(5);
        TTimer* raw = timer.get();
        timer->OnTimer = [this, index, act, raw](TObject*) {
            if (done_ != index)
                return;
            // A form whose result is set is on its way out: the step before
            // acted on it.
            for (int i = Screen->FormCount() - 1; i >= 0; --i)
                if (auto* f = dynamic_cast<F*>(Screen->Forms(i));
                    f && f->Modal() && f->Visible() && f->ModalResult() == mrNone) {
                    ++done_;
                    raw->SetEnabled(false);
                    act(f);
                    return;
                }
        };
        timers_.push_back(std::move(timer));
        return *this;
    }
    int Done() const { return done_; }
    bool Finished() const { return done_ == int(timers_.size()); }

private:
    std::vector<std::unique_ptr<TTimer>> timers_;
    int done_ = 0;
};

class IndexDialogTest : public ProgramFolderTest {
protected:
    static void SetUpTestSuite() { PlatformInit(0, nullptr); }

    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        savedUserFolder_ = UserFolder;
        UserFolder = "..\\user\\";
        CKtIndexManager& m = GetKtIndexManager();
        m.DeleteAll();
        m.paths = KtIndexStorePaths{};
        SetMessageBoxHook([this](const MessageBoxCall& call) {
            boxes.push_back(GbkToUtf8(call.text));
            captions.push_back(GbkToUtf8(call.caption));
            if (answers.empty())
                return int(IDOK);
            const int answer = answers.front();
            answers.pop_front();
            return answer;
        });
    }
    void TearDown() override
    {
        GetKtIndexManager().WaitForSaves();
        GetKtIndexManager().DeleteAll();
        SetMessageBoxHook(nullptr);
        SetCommonDialogHook(nullptr);
        UserFolder = savedUserFolder_;
        ProgramFolderTest::TearDown();
    }

    // An indicator with one parameter N (1 to 100, default 9) and notes.
    static CKtIndex* MakeIndex(const char* name, const char* formula, uint32_t flags = 0,
                               const char* password = "")
    {
        auto* k = new CKtIndex;
        std::strcpy(k->name, name);
        std::strcpy(k->password, password);
        std::strcpy(k->description, "desc");
        CKtIndexParam p{};
        std::strcpy(p.name, "N");
        p.min = 1;
        p.max = 100;
        p.defaultValue = 9;
        p.step = 1;
        p.value = 9;
        k->AddParam(p);
        EXPECT_TRUE(k->Compile(formula, true)) << formula;
        k->SetNotes((std::string("usage of ") + name).c_str());
        k->flags = flags;
        return k;
    }
    static CKtIndexGroup* AddGroup(const char* name, std::initializer_list<CKtIndex*> indexes)
    {
        auto* g = new CKtIndexGroup(Utf8ToGbk(name).c_str());
        for (CKtIndex* k : indexes)
            g->AddIndex(k);
        GetKtIndexManager().AddGroup(g);
        return g;
    }
    static std::vector<std::string> GroupNames()
    {
        std::vector<std::string> names;
        for (CKtIndexGroup* g = GetKtIndexManager().groups; g; g = g->next)
            names.push_back(GbkToUtf8(g->name));
        return names;
    }
    static std::vector<std::string> IndexNames(const char* group)
    {
        std::vector<std::string> names;
        if (CKtIndexGroup* g = GetKtIndexManager().FindGroup(Utf8ToGbk(group).c_str()))
            for (CKtIndex* k = g->first; k; k = k->next)
                names.push_back(k->name);
        return names;
    }
    // Saves the form under build/screenshots/ once its owed paint is done.
    static std::string Shot(TForm* form, const char* name)
    {
        GuiTest::DrawPending(form->Handle());
        return SaveScreenshot(form->Handle(), name);
    }
    // Runs messages until the script has acted on every form.
    static bool RunScript(const ModalScript& script) { return GuiTest::PumpUntil([&] { return script.Finished(); }); }

    std::vector<std::string> boxes;      // texts, UTF-8
    std::vector<std::string> captions;   // UTF-8
    std::deque<int> answers;             // IDOK when empty

private:
    std::string savedUserFolder_;
};
