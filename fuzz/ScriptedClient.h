// The request link with its socket replaced by the fuzz input: receives hand
// out the input, sends are taken whole, a close only forgets the framing.
#pragma once

#include "client/NormalClnt.h"
#include "platform/Socket.h"

#include <algorithm>
#include <cstring>

class ScriptedClient : public TNormalClnt {
public:
    void Script(const uint8_t* data, size_t size)
    {
        data_ = data;
        left_ = size;
    }
    using FrameLink::SetAsynchronous;

protected:
    int LinkSend(const void*, int length) override { return length; }
    int LinkReceive(void* buffer, int size) override
    {
        if (left_ == 0) {
            error_ = WSAEWOULDBLOCK;
            return -1;
        }
        const size_t n = std::min(left_, size_t(size));
        std::memcpy(buffer, data_, n);
        data_ += n;
        left_ -= n;
        return int(n);
    }
    int LinkLastError() override { return error_; }
    void LinkReArm() override {}
    void LinkClose() override
    {
        left_ = 0;
        ResetFraming();
    }

private:
    const uint8_t* data_ = nullptr;
    size_t left_ = 0;
    int error_ = 0;
};
