// A program folder logged in to quote-sim, with info-sim's site on loopback
// as the F10 and news server, the message boxes and links recorded.
#pragma once

#include "charts/LiveChartFixture.h"
#include "pages/ViewFactory.h"
#include "platform/Crash.h"
#include "platform/Text.h"
#include "testpeers/InfoSite.h"
#include "views/F10Source.h"
#include "views/NewsViews.h"
#include "views/TextForm.h"

#include <string>
#include <vector>

// Fixture whose views fetch from a local site: SetUp starts the site first, then points the F10
// and news settings at its address. OpenView puts a view of the given kind into the page's first
// pane.
class InfoTest : public LiveChartTest {
protected:
    void SetUp() override
    {
        // Filled in before the base SetUp runs, so the rights are in place when the base brings
        // the session up.
        options.rights.news = std::vector<uint8_t>(16, 0xFF); // every news kind
        LiveChartTest::SetUp();
        ASSERT_TRUE(site.Start());
        address = "127.0.0.1:" + std::to_string(site.Port());
        // Written only after Start, because the address contains the port the site listens on.
        dir.Write("cfg/F10Info.ini", "[MktMap]\r\n1000=1\r\n2100=2\r\n2300=3\r\n[Server]\r\nAddress0=" + address +
                                         "\r\nNetwork0=1\r\n");
        // The F10 option is a global; resetting it keeps an earlier test's choice out of this one.
        GetF10Option() = F10Option{};
        ChooseF10Server(1);
        WritePrivateProfileString("News", "URL", address.c_str(), "..\\cfg\\Setting.ini");
        RegisterNewsViews();
        // The hook captures the fixture, so TearDown has to put the old one back before the
        // fixture goes.
        oldOpen_ = SetShellOpenHook([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
    }
    void TearDown() override
    {
        SetShellOpenHook(oldOpen_);
        SetViewFactory(VIEW_F10, {});
        SetViewFactory(VIEW_NEWS, {});
        site.Stop();
        LiveChartTest::TearDown();
    }
    TChildView* OpenView(int kind, STKPTR p, const char* webUrl = nullptr)
    {
        VIEW_ATTR_15 attr;
        MakeDefaultViewAttr(kind, &attr);
        attr.Instrument = p;
        if (webUrl)
            std::snprintf(attr.WebUrl, sizeof attr.WebUrl, "%s", webUrl);
        return page->SwitchView(page->Panes.GetAt(0)->Node, &attr, false, 0, false);
    }
    TTextForm* OpenF10(STKPTR p)
    {
        // The cast gives null when the pane got another kind of view, so callers check the result.
        auto* view = dynamic_cast<TTextForm*>(OpenView(VIEW_F10, p));
        GuiTest::DrawPending(page->Handle());
        return view;
    }
    std::vector<std::string> Boxes() const
    {
        std::vector<std::string> out;
        // The recorded texts are GBK; converted, they compare with UTF-8 literals.
        for (const std::string& b : boxes)
            out.push_back(GbkToUtf8(b));
        return out;
    }

    peers::InfoSite site;
    std::string address;
    std::vector<std::string> opened;

private:
    ShellOpenHook oldOpen_;
};
