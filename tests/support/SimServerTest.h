// A program folder whose settings log alice in to a quote-sim on this machine
// that grants every simulated market: the start of every test that logs in.
#pragma once

#include "support/GuiTest.h"

#include "client/WireServices.h"
#include "foundation/ESock.h"
#include "foundation/UserFolder.h"
#include "platform/App.h"
#include "platform/Ini.h"
#include "quote-sim/QuoteSim.h"
#include "quote-sim/SimServices.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class SimServerTest : public ProgramFolderTest {
protected:
    // Sockets are made only once the socket window exists.
    static void SetUpTestSuite()
    {
        GuiTest::SetUpTestSuite();
        ASSERT_TRUE(CreateSocketWindow());
    }

    // market and options may still be changed before StartServer().
    void SetUp() override
    {
        ProgramFolderTest::SetUp();
        UserFolder = "..\\user\\";
        SetWireServices(WireServices{});
        dir.Write("user/Server.ini", "[Server]\r\nUserName=alice\r\nPassword=pw1\r\n");
        for (const sim::SimMarketInfo& m : market.Markets())
            options.rights.markets.emplace_back(m.id, 0xFFFFFFFFu);
    }

    // On a port chosen now, written to server.ini for the login.
    void StartServer()
    {
        server = std::make_unique<sim::QuoteSim>(options);
        services = std::make_unique<sim::MarketServices>(*server, market);
        ASSERT_TRUE(server->Start());
        WritePrivateProfileString("Server", "Address", "127.0.0.1", ".\\server.ini");
        WritePrivateProfileString("Server", "Port", std::to_string(server->Port()).c_str(), ".\\server.ini");
    }

    void TearDown() override
    {
        if (server)
            server->Stop();
        ProgramFolderTest::TearDown();
    }

    sim::SimMarket market;
    sim::SimOptions options;
    std::unique_ptr<sim::QuoteSim> server;
    std::unique_ptr<sim::MarketServices> services;
};
