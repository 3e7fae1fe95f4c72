// The position bookkeeping's calls into the stop dialog.
#include "trading/engine/CTradeEngine.h"

void CTradeEngine::StopDialogPositionChanged(int row, const StopAddition* added)
{
    if (!stopDialog || row < 0 || row >= Positions.GetSize())
        return;
    const int outcome = stopDialog->OnPositionChanged(Positions.GetData()[row], added);
    if (outcome != StopDialogModel::kNone && stopDialogNotice)
        stopDialogNotice(outcome);
}

// The dialog finds its position by instrument, direction and hedge flag at
// each use, so a compacted list needs nothing here.
void CTradeEngine::RepointStopDialog() {}

void CTradeEngine::RunStopDialog(int row, double priceTick, int defCloseVol)
{
    if (row < 0 || row >= Positions.GetSize() || stopDialog)
        return;
    stopDialog = std::make_unique<StopDialogModel>(*this, Positions.GetData()[row], priceTick, defCloseVol);
    if (showStopDialog)
        showStopDialog(*stopDialog);
    stopDialog.reset();
}
