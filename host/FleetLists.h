// The host's list road after login: hubwire's device list (groups, vehicles and
// their device records) and user list downloaded through the server client's
// exports, and the records merged into basekit's vehicle registry.
//
// The host program runs it once after login; tests run the same road against
// the simulator. RunDownload blocks its caller until the list has arrived or
// the time-out has passed; the records come on hubwire's worker thread and are
// copied into the caller's Lists under a lock. MergeLists runs on the caller's
// thread and owns the registry objects it makes only until the merge returns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "basekit/foundation/records/GPSRecords.h"

namespace fleethost {

struct Lists {
    std::vector<_tagGPSDEVGroup> groups;
    std::vector<_tagGPSDevInfo> vehicles;
    std::vector<_tagGPSVehiDevRelation> devices;
    std::vector<std::string> users;
};

// Downloads the device list (users false) or the user list (users true) into
// lists. 0 when the list arrived; else a failure code (-1: the download could
// not be started, -2: no end within timeoutMs ticks, 1: the server client got
// no reply, any other: the server's result byte).
int RunDownload(bool users, Lists& lists, uint32_t timeoutMs);

// What a failure code of RunDownload means, in words.
std::string DownloadFailureText(int code);

// The lists into the registry through its list merge; device records name
// their vehicle by number, and records of vehicles not in the list are left out.
void MergeLists(const Lists& lists);

}  // namespace fleethost
