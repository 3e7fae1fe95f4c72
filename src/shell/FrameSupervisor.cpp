/*
 * Keeps time for the frame by counting ticks and comparing them with stored marks. The methods
 * change the counters as they answer, so asking twice within one tick can give a different result.
 */
#include "shell/FrameSupervisor.h"

#include <cstdlib>

int FrameSupervisor::DueIntervals(int sortSeconds, int pageSeconds, int refreshSeconds, bool pageCycling)
{
    int due = 0;
    // The unsigned difference stays right when ticks wraps. A mark of 100 with an interval of 30
    // is due at 130, and an interval of 0 at every call.
    if (ticks - lastSortTick >= static_cast<uint32_t>(sortSeconds)) {
        lastSortTick = ticks;
        due |= kSortDue;
    }
    if (pageCycling && ticks - lastPageTick >= static_cast<uint32_t>(pageSeconds)) {
        lastPageTick = ticks;
        due |= kPageDue;
    }
    if (ticks - lastRefreshTick >= static_cast<uint32_t>(refreshSeconds)) {
        lastRefreshTick = ticks;
        due |= kRefreshDue;
    }
    return due;
}

std::vector<int> FrameSupervisor::ExpiredCodeTables()
{
    std::vector<int> expired;
    // Zero means nothing is pending, so a market is reported once, on the step from 1 to 0.
    for (int m = 0; m < 128; ++m)
        if (codeTableCountdown[m] != 0 && --codeTableCountdown[m] == 0)
            expired.push_back(m);
    return expired;
}

void FrameSupervisor::ScheduleCodeTables(uint32_t seed)
{
    if (ticks % 60 != 0 && !immediateCodeTableUpdate)
        return;
    std::srand(seed);
    for (int m = 0; m < 128; ++m) {
        if (!codeTableChanged[m])
            continue;
        codeTableCountdown[m] = static_cast<uint16_t>(immediateCodeTableUpdate ? 3 : std::rand() % 300 + 1);
        // Only a market actually scheduled uses up the request of the test tools.
        immediateCodeTableUpdate = false;
        codeTableChanged[m] = false;
    }
}

FrameSupervisor::ReLoginStep FrameSupervisor::NextReLoginStep()
{
    // Armed at 12, the first call attempts at once and leaves 11.
    if (reLoginCountdown == kReLoginAttempts) {
        reLoginCountdown = kReLoginAttempts - 1;
        return kReLoginAttempt;
    }
    if (reLoginCountdown < 0 || ticks % 5 != 0)
        return kReLoginWait;
    if (reLoginCountdown > 0) {
        --reLoginCountdown;
        return kReLoginAttempt;
    }
    // Below zero the calls just wait, so giving up is reported once.
    reLoginCountdown = -1;
    return kReLoginGiveUp;
}
