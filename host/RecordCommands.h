// The host's record commands: `--search VEHICLE:DATE` prints the recordings a
// vehicle's device holds on a day, `--download VEHICLE:FILE --to PATH`
// downloads one of them (resuming a partial file) with a progress line. Both
// run on the host's thread after the login and the lists, through the media
// library's record search and download exports, and end the run.
//
// With the built-in simulator, RecordSim is its data server: recordings for
// every simulated device on each of the last seven days.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace fleetsim {
class PlatformServer;
class SimFleet;
class DataServer;
}  // namespace fleetsim

namespace fleethost {

struct RecordCommand {
    enum Kind { None, Search, Download };
    Kind kind = None;
    std::string vehicle;  // vehicle number, or a device number
    std::string date;     // search: YYYY-MM-DD; download: the day to look in (empty: the last 31 days)
    std::string file;     // download: the file's name as the search prints it
    std::string to;       // download: a file path, or an existing folder
    uint32_t timeoutMs = 120000;
};

// Parses "VEHICLE:REST" into vehicle and rest; false when either is empty.
bool SplitVehicleArg(const std::string& text, std::string* vehicle, std::string* rest);
// Parses YYYY-MM-DD (a real date); false otherwise.
bool ParseDate(const std::string& text, int* year, int* month, int* day);
// The local name of a server file inside `folder`: its last path component;
// empty when that is empty, "." or "..".
std::string LocalNameInFolder(const std::string& serverName);

// The main device of a vehicle in the registry (by vehicle number); the text
// itself when it names no vehicle (a device number).
std::string DeviceOf(const std::string& vehicle);

// Runs the command; 0 when it succeeded, 1 otherwise (the reason printed).
int RunRecordCommand(const RecordCommand& c, std::FILE* out);

class RecordSim {
public:
    RecordSim();
    ~RecordSim();
    // Starts the data server, attaches it to the directory server and
    // generates the fleet's recordings; false when it cannot listen.
    bool Start(fleetsim::PlatformServer& directory, const fleetsim::SimFleet& fleet);
    void Stop();

private:
    std::unique_ptr<fleetsim::DataServer> m_data;
};

}  // namespace fleethost
