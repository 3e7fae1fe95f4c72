// A form to put skinned controls on, and pixel reading from their windows.
#pragma once

#include "platform/Vcl.h"
#include "support/GdiCanvas.h"
#include "support/GuiTest.h"

#include <memory>

inline COLORREF PixelOf(TWinControl* c, int x, int y)
{
    HDC dc = GetDC(c->Handle());
    COLORREF p = GetPixel(dc, x, y);
    ReleaseDC(c->Handle(), dc);
    return p;
}

class ControlTest : public GuiTest {
protected:
    void SetUp() override
    {
        form.reset(new TForm(nullptr));
        form->SetBounds(0, 0, 400, 300);
        form->SetColor(clWhite);
        form->Show();
        DrawPending(form->Handle());
    }
    void TearDown() override { form.reset(); }

    // Places a control on the form and lets it paint.
    template <class C>
    C* Put(C* c, int x, int y, int w, int h)
    {
        c->SetParent(form.get());
        c->SetBounds(x, y, w, h);
        Settle();
        return c;
    }
    void Settle() { DrawPending(form->Handle()); }

    // Mouse messages as the window would get them.
    static void Mouse(TWinControl* c, UINT msg, int x, int y, WPARAM keys = 0)
    {
        SendMessage(c->Handle(), msg, keys, MAKELPARAM(x, y));
    }

    std::unique_ptr<TForm> form;
};
