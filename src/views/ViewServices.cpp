/*
 * Defines the starting values of the tab colours and the selected-row look; the drag-source
 * functions do nothing.
 */
#include "views/ViewServices.h"

std::array<COLORREF, 7> TabSetColors{0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0};
int32_t SelectedRowParam = 1;
int32_t SelectedRowZoom = 0;
double SelectedRowHeightFactor = 1.0;

void CreateViewDropSource() {}
void ReleaseViewDropSource() {}
