// A login answer that sends the client on to a port where nothing answers:
// a server is started on 127.0.0.2 and stopped again, so its port is free and
// nothing listens there.
#pragma once

#include "sim/platform/PlatformServer.h"

namespace fleettest {

// Result 8 to 127.0.0.2 at that port; false when no server could be started there.
inline bool RedirectToSilentPort(fleetsim::LoginScript* redirect) {
    fleetsim::PlatformServer silent("127.0.0.2");
    if (!silent.Start()) return false;
    const uint16_t port = silent.Port();
    silent.Stop();
    *redirect = fleetsim::LoginScript{};
    redirect->result = 8;
    redirect->redirectAddress = "127.0.0.2";
    redirect->redirectPort = port;
    return true;
}

}  // namespace fleettest
