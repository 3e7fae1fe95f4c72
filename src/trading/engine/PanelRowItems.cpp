#include "trading/engine/PanelRowItems.h"

void FillPanelRowItem(TListItem* item, const PanelRow& row)
{
    item->SetCaption(row.texts.empty() ? std::string() : row.texts[0]);
    item->SubItems()->Clear();
    for (size_t i = 1; i < row.texts.size(); ++i)
        item->SubItems()->Add(row.texts[i]);
    item->Data = reinterpret_cast<void*>(row.data);
}

void ShowPanelRows(TListItems* items, const std::vector<PanelRow>& rows)
{
    items->BeginUpdate();
    items->Clear();
    for (const PanelRow& row : rows)
        FillPanelRowItem(items->Add(), row);
    items->EndUpdate();
}
