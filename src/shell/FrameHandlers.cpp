#include "shell/FrameHandlers.h"

#include "shell/MFrame.h"

#include <cstring>

namespace {

using Handler = void (TMFrame::*)(TObject*);

struct NamedHandler {
    const char* name;
    Handler handler;
};

constexpr NamedHandler kHandlers[] = {
    {"OpenPageClick", &TMFrame::OpenPageClick}, {"ToolButton4Click", &TMFrame::ToolButton4Click},
    {"N10Click", &TMFrame::N10Click},           {"N12Click", &TMFrame::N12Click},
    {"N19Click", &TMFrame::N19Click},           {"N53Click", &TMFrame::N53Click},
    {"N17Click", &TMFrame::N17Click},
};

}  // namespace

bool DispatchFrameHandler(TMFrame* frame, const char* handler, int)
{
    if (!frame || !handler)
        return false;
    for (const NamedHandler& h : kHandlers)
        if (std::strcmp(h.name, handler) == 0) {
            (frame->*h.handler)(nullptr);
            return true;
        }
    return false;
}
