// The host's record commands: `--search VEHICLE:DATE` prints the recordings a
// vehicle's device holds on a day, `--download VEHICLE:FILE --to PATH`
// downloads one of them (resuming a partial file) with a progress line, and
// `--playback VEHICLE:CHANNEL:DATE` plays back the day's first recording of a
// channel (or saves it with `--save FILE`, PlaybackCommand.h). They run on the
// host's thread after the login and the lists, through the media library's
// record search, download and playback exports, and end the run.
//
// With the built-in simulator, its data server holds recordings for every
// simulated device on each of the last seven days, and its playback media
// server plays them back (BuiltInSimulator.h).
#pragma once

#include <cstdint>
#include <cstdio>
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
    uint32_t timeoutMs = 120000;
};

// Parses "VEHICLE:REST" into vehicle and rest; false when either is empty.
bool SplitVehicleArg(const std::string& text, std::string* vehicle, std::string* rest);
// Parses YYYY-MM-DD (a real date); false otherwise.
bool ParseDate(const std::string& text, int* year, int* month, int* day);
// The local name of a server file inside `folder`: its last path component;
// empty when that is empty, "." or "..". Control characters become '_', and so
// do leading dots (no hidden files).
std::string LocalNameInFolder(const std::string& serverName);
// A name the server gave, as it is printed: control characters (bytes below
// 0x20 and 0x7f) written as \xNN, so that a server cannot put escape sequences
// on the operator's terminal. Other bytes stay, so that a listed name can be
// given back to --download as it stands.
std::string PrintableName(const std::string& name);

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
