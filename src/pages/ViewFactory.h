// The views of each view kind are made by a factory that the shell installs
// for the kinds other subsystems build; a placeholder stands in for the rest.
#pragma once

#include "pages/MultiViewChild.h"

#include <functional>

// (page, record, data record, history, node, newsMode); the view takes over
// the data record and the history.
using ViewFactory = std::function<TChildView*(TMultiViewMain*, VIEW_ATTR_15*, MVCDATA_16*, ViewHistory*, PaneNode*, int)>;

// An empty factory removes the kind's.
void SetViewFactory(int kind, ViewFactory factory);
// The view class of a kind: trend, K-line, ranking, quote table, news, F10,
// option T-table; any other kind is a quote table with its own defaults.
TChildView* CreateView(TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* data, ViewHistory* history,
                       PaneNode* node, int newsMode);
