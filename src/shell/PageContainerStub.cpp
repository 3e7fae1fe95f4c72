/*
 * Shows a single pane as a black rectangle with two nested frames. The constructor settles the
 * page path first, then reads the border colours from the skin's ini file, which Paint later draws
 * with.
 */
#include "shell/PageContainerStub.h"

#include "controls/EMenuBar.h"
#include "foundation/UserFolder.h"
#include "platform/File.h"
#include "platform/Ini.h"

#include <cstring>

TMultiViewMain::TMultiViewMain(TWinControl* owner, int mode, const char* path) : TCustomControl(owner)
{
    SetParent(owner);
    SetAlign(alClient);
    SetColor(clBlack);
    if (path && path[0]) {
        path_ = path;
    } else if (const int h = FileOpen(UserFolder + "LP3.DAT", kFileRead); h >= 0) {
        char last[260] = {};
        // Reading one byte less than the zeroed buffer holds keeps the text terminated even when
        // the file has 260 bytes or more.
        FileRead(h, last, sizeof last - 1);
        FileClose(h);
        path_ = last;
    }
    const std::string ini = SkinFile("skin.ini");
    SetBorderColors(GetPrivateProfileInt("Color", "ActiveSubWndBorder", 0, ini.c_str()),
                    GetPrivateProfileInt("Color", "SubWndBorder", 0, ini.c_str()),
                    GetPrivateProfileInt("Color", "SubWndBorderInner", 0, ini.c_str()));
}

int TMultiViewMain::SavePage(int mode)
{
    savedWithMode = mode;
    // Nothing is written here, so the answer is 0 for either mode.
    return 0;
}

void TMultiViewMain::SetBorderColors(COLORREF active, COLORREF border, COLORREF inner)
{
    active_ = active;
    border_ = border;
    inner_ = inner;
    Invalidate();
}

void TMultiViewMain::Paint()
{
    HDC dc = Canvas()->Handle();
    const RECT r = ClientRect();
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    FillRect(dc, &r, black);
    DeleteObject(black);
    auto frame = [dc](RECT box, COLORREF c) {
        HBRUSH b = CreateSolidBrush(c);
        FrameRect(dc, &box, b);
        DeleteObject(b);
    };
    frame(r, active_);
    frame(RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, inner_);
}
