#include "pages/FrameServices.h"

namespace {

FrameServices defaults;
FrameServices* installed = nullptr;

} // namespace

FrameServices* Frame() { return installed ? installed : &defaults; }

FrameServices* SetFrameServices(FrameServices* services)
{
    FrameServices* old = installed;
    installed = services;
    return old;
}
