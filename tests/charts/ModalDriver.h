// Acts on the next modal form of a type that the code under test shows, from
// a timer, so that a test can answer a dialog opened deep inside a call.
#pragma once

#include "platform/Vcl.h"

#include <functional>
#include <memory>

template <class F>
class ModalDriver {
public:
    explicit ModalDriver(std::function<void(F*)> act) : timer_(std::make_unique<TTimer>(nullptr))
    {
        timer_->SetInterval(5);
        timer_->OnTimer = [this, act](TObject*) {
            for (int i = Screen->FormCount() - 1; i >= 0; --i)
                if (auto* f = dynamic_cast<F*>(Screen->Forms(i)); f && f->Modal() && f->Visible()) {
                    timer_->SetEnabled(false);
                    ++seen_;
                    act(f);
                    return;
                }
        };
    }
    int Seen() const { return seen_; }

private:
    std::unique_ptr<TTimer> timer_;
    int seen_ = 0;
};
