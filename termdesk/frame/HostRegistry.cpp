/*
 * Stores one callback with its user value and passes it a pointer to a local copy of the state.
 */
#include "termdesk/frame/HostRegistry.h"

namespace {
HostStateCallback g_hostState = nullptr;
void* g_hostStateUser = nullptr;
}  // namespace

void SetHostStateCallback(HostStateCallback callback, void* user) {
    g_hostState = callback;
    g_hostStateUser = user;
}

void NotifyHostState(int state) {
    if (!g_hostState || !g_hostStateUser) return;
    int value = state;
    g_hostState(g_hostStateUser, &value);
}
