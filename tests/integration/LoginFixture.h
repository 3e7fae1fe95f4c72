// A program folder with quote-sim serving on a port chosen at run time, the
// shell's link services, and helpers that drive the login dialog as a user
// would, with message boxes answered and recorded.
#pragma once

#include "support/GuiTest.h"

#include "client/NormalClnt.h"
#include "client/ServerLinks.h"
#include "client/ServerList.h"
#include "foundation/ConfigureMgr.h"
#include "foundation/ESock.h"
#include "foundation/UserFolder.h"
#include "marketdata/DataIO.h"
#include "marketdata/MarketData.h"
#include "options/DataCenter.h"
#include "platform/App.h"
#include "platform/Ini.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/Vcl.h"
#include "platform/Win.h"
#include "quote-sim/QuoteSim.h"
#include "quote-sim/RealTimeSim.h"
#include "quote-sim/SimServices.h"
#include "shell/ClientRight.h"
#include "shell/MFrame.h"
#include "shell/Startup.h"
#include "support/HeldPort.h"
#include "support/TempFolder.h"
#include "support/TypedLogin.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The dialog with a log of the login messages it handled.
class RecordingDialog : public TClientRight {
public:
    explicit RecordingDialog(int relogin = 0) : TClientRight(nullptr, relogin) {}
    struct Seen {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
        int selected;
    };
    std::vector<Seen> seen;
    std::function<void(const Seen&)> onMessage;

    void WndProc(TMessage& m) override
    {
        if (m.Msg >= WM_USER_LOGIN_FAILED && m.Msg <= WM_USER + 1712) {
            seen.push_back({m.Msg, m.WParam, m.LParam, Selected()});
            if (onMessage)
                onMessage(seen.back());
        }
        TClientRight::WndProc(m);
    }

    std::vector<UINT> Messages() const
    {
        std::vector<UINT> out;
        for (const Seen& s : seen)
            out.push_back(s.msg);
        return out;
    }
};

class LoginFixture : public ProgramFolderTest {
protected:
    static void SetUpTestSuite()
    {
        GuiTest::SetUpTestSuite();
        CreateSocketWindow();
    }

    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        UserFolder = "..\\user\\";
        ConfigureMgr::Instance()->ClearCaches();
        InstallShellLinkServices(0, nullptr);
        ClearSessionPassword();
        boxes.clear();
        SetMessageBoxHook([this](const MessageBoxCall& call) {
            boxes.push_back(call);
            return boxAnswer;
        });
        // No speed test at start unless a test asks for one.
        WritePrivateProfileString("SpeedTest", "AskSpeedTest", "0", kSharedServerIni);
        WritePrivateProfileString("SpeedTest", "LastSpeedTestData", "20260101", kSharedServerIni);
        for (const sim::SimMarketInfo& m : market.Markets())
            options.rights.markets.emplace_back(m.id, 0xFFFFFFFFu);
    }

    void TearDown() override
    {
        TMFrame::DeleteLinks();
        g_DataIO.reset();
        DataCenter::DestroyInstance();
        // The server's sessions answer through the services: stop them first.
        if (server)
            server->Stop();
        if (pushes)
            pushes->Stop();
        services.reset();
        DeleteAllMarkets();
        SetMessageBoxHook(nullptr);
        SetLinkServices(LinkServices{});
        deadPorts.clear();
        ProgramFolderTest::TearDown();
    }

    void StartServer()
    {
        server = std::make_unique<sim::QuoteSim>(options);
        services = std::make_unique<sim::MarketServices>(*server, market);
        ASSERT_TRUE(server->Start());
        pushes = std::make_unique<sim::RealTimeSim>(market);
        ASSERT_TRUE(pushes->Start());
        WritePrivateProfileString("Server", "Port2", std::to_string(pushes->Port()).c_str(), kSharedServerIni);
    }

    // A port on which nobody listens, until the test ends: connecting is refused at once.
    uint16_t DeadPort() { return deadPorts.emplace_back(std::make_unique<HeldPort>())->Port(); }

    struct Server {
        std::string name;
        uint16_t port;
        int speed;
    };
    // Writes the shared server list; speeds 0 are left unwritten.
    static void WriteServers(const std::vector<Server>& list)
    {
        for (size_t i = 0; i < list.size(); ++i) {
            const std::string n = std::to_string(i);
            WritePrivateProfileString("RIGHT", ("svraddr" + n).c_str(), "127.0.0.1", kSharedServerIni);
            WritePrivateProfileString("RIGHT", ("company" + n).c_str(), list[i].name.c_str(), kSharedServerIni);
            WritePrivateProfileString("RIGHT", ("svrport" + n).c_str(), std::to_string(list[i].port).c_str(),
                                      kSharedServerIni);
            if (list[i].speed)
                WritePrivateProfileString("RIGHT", ("Speed" + n).c_str(), std::to_string(list[i].speed).c_str(),
                                          kSharedServerIni);
        }
    }

    // Shows the dialog, runs action once it is up, and ends it with result
    // 2 as soon as done() holds or after timeoutMs; the dialog's result.
    static int RunDialog(TForm& dialog, const std::function<void()>& action, const std::function<bool()>& done,
                         int timeoutMs = 20000)
    {
        TTimer start(nullptr), poll(nullptr);
        start.SetInterval(1);
        start.OnTimer = [&](TObject*) {
            start.SetEnabled(false);
            action();
        };
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        poll.SetInterval(20);
        poll.OnTimer = [&](TObject*) {
            if (done() || std::chrono::steady_clock::now() > end)
                dialog.SetModalResult(2);
        };
        return dialog.ShowModal();
    }

    static bool GuiPump(const std::function<bool()>& done, int timeoutMs = 10000)
    {
        return GuiTest::PumpUntil(done, timeoutMs);
    }

    // Types the account and presses the login button.
    static void Login(RecordingDialog& d, const char* user = "alice", const char* password = "pw1")
    {
        d.Edit1->SetText(user);
        d.Edit2->SetText(password);
        d.LoginClick(nullptr);
    }

    // The main frame as the entry function makes it, logged in by typing
    // the account into the login dialog once it shows, and shown.
    static TMFrame* OpenLoggedInFrame(const char* user = "alice", const char* password = "pw1")
    {
        auto* frame = MakeFrameWithTypedLogin({user, password});
        frame->Show();
        GuiTest::PumpPosted();
        return frame;
    }

    std::string UserIni(const char* section, const char* key)
    {
        char buf[256] = {};
        GetPrivateProfileString(section, key, "", buf, sizeof buf, UserServerIniPath().c_str());
        return buf;
    }

    sim::SimMarket market;
    sim::SimOptions options;
    std::unique_ptr<sim::QuoteSim> server;
    std::unique_ptr<sim::MarketServices> services;
    std::unique_ptr<sim::RealTimeSim> pushes;
    std::vector<MessageBoxCall> boxes;
    int boxAnswer = IDOK;
    std::vector<std::unique_ptr<HeldPort>> deadPorts;
};
