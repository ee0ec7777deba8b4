// The host's talkback and snapshot commands: `--talk VEHICLE --from IN.wav
// --to OUT.wav` talks with the vehicle's device for the length of the WAV
// file (16-bit 8 kHz mono) and a second more, the WAV file standing in for
// the microphone, and saves what the device sent back as a WAV file;
// `--snapshot VEHICLE:CHANNEL --to FILE` asks the device for a picture and
// writes it, its pieces put in place by their offsets. Both run on the
// host's thread after the login and the lists, through the media library's
// talkback and snapshot exports, and end the run.
//
// With the built-in simulator, the media side is sim::TalkSnapPeer (the
// audio comes back as it went; the picture is a 640x480 JPEG).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace fleethost {

struct MediaCommand {
    enum Kind { None, Talk, Snapshot };
    Kind kind = None;
    std::string vehicle;  // vehicle number, or a device number
    int channel = 0;
    std::string from;     // talk: the WAV file to send
    std::string to;       // talk: the WAV file of what came back; snapshot: the picture file
    uint32_t timeoutMs = 30000;
};

// Runs the command; 0 when it succeeded, 1 otherwise (the reason printed).
// dirPort: the directory server of the media side (0: the one the login
// named).
int RunMediaCommand(const MediaCommand& c, uint16_t dirPort, std::FILE* out);

}  // namespace fleethost
