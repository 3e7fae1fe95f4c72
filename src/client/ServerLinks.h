// The process-wide pair of server links and the seam through which the
// real-time link is made: its class lives with the real-time code, and the
// program installs these operations at start-up.
#pragma once

class TNormalClnt;

// Owned by the main frame; written elsewhere only by the re-login swap.
extern TNormalClnt* g_pNormalClnt;
extern void* g_pRealDataClnt;

struct RealLinkOps {
    void* (*create)();  // a new, unconnected link, or null
    // Logs the link in with the 16-byte user name; false on failure.
    bool (*connectAndLogin)(void* link, const char userName[16]);
    void (*close)(void* link);  // closes the socket; safe from any thread
    void (*destroy)(void* link);
};
// All null while no real-time link is built into the program: the links
// are then made without one.
RealLinkOps& GetRealLinkOps();
void SetRealLinkOps(const RealLinkOps& ops);
bool HasRealLinkOps();
