/*
 * Holds the two link pointers and one copy of the real-time link operations, null until set.
 */
#include "client/ServerLinks.h"

TNormalClnt* g_pNormalClnt = nullptr;
void* g_pRealDataClnt = nullptr;

namespace {
RealLinkOps g_ops{};
}

RealLinkOps& GetRealLinkOps() { return g_ops; }

void SetRealLinkOps(const RealLinkOps& ops) { g_ops = ops; }

bool HasRealLinkOps() { return g_ops.create && g_ops.connectAndLogin && g_ops.close && g_ops.destroy; }
