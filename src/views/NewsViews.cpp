// The factories of the information panes, installed by the main frame.
#include "views/NewsViews.h"

#include "pages/ViewFactory.h"
#include "views/MsgForm.h"
#include "views/TextForm.h"

// Each factory creates its pane with new and hands the pointer to its caller, keeping no hold on
// it.
void RegisterNewsViews()
{
    SetViewFactory(VIEW_F10, [](TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* data, ViewHistory* history,
                                PaneNode* node, int) -> TChildView* {
        return new TTextForm(page, attr, data, history, node);
    });
    // newsMode becomes the pane's webPage argument, which picks between news pane and web address;
    // the F10 factory ignores that number.
    SetViewFactory(VIEW_NEWS, [](TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* data, ViewHistory* history,
                                 PaneNode* node, int newsMode) -> TChildView* {
        return new TMsgForm(page, newsMode, attr, data, history, node);
    });
}
