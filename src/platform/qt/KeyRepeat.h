// The X server repeats a held key as a release and a press that carry one
// time stamp. Qt marks the pair a repeat only when it reads both at once,
// which a busy machine breaks; the stamps tell the repeat all the same.
#pragma once

#include <cstdint>

class KeyRepeatTracker {
public:
    void Released(uint32_t scanCode, uint64_t time)
    {
        scanCode_ = scanCode;
        time_ = time;
    }
    // Events made by the program itself carry no stamp and never repeat.
    bool PressRepeats(uint32_t scanCode, uint64_t time) const
    {
        return time != 0 && scanCode != 0 && scanCode == scanCode_ && time == time_;
    }

private:
    uint32_t scanCode_ = 0;
    uint64_t time_ = 0;
};
