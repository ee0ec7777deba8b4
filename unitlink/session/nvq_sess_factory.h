// The sessions of the eight start commands (508 live video, 510 snapshot, 550
// talkback, 701 and 710 record search, 702 download, 703 playback, 704
// transparent query), read and built in one place for both sides that start
// them: the platform link's session registries open them towards the media
// server the command names, the local service on the connection the client
// opened. Read takes the command's arguments from its packet once (the field
// positions are the same on both sides, except that the local talkback
// request names its channel in field 5 and always talks with source 1);
// NewLive and NewFile build the session of the order. Pure apart from the
// allocation; any thread may call. The caller owns what it gets.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "../base/nvq_context.h"
#include "../base/nvq_packet.h"

class CNvqSession;
class CNvqFileSess;

namespace nvq {

// What a start command asks for.
struct SessionOrder {
    int command = 0;
    bool local = false;      // read from a local client's request
    std::string key;         // field 5: the session key (link)
    std::string text2;       // 508, 550: field 1
    std::string server;      // the media server the link connects to
    int port = 0;
    bool start = true;       // 508, 550 (link): field 6 above 0; a stop otherwise
    int channel = 0;         // 508, 550, 510, 701, 710; 703: the channel word
    int stream = 0;          // 508
    int number = 0;          // 508: the channel mask of channel 99; 550: the talk source
    struct tm begin {};      // 701: the day and begin time; 710: the begin
    struct tm end {};        // 710
    int endSecond = 0;       // 701
    uint32_t typeWord = 0;   // 701, 710
    int kind = 0;            // 702: the download kind; 704: the query kind
    int offset = 0;          // 702: the first byte; 703: the start offset
    int length = 0;          // 702: the byte count; 703: the seconds to play
    bool keyOnly = false;    // 703
    std::string file;        // 702: the file; 703: the recording's path
    std::string text;        // 704: the query text (at most 511 bytes)
};

// The longest query text of 704.
constexpr int kMaxQueryText = 511;

}  // namespace nvq

class CNvqSessFactory {
public:
    // True for the eight start commands.
    static bool IsStartCommand(int command);
    // Reads the order of a start command; false for another command and for a
    // 704 whose declared text length does not fit the packet or the cap.
    static bool Read(const char *packet, const nvq::FieldList &fields, int command, bool local,
                     nvq::SessionOrder &order);
    // 508: live video of one channel (channel 99: all channels of the mask);
    // 550: talkback. Null for the other commands or when allocation fails.
    static CNvqSession *NewLive(CNvqContext &ctx, const nvq::SessionOrder &order);
    // 510, 701, 702, 703, 704, 710. Null for the other commands or when
    // allocation fails.
    static CNvqFileSess *NewFile(CNvqContext &ctx, const nvq::SessionOrder &order);
};
