// The basic Windows-shaped types every platform header shares.
#pragma once

#include <cstdint>

// Fixes the widths and bit layouts that messages, handles and drawing code agree on. Callers pack
// two 16-bit values into a message parameter with the MAKE functions, and the receiver takes them
// apart with the matching LOWORD, HIWORD or GET_ functions. Everything is a plain type or
// constexpr arithmetic with no shared state, so any thread may use it.
typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef unsigned int UINT;
// Exactly 32 bits, since plain long is 64 bits on some platforms; MAKELPARAM relies on this width
// for its sign extension.
typedef int32_t LONG;
typedef intptr_t INT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t UINT_PTR;
typedef uintptr_t DWORD_PTR;
// Pointer-sized, so a message parameter can carry an address as well as a number.
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef uint16_t ATOM;
typedef DWORD COLORREF;
typedef char CHAR;
typedef const char* LPCSTR;
typedef char* LPSTR;
typedef void* LPVOID;
typedef void* HANDLE;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Opaque handles: distinct pointer types, so a pen never passes for a brush.
#define KT_DECLARE_HANDLE(name) struct name##__; typedef struct name##__* name
KT_DECLARE_HANDLE(HWND);
KT_DECLARE_HANDLE(HINSTANCE);
KT_DECLARE_HANDLE(HMENU);
KT_DECLARE_HANDLE(HICON);
KT_DECLARE_HANDLE(HCURSOR);
KT_DECLARE_HANDLE(HDC);
KT_DECLARE_HANDLE(HPEN);
KT_DECLARE_HANDLE(HBRUSH);
KT_DECLARE_HANDLE(HFONT);
KT_DECLARE_HANDLE(HBITMAP);
KT_DECLARE_HANDLE(HRGN);
KT_DECLARE_HANDLE(HMONITOR);
#undef KT_DECLARE_HANDLE
typedef HINSTANCE HMODULE;
// Any drawing object, as SelectObject and DeleteObject take them.
typedef void* HGDIOBJ;

struct POINT {
    LONG x;
    LONG y;
};

struct SIZE {
    LONG cx;
    LONG cy;
};

// right and bottom lie just outside the area: left 0 and right 10 cover pixels 0 to 9, so painting
// subtracts 1 for QRect's inclusive corners.
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

typedef RECT* LPRECT;
typedef const RECT* LPCRECT;
typedef POINT* LPPOINT;

constexpr WORD LOWORD(uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr BYTE LOBYTE(uintptr_t v) { return static_cast<BYTE>(v & 0xFF); }
constexpr BYTE HIBYTE(uintptr_t v) { return static_cast<BYTE>((v >> 8) & 0xFF); }
// Both halves are masked first, so a negative lo cannot spill into hi: MAKELONG(-5, 3) gives
// 0x0003FFFB.
constexpr DWORD MAKELONG(uintptr_t lo, uintptr_t hi) { return static_cast<DWORD>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16)); }
constexpr WPARAM MAKEWPARAM(uintptr_t lo, uintptr_t hi) { return static_cast<WPARAM>(MAKELONG(lo, hi)); }
// Sign-extended like a 32-bit LONG, so a negative packed coordinate stays negative.
constexpr LPARAM MAKELPARAM(uintptr_t lo, uintptr_t hi) { return static_cast<LPARAM>(static_cast<LONG>(MAKELONG(lo, hi))); }
constexpr LRESULT MAKELRESULT(uintptr_t lo, uintptr_t hi) { return MAKELPARAM(lo, hi); }
// The cast to short restores the sign: 0xFFFB comes back as -5, where LOWORD alone would give
// 65531.
constexpr int GET_X_LPARAM(LPARAM l) { return static_cast<short>(LOWORD(static_cast<uintptr_t>(l))); }
constexpr int GET_Y_LPARAM(LPARAM l) { return static_cast<short>(HIWORD(static_cast<uintptr_t>(l))); }

constexpr COLORREF RGB(int r, int g, int b)
{
    // Red sits in the lowest byte: RGB(255, 128, 0) is 0x000080FF. Components wrap instead of
    // clamping, so 256 becomes 0.
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }
