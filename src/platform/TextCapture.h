// Test seam: every text run drawn while a capture is open, with the place it
// took and the part of its surface it could show in, so that a test can read
// what a view painted and see whether a text was cut.
#pragma once

#include "platform/WinTypes.h"

#include <string>
#include <vector>

struct DrawnText {
    HWND window = nullptr; // the window of the context; null for a memory context
    const void* surface = nullptr; // what it was drawn on: runs on one surface share coordinates; two surfaces
                                   // of one capture never share it, even at one address in turn
    std::string text;      // UTF-8, as drawn (after any ellipsis)
    RECT run{};            // the run's cell, in pixels of its surface
    RECT visible{};        // where it can show: the clip, cut by the surface and by the window it shows in and
                           // each ancestor (empty while one is hidden). A window's image shows in it, a section
                           // made for a window at the same place, another bitmap where it was last copied whole
                           // into a window (until then it knows only its bitmap)
    RECT covered{};        // the part of the run under a window stacked above its own; empty when none
    // Whether every pixel of the run lies where it can show.
    bool Whole() const
    {
        return run.left >= visible.left && run.right <= visible.right && run.top >= visible.top &&
               run.bottom <= visible.bottom && covered.left >= covered.right;
    }
};

// Records while it lives; captures do not nest.
class TextCapture {
public:
    TextCapture();
    ~TextCapture();
    TextCapture(const TextCapture&) = delete;
    TextCapture& operator=(const TextCapture&) = delete;

    const std::vector<DrawnText>& Texts() const;
    void Clear();
};
