/*
 * Keeps the installed factories by view kind and makes the view that a record asks for, with a
 * placeholder where no factory is installed. The map has no lock, so installing and creating
 * belong on one thread.
 */
#include "pages/ViewFactory.h"

#include "pages/PlaceholderView.h"

#include <algorithm>
#include <iterator>
#include <map>

namespace {

// Built on first use, so a factory can be installed even during static initialisation.
std::map<int, ViewFactory>& Factories()
{
    static std::map<int, ViewFactory> factories;
    return factories;
}

} // namespace

void SetViewFactory(int kind, ViewFactory factory)
{
    if (factory)
        Factories()[kind] = std::move(factory);
    else
        Factories().erase(kind);
}

TChildView* CreateView(TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* data, ViewHistory* history, PaneNode* node,
                       int newsMode)
{
    static const int kKinds[] = {VIEW_TREND, VIEW_KLINE, VIEW_RANKING, VIEW_REPORT, VIEW_NEWS, VIEW_F10, VIEW_TSTYLE};
    int kind = attr ? int(attr->ViewKind) : int(VIEW_REPORT);
    // VIEW_EXCHANGE is not among the kinds, so it becomes a quote table here and its record is not
    // passed on.
    if (std::find(std::begin(kKinds), std::end(kKinds), kind) == std::end(kKinds)) {
        kind = VIEW_REPORT;
        attr = nullptr; // a quote table with its own defaults
    }
    auto it = Factories().find(kind);
    if (it != Factories().end())
        return it->second(page, attr, data, history, node, newsMode);
    return new TPlaceholderView(page, attr, data, history, node);
}
