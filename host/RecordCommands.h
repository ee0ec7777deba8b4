// The host's record commands: `--search VEHICLE:DATE` prints the recordings a
// vehicle's device holds on a day, `--download VEHICLE:FILE --to PATH`
// downloads one of them into PATH.part (resuming a partial of the same
// recording) with a progress line and renames it to PATH when complete, and
// `--playback VEHICLE:CHANNEL:DATE` plays back the day's first recording of a
// channel (or saves it with `--save FILE`, PlaybackCommand.h). They run on the
// host's thread after the login and the lists, through the media library's
// record search, download and playback exports, and end the run.
//
// With the built-in simulator, its data server holds recordings for every
// simulated device on each of the last seven days, and its playback media
// server plays them back (BuiltInSimulator.h).
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "basekit/foundation/records/GPSFile.h"

namespace fleethost {

class BuiltInSimulator;

struct RecordCommand {
    enum Kind { None, Search, Download, Playback };
    Kind kind = None;
    std::string vehicle;  // vehicle number, or a device number
    std::string date;     // search: YYYY-MM-DD; download: the day to look in (empty: the last 31 days)
    std::string file;     // download: the file's name as the search prints it
    std::string to;       // download: a file path, or an existing folder
    int channel = 0;      // playback: the channel (0-based, as the record's channel)
    std::string save;     // playback: a file to save the recording to instead of playing it
    bool overwrite = false;  // download: replace a file at the path that is not a partial of the recording
    uint32_t timeoutMs = 120000;
    // When it becomes non-zero (a stop signal) a download or playback ends as
    // if its time were up.
    const std::atomic<int>* stopSignal = nullptr;
};

// The command's stop signal has come.
inline bool StopAsked(const RecordCommand& c) { return c.stopSignal && c.stopSignal->load() != 0; }

// Waits on `wake` (its lock held in `l`) until `ready()` holds, the deadline
// passes or the command's stop signal comes (looked at every 50 ms); true
// when ready.
template <class Ready>
bool WaitOrStop(std::condition_variable& wake, std::unique_lock<std::mutex>& l,
                std::chrono::steady_clock::time_point deadline, const RecordCommand& c, Ready ready) {
    while (!StopAsked(c)) {
        const auto until = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
        if (wake.wait_until(l, until, ready)) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
    }
    return false;
}

// Parses "VEHICLE:REST" into vehicle and rest; false when either is empty.
bool SplitVehicleArg(const std::string& text, std::string* vehicle, std::string* rest);
// Parses YYYY-MM-DD (a real date); false otherwise.
bool ParseDate(const std::string& text, int* year, int* month, int* day);
// The local name of a server file inside `folder`: its last path component;
// empty when that is empty, "." or "..". Control characters become '_', and so
// do leading dots (no hidden files).
std::string LocalNameInFolder(const std::string& serverName);

// The main device of a vehicle in the registry (by vehicle number); the text
// itself when it names no vehicle (a device number).
std::string DeviceOf(const std::string& vehicle);

// Runs a record search by date to its end; false (the reason printed) when it failed.
bool SearchRecordings(const std::string& device, int y1, int m1, int d1, int y2, int m2, int d2, uint32_t timeoutMs,
                      std::FILE* out, std::vector<_tagGPSFile>* files);

// Runs the command; 0 when it succeeded, 1 otherwise (the reason printed).
// `sim` is the built-in simulator (null against another server).
int RunRecordCommand(const RecordCommand& c, std::FILE* out, BuiltInSimulator* sim = nullptr);

}  // namespace fleethost
