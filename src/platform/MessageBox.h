// The one message box of the program, and its test seam.
#pragma once

#include "platform/WinTypes.h"

#include <functional>
#include <string>

enum : UINT {
    MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3, MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5, MB_TYPEMASK = 0xF,
    MB_ICONHAND = 0x10, MB_ICONERROR = 0x10, MB_ICONSTOP = 0x10, MB_ICONQUESTION = 0x20,
    MB_ICONEXCLAMATION = 0x30, MB_ICONWARNING = 0x30, MB_ICONASTERISK = 0x40,
    MB_ICONINFORMATION = 0x40, MB_ICONMASK = 0xF0,
    MB_DEFBUTTON1 = 0x000, MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200, MB_DEFMASK = 0xF00,
    MB_APPLMODAL = 0x0000, MB_SYSTEMMODAL = 0x1000, MB_TASKMODAL = 0x2000,
    MB_SETFOREGROUND = 0x10000, MB_TOPMOST = 0x40000,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

// Shows a modal message box (texts are GBK) and returns the button pressed.
// Other windows, timers and posted messages keep running meanwhile. A worker
// thread may call it: the box runs on the GUI thread and the worker waits.
int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// A box button's caption (GBK) as a Chinese system labels it, with its
// keyboard letter: "确定", "是(&Y)", ...; "" for an unknown id.
std::string MessageBoxButtonText(int id);

// The program's own boxes: text in GBK, caption in source text (UTF-8, shown
// as GBK), always on top of the program's windows.
int ShowBox(HWND owner, const std::string& text, const char8_t* caption, UINT type);

// What a box was asked to show, for tests.
struct MessageBoxCall {
    HWND owner;
    std::string text;  // GBK
    std::string caption;  // GBK
    UINT type;
};
// While a hook is set, no box appears: the hook sees each call and its
// result is the button pressed. An empty hook restores real boxes.
using MessageBoxHook = std::function<int(const MessageBoxCall&)>;
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);
