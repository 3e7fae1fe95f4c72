/*
 * Keeps the one current set of frame services, falling back to the defaults, and hands view
 * records over to the frame window.
 */
#include "pages/FrameServices.h"

#include "foundation/UserMessages.h"
#include "pages/ViewAttr.h"
#include "platform/Win.h"

namespace {

FrameServices defaults;
FrameServices* installed = nullptr;

} // namespace

FrameServices* Frame() { return installed ? installed : &defaults; }

void PostViewRecord(VIEW_ATTR_15* record)
{
    HWND frame = Frame()->FrameWindow();
    // After a successful post the receiver owns the record, so it must not be touched here again.
    if (frame && PostMessage(frame, WM_USER_PUSH, 0, reinterpret_cast<LPARAM>(record)))
        return;
    STKLIST* list = record->List;  // packed field: no reference to it
    ReleaseStkList(list);
    delete record;
}

FrameServices* SetFrameServices(FrameServices* services)
{
    FrameServices* old = installed;
    installed = services;
    return old;
}
