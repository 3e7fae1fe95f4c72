// The counters of the frame's one-second supervision: which periodic work is
// due at a tick, which markets' code tables are asked for again and when, and
// the re-login attempts left. The frame does the work; this decides when.
#pragma once

#include <cstdint>
#include <vector>

class FrameSupervisor {
public:
    static constexpr int kReLoginAttempts = 12;

    // Bits of DueIntervals; each stands for a NOTIFY_TIMER parameter.
    enum Due { kSortDue = 1, kPageDue = 2, kRefreshDue = 4 };
    enum ReLoginStep { kReLoginWait, kReLoginAttempt, kReLoginGiveUp };

    // One second passed.
    void Tick() { ++ticks; }
    // The views' sort, page-cycling and refresh intervals (seconds) that are
    // due now; each due one starts again from this tick.
    int DueIntervals(int sortSeconds, int pageSeconds, int refreshSeconds, bool pageCycling);
    // Counts every pending code-table countdown down; the markets whose
    // countdown ran out now.
    std::vector<int> ExpiredCodeTables();
    // Once a minute (or at once after the test tools asked for it), each
    // changed market gets a countdown: 1-300 seconds from seed, 3 when asked at once.
    void ScheduleCodeTables(uint32_t seed);
    // While disconnected: attempt at once after a loss, then every fifth
    // tick until the attempts are used up, then give up once.
    ReLoginStep NextReLoginStep();
    // After a connection: the full number of attempts for the next loss.
    void ArmReLogin() { reLoginCountdown = kReLoginAttempts; }
    // No re-login at all (closed by the user, kicked out, closing).
    void DisarmReLogin() { reLoginCountdown = -1; }

    uint32_t ticks = 0;
    uint32_t lastSortTick = 0, lastPageTick = 0, lastRefreshTick = 0;
    uint16_t codeTableCountdown[128] = {};
    // Markets whose code table is asked for again.
    bool codeTableChanged[256] = {};
    bool immediateCodeTableUpdate = false;  // set by the test tools
    int reLoginCountdown = -1;
};
