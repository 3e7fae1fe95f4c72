// A trend pane on quote-sim: the trend view registered and one pane opened
// on an instrument, its day filled from the server.
#pragma once

#include "charts/trend/RendForm.h"
#include "LiveChartFixture.h"
#include "pages/ViewFactory.h"

class TrendPaneTest : public LiveChartTest {
protected:
    void SetUp() override
    {
        LiveChartTest::SetUp();
        RegisterTrendView();
    }
    void TearDown() override
    {
        SetViewFactory(VIEW_TREND, {});
        LiveChartTest::TearDown();
    }
    TRendForm* Open(STKPTR p)
    {
        VIEW_ATTR_15 attr;
        MakeDefaultViewAttr(VIEW_TREND, &attr);
        attr.Instrument = p;
        auto* view = dynamic_cast<TRendForm*>(page->SwitchView(page->Panes.GetAt(0)->Node, &attr, false, 0, false));
        if (view)
            Pump([&] { return view->trend.Day(0) && view->trend.Day(0)->GetPointCount() > 10; }, 5000);
        return view;
    }
};
