// The main frame as the entry function makes it, with its login dialog
// answered as a trader answers it: once the dialog shows, the account is typed
// and the login button pressed, or the dialog is cancelled. Header-only and
// free of the test framework, so that benches can make their frame the same way.
#pragma once

#include "platform/Vcl.h"
#include "shell/ClientRight.h"
#include "shell/MFrame.h"

#include <string>

struct LoginAnswer {
    std::string user = "alice";
    std::string password = "pw1";
    bool cancel = false;
};

// Returns the frame made and created, not yet shown.
inline TMFrame* MakeFrameWithTypedLogin(const LoginAnswer& answer = {})
{
    // The dialog is modal inside DoCreate, so a timer types into it.
    TTimer typist(nullptr);
    typist.SetInterval(10);
    bool typed = false;
    typist.OnTimer = [&](TObject*) {
        for (int i = 0; i < Screen->FormCount() && !typed; ++i)
            if (auto* d = dynamic_cast<TClientRight*>(Screen->Forms(i)); d && d->Visible()) {
                typed = true;
                if (answer.cancel) {
                    d->SetModalResult(mrCancel);
                    return;
                }
                d->Edit1->SetText(answer.user.c_str());
                d->Edit2->SetText(answer.password.c_str());
                d->LoginClick(nullptr);
            }
    };
    auto* frame = new TMFrame(nullptr);
    frame->DoCreate();
    typist.SetEnabled(false);
    return frame;
}
