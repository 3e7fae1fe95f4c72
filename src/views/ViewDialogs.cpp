/*
 * Runs the block picker and the column-set editor as modal dialogs on the stack and hands alarm
 * requests on. Each ModalScope is declared after its dialog and therefore ends before the dialog
 * is destroyed.
 */
#include "views/ViewDialogs.h"

#include "controls/ModalFlags.h"
#include "views/AdjTitle.h"
#include "views/Alarm.h"
#include "views/EdtBlk.h"
#include "views/ModifyAlert.h"

int PickBlock(TComponent* owner, int minKind, int maxKind)
{
    TEdtBlk dlg(owner, TEdtBlk::mdChoose, minKind, maxKind);
    ModalScope flags;
    // OK without a chosen block counts as a cancel.
    if (dlg.ShowModal() != mrOk || !dlg.chosen)
        return -1;
    return dlg.chosenId;
}

// The quote tables' sets; the option T-table hands TAdjTitle its own table.
bool EditColumnSet(TComponent* owner, ColumnSetTableType& table, int set, int mode)
{
    TAdjTitle dlg(owner);
    dlg.SelectColumnSet(set, mode, table);
    ModalScope flags;
    return dlg.ShowModal() == mrOk;
}

bool AlarmEngineExists() { return Alarm != nullptr; }
void AddPriceAlarm(TComponent* owner, STKPTR instrument) { AddAlarmFor(owner, instrument); }
