// The logged-in main frame over quote-sim, made as the entry function makes it.
#pragma once

#include "integration/LoginFixture.h"
#include "platform/Text.h"
#include "shell/FrameTrading.h"
#include "shell/MFrame.h"
#include "support/PanelLoginChain.h"
#include "support/TypedLogin.h"
#include "trade-sim/TradeBroker.h"
#include "trading/records/TradeLists.h"
#include "tradingui/panel/TTradePanel.h"

#include <filesystem>
#include <initializer_list>
#include <string>

class FrameFixture : public LoginFixture {
protected:
    void TearDown() override
    {
        delete frame;
        frame = nullptr;
        // The positions of a broker login outlive its logout, until the
        // program ends: a later frame would subscribe to them.
        Positions.RemoveAll();
        LoginFixture::TearDown();
    }

    // The built skins and the named files of the built cfg/ into the test's folder.
    void CopyShipped(std::initializer_list<const char*> cfgFiles)
    {
        const std::filesystem::path build(KT_BUILD_DIR);
        std::filesystem::copy(build / "bin" / "skin", dir.Path("bin/skin"), std::filesystem::copy_options::recursive);
        for (const char* file : cfgFiles)
            std::filesystem::copy_file(build / "cfg" / file, dir.Path(std::string("cfg/") + file),
                                       std::filesystem::copy_options::overwrite_existing);
    }

    // The built trading libraries into bin/, where the frame binds them.
    void CopyTradingLibraries()
    {
        const std::filesystem::path bin = std::filesystem::path(KT_BUILD_DIR) / "bin";
        for (const char* library : {"SfitTrader.so", "vurevodi.so"})
            std::filesystem::copy_file(bin / library, dir.Path(std::string("bin/") + library),
                                       std::filesystem::copy_options::overwrite_existing);
    }

    // The login dialog is answered by typing alice's account once it shows, or cancelled.
    void CreateFrame(bool cancelLogin = false)
    {
        LoginAnswer answer;
        answer.cancel = cancelLogin;
        frame = MakeFrameWithTypedLogin(answer);
        frame->Show();
        GuiTest::PumpPosted();
    }

    // Whether the window and every shown window under it have painted all
    // they were asked to.
    static bool Repainted(HWND window)
    {
        if (GetUpdateRect(window, nullptr, FALSE))
            return false;
        for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            if (IsWindowVisible(c) && !Repainted(c))
                return false;
        return true;
    }

    // The frame's trading panel, shown as the trading button shows it.
    void ShowTradePanel(TTradePanel*& panel)
    {
        panel = FrameTradePanelOf();
        ASSERT_NE(panel, nullptr);
        if (!frame->N37->Checked())
            frame->ToolButton17Click();
    }

    // The frame over the quote server with the trading panel shown, its
    // library speaking to the broker.
    void ShowPanelOverBroker(tradesim::TradeBroker& broker, TTradePanel*& panel)
    {
        ASSERT_NO_FATAL_FAILURE(StartTradeSimBroker(dir, broker));
        dir.Write("user/8001/.keep", "");
        StartServer();
        WriteServers({{"Sim", server->Port(), 0}});
        CreateFrame();
        ASSERT_NO_FATAL_FAILURE(ShowTradePanel(panel));
    }

    // The shown panel logged in to its trading page as investor 8001, every
    // question answered Yes; extraRights are layouts the quote login does not grant.
    void LogInTradePanel(TTradePanel& panel, unsigned extraRights = 0)
    {
        panel.Reset(0);
        panel.rights |= extraRights;
        boxAnswer = IDYES;
        LogInToTradingPage(panel, "8001", "pw", [](int ms) { GuiPump([] { return false; }, ms); });
        ASSERT_EQ(panel.Page(), kPanelTrading) << GbkToUtf8(panel.Label10->Caption());
    }

    TMFrame* frame = nullptr;
};
