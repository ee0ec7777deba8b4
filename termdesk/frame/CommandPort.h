// The normal-command calls the command dialogs make: hubwire's exports unless a
// test wraps them (to count stops and closes). Set it before any dialog sends;
// the table is read on the UI thread only.
#pragma once

#include "hubwire/client/HubwireApi.h"
#include "termdesk/controls/TermdeskExport.h"

struct CommandPort {
    int (*getSession)(char* buffer, int length) = &HUBWIRE_GetSession;
    int (*open)(CIHttpCmd** handle, const char* devIdno, const char* query, const char* body) =
        &HUBWIRE_MNOpenNormalCmd;
    int (*setCallback)(CIHttpCmd* handle, void* user, HUBWIRE_NORMALCMD_CB cb) = &HUBWIRE_MNSetNormalCmdCB;
    int (*start)(CIHttpCmd* handle) = &HUBWIRE_MNStartNormalCmd;
    int (*stop)(CIHttpCmd* handle) = &HUBWIRE_MNStopNormalCmd;
    int (*close)(CIHttpCmd* handle) = &HUBWIRE_MNCloseNormalCmd;
};

TERMDESK_API const CommandPort& GetCommandPort();
TERMDESK_API void SetCommandPort(const CommandPort& port);
