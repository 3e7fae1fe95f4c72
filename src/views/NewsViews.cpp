// The factories of the information panes, installed by the main frame.
#include "pages/ViewFactory.h"
#include "views/TextForm.h"

void RegisterNewsViews()
{
    SetViewFactory(VIEW_F10, [](TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* data, ViewHistory* history,
                                PaneNode* node, int) -> TChildView* {
        return new TTextForm(page, attr, data, history, node);
    });
}
