// The host's playback command: `--playback VEHICLE:CHANNEL:DATE` finds the
// day's first recording of the channel (record search by date), plays it back
// through the media library's playback exports without a window, and prints
// what came: video frames, key frames, the recording's duration and the GPS
// points of its track. With `--save FILE` the recording is downloaded into a
// recording file instead (framekit's writer layout).
//
// Threads: the command runs on the host's thread; the callbacks on the media
// library's threads (their counters are under one lock).
#pragma once

#include <cstdio>
#include <string>

#include "host/RecordCommands.h"

namespace fleethost {

// Parses "VEHICLE:CHANNEL:DATE" (channel 0..15, date YYYY-MM-DD); false otherwise.
bool ParsePlaybackArg(const std::string& text, RecordCommand* out);
// 0 when the recording was played (or saved) to its end, 1 otherwise (the
// reason printed). `sim` is the built-in simulator, or null.
int RunPlayback(const RecordCommand& c, const std::string& device, BuiltInSimulator* sim, std::FILE* out);

}  // namespace fleethost
