// Drawing at most once a frame. A change that comes faster than anyone can
// see it (a push, a live merge) asks for its window's drawing; the frame clock
// runs each asked drawing once, on the GUI thread's event loop and after the
// input that is already waiting. Between two frames any number of asks cost a
// flag, so the push handlers never draw.
#pragma once

#include <cstdint>
#include <functional>

class TFrameDraw {
public:
    explicit TFrameDraw(std::function<void()> draw);
    ~TFrameDraw();
    TFrameDraw(const TFrameDraw&) = delete;
    TFrameDraw& operator=(const TFrameDraw&) = delete;

    // One drawing at the next frame; more asks before it add nothing. GUI thread only.
    void Ask();
    bool Asked() const { return asked_; }
    // The window drew everything another way: no drawing at the frame.
    void Cancel();
    // Draws now when asked, for a reader that needs the picture at once.
    void Flush();

private:
    friend void RunFrameDraws();
    std::function<void()> draw_;
    bool asked_ = false;
};

// The frame clock's period: about 60 frames a second.
constexpr int kFrameIntervalMs = 16;

// Runs every asked drawing now, as the clock's frame does.
void RunFrameDraws();

struct FrameDrawStats {
    uint64_t frames = 0;    // frames that ran at least one drawing
    uint64_t drawings = 0;  // drawings run
};
FrameDrawStats GetFrameDrawStats();
