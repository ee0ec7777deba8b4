// The host's list road after login: the server information (which server
// generation, so how record texts are encoded) handed to basekit; hubwire's
// device list (groups, vehicles and
// their device records) and user list downloaded through the server client's
// exports, and the records merged into basekit's vehicle registry; then the
// user's map marks and lines (the marker and line tables) downloaded into
// basekit's marker store, where the alarm plug-in and termdesk's area and
// route pickers read them.
//
// The host program runs it once after login; tests run the same road against
// the simulator. RunDownload blocks its caller until the list has arrived or
// the time-out has passed; the records come on hubwire's worker thread and are
// copied into the caller's Lists under a lock. MergeLists runs on the caller's
// thread and owns the registry objects it makes only until the merge returns.
#pragma once

#include <cstdint>
#include <cstdio>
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

// How much of a reply came when the connection ended inside it (failure code
// 110): its bytes that came, head included, and its whole length.
struct DownloadCut {
    uint32_t received = 0;
    uint32_t expected = 0;
};

// Downloads the device list (users false) or the user list (users true) into
// lists. 0 when the list arrived; else a failure code (-1: the download could
// not be started, -2: no end within timeoutMs ticks, 1: the server client got
// no reply, 110: the reply was cut, with *cut telling how much came, any
// other: the server's result byte).
int RunDownload(bool users, Lists& lists, uint32_t timeoutMs, DownloadCut* cut = nullptr);

// What a failure code of RunDownload means, in words (with the cut of a 110).
std::string DownloadFailureText(int code, const DownloadCut& cut = {});

// The lists into the registry through its list merge; device records name
// their vehicle by number, and records of vehicles not in the list are left out.
void MergeLists(const Lists& lists);

// Downloads the server information record (server version, extension level,
// web platform) and gives it to basekit (CMgrAppInfo::SetAppInfo), whose text
// rule then follows the server: record texts such as mark names are UTF-8
// unless the server is an old one. 0 when it arrived; else a failure code as
// RunDownload's, or -3 for an answer that carries no record. A failure gives
// basekit the empty record (an old server's rule, never an earlier login's
// record) and says why on out, as "fleethost: the server information could not
// be downloaded: ...".
int DownloadServerInfo(uint32_t timeoutMs, std::FILE* out);

// What the marker and line tables put into the marker store.
struct MarkCounts {
    int points = 0;   // marks other than lines: points, circles, rectangles, polygons
    int lines = 0;
    int failure = 0;  // 0, or the download's failure code (as RunDownload's)
};

// Downloads the user's marks and lines and puts them into basekit's marker
// store (CVMgrMyMapInfomation) with its add operations, in place of what it
// held; names are UTF-8 unless the server is an old one. A download that
// fails leaves the store empty (never another login's marks) and says why on
// out, as "fleethost: the map marks could not be downloaded: ...".
MarkCounts DownloadMarks(uint32_t timeoutMs, std::FILE* out);

}  // namespace fleethost
