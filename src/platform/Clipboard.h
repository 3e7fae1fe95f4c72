// The clipboard (text) and dragging text between the program's windows.
#pragma once

#include "platform/VclClasses.h"

#include <functional>

enum : UINT { CF_TEXT = 1 };

class TClipboard : public TObject {
public:
    // GBK text.
    AnsiString AsText() const;
    void SetAsText(const AnsiString& text);
    bool HasFormat(UINT format) const;
    void Clear();
};
TClipboard* Clipboard();

// Dragging text ("market,code") from one window to another. A target says
// whether it takes the text at a client point; drop delivers it.
struct TextDropTarget {
    std::function<bool(const AnsiString& text, POINT clientPoint)> CanDrop;
    std::function<void(const AnsiString& text, POINT clientPoint)> Drop;
};
void RegisterTextDropTarget(HWND hwnd, TextDropTarget target);
void RevokeTextDropTarget(HWND hwnd);
// Starts dragging text from a window (call it on a mouse press and move);
// returns true when a target took it.
bool BeginTextDrag(HWND source, const AnsiString& text);
// The seam: while set, no drag runs; the hook names the window and the
// client point where the drag ends.
using TextDragHook = std::function<HWND(POINT& clientPoint)>;
TextDragHook SetTextDragHook(TextDragHook hook);
