// The answers of the asynchronous request link: each part becomes cache
// files and market records, and a notice goes to the main frame or to the
// window that asked.
#pragma once

#include "client/WireProtocol.h"
#include "foundation/UserMessages.h"

#include <cstdint>

class TNormalClnt;


// What the dispatch needs of the views above it (installed by the main frame).
struct ViewServices {
    // Whether the window belongs to one of the main frame's page views.
    bool (*isPageView)(void* window);
    // TReport::RedrawSpeedColumn of the quote table behind the window, if it is one.
    void (*redrawSpeedColumn)(void* window);
};
ViewServices& GetViewServices();
void SetViewServices(const ViewServices& services);

// 0 normally, -1 to make the link close.
int DispatchResponse(TNormalClnt* link, const FrameHeader& header, const uint8_t* payload, int length);
