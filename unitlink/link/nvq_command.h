// Arguments of the server commands, read from a command packet's fields.
// Pure functions: every length the server declares is checked against the
// bytes present before the packet's "#" and against a fixed cap.
#pragma once

#include <string>

#include "nvq_packet.h"

namespace nvq {

struct CommandArgs {
    bool enough = false;    // the command's minimum field count is met
    bool refused = false;   // a declared length does not fit the packet or the cap
    int n[12] = {};         // numbers, in the order the command lists them
    std::string t[4];       // texts
    std::string data;       // raw or decoded bytes
    bool extra = false;     // 151: two more fields follow the text
};

// Largest config record (516, 517) and transparent data (600, 620).
constexpr int kMaxConfigData = 2048;
constexpr int kMaxTransparent = 4096;
constexpr int kMaxTtsText = 4096;

// Bytes from the start of field i, `length` of them; false when the length is
// negative, over `cap` or runs past the packet's "#".
bool RawField(const char *packet, const FieldList &f, size_t i, long long length, long long cap,
              std::string &out);
// Reads the arguments of `command`; false for a command not in the table.
bool ParseCommandArgs(const char *packet, const FieldList &f, int command, CommandArgs &a);

}  // namespace nvq
