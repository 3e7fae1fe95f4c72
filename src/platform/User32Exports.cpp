// The window functions that outside libraries look up by name in the program,
// as they would in user32: a trading library's threads post their events here.
#include "platform/Win.h"

extern "C" __attribute__((visibility("default"))) BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    return PostMessage(hwnd, msg, wParam, lParam);
}
