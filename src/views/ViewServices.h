// What the main frame uses of the quote and information views. The views
// fill these in as they arrive; until then they keep their starting values
// and do nothing.
#pragma once

#include "platform/WinTypes.h"

#include <array>
#include <cstdint>

// The quote table's block tabs: TabSet, TabSetLight, TabSetCaption,
// TabSetCol, TabSetHot, TabSetHotLight, TabSetHotCaption of the skin.
extern std::array<COLORREF, 7> TabSetColors;

// The quote tables' selected-row look (defui.ini [UI]).
extern int32_t SelectedRowParam;
extern int32_t SelectedRowZoom;
extern double SelectedRowHeightFactor;

// The process-wide drag source of the views.
void CreateViewDropSource();
void ReleaseViewDropSource();
// The keyboard wizard and the alarm engine, created once by the frame.
void CreateSmartKB(void* owner);
void DeleteSmartKB();
void CreateAlarmEngine();
void DeleteAlarmEngine();
// The quote tables' column sets: saved at shutdown, then freed.
void SaveTableDefs();
void FreeTableDefs();
