// The host-state callback of the plug-in (CP808_Msg 0x3411): one process-wide
// function and user value, zero at load, replaced by each registration and
// never cleared. The roll-call callback (0x3416) is kept by CDlgCallName.
// UI thread only, like every export.
#pragma once

#include "termdesk/controls/TermdeskExport.h"

// state points at 1 (a blocking operation starts) or 0 (done, or the window's
// tree is ready); the callee may read it.
typedef void (*HostStateCallback)(void* user, int* state);

TERMDESK_API void SetHostStateCallback(HostStateCallback callback, void* user);
// Calls the callback with the state, when both the function and its user value
// are set.
TERMDESK_API void NotifyHostState(int state);
