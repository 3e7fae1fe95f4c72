// Stands in for the views of kinds that are not built yet.
#pragma once

#include "pages/MultiViewChild.h"

// The view of a kind whose class is not built yet: it paints the kind's name.
class TPlaceholderView : public TChildView {
public:
    TPlaceholderView(TMultiViewMain* page, VIEW_ATTR_15* attr, MVCDATA_16* data, ViewHistory* history, PaneNode* node);
    int Notify(int kind, STKPTR instrument, int a, intptr_t b) override;
    void InitView() override;
    STKLIST* BuildRowList(int& position) override;
    void ToggleTickChart() override;

protected:
    void Paint() override;
};

// The caption of a view kind, as the placeholder shows it.
const char8_t* ViewKindName(int kind, uint32_t flags);
