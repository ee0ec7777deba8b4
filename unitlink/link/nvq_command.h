// The command table of the kit: the arguments of each command, read from a
// command packet's fields, and one handler per command that both the platform
// link's command worker and the local service run. Where a command came from
// and how its answer goes back is the reply adapter's: the link queues message
// 100 on the link, the local service answers the client that asked.
// Argument reading is pure: every length the sender declares is checked
// against the bytes present before the packet's "#" and against a fixed cap.
// Handlers run on the thread of their caller (the command worker or the
// service thread).
#pragma once

#include <cstdint>
#include <string>

#include "../base/nvq_context.h"
#include "../base/nvq_packet.h"
#include "../session/nvq_sess_factory.h"

// The network parameters the device program reads and sets for the local
// network commands (720, 721): 224 bytes, opaque in unitlink.h.
struct _tagKVONetParam_S {
    uint8_t bytes[224];
};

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

// Reads the arguments of `command`; false for a command not in the table.
bool ParseCommandArgs(const char *packet, const FieldList &f, int command, CommandArgs &a);

// MAC "AA-BB-CC-DD-EE-FF" (hexadecimal parts); zeros for anything else.
void ParseMac(const std::string &text, uint8_t mac[6]);
// Dotted IPv4 into 4 bytes; zeros for anything else.
void ParseIPv4(const std::string &text, uint8_t ip[4]);
// Equal texts, compared in time independent of where they differ.
bool ConstantTimeEqual(const std::string &a, const std::string &b);

struct CommandCall;

// How a command's answer goes back to its sender, and where the session of a
// start command runs.
class CReplyAdapter {
public:
    virtual ~CReplyAdapter() = default;
    // true for a client on the device's own network (the local service).
    virtual bool Local() const = 0;
    // Sends the reply whose text after the reply header is body.
    virtual void Reply(const char *body, int length) = 0;
    // ",flag,," as the reply.
    void ReplyFlag(int flag);
    // Starts the session of a start command (CNvqSessFactory): the link opens
    // it through the session registries towards the media server, the local
    // service on the connection the client opened (a datagram starts none).
    // `readOk` is Read's result (false: a declared length was refused).
    virtual void StartSession(CommandCall &call, const SessionOrder &order, bool readOk) = 0;
};

// One command to run: the packet, its fields and where it came from.
struct CommandCall {
    CNvqContext &kit;
    int command;
    const char *packet;
    const FieldList &f;
    CReplyAdapter &reply;
    // The local service's text of the last network-setting request (721), so
    // that a request repeated on every address runs once; null on the link.
    std::string *lastNetText;
    // The request packet's marker and "#" in packet (the local service).
    int start = 0, end = -1;
};

}  // namespace nvq

// The handlers of the command table. Run finds the command's handler for the
// call's side; false when the table has none there (the caller logs it or
// closes the connection).
class CNvqCommands {
public:
    static bool Run(nvq::CommandCall &call);

    static void DoSendCtrl(nvq::CommandCall &c);            // 150
    static void DoSendText(nvq::CommandCall &c);            // 151
    static void DoUpgrade(nvq::CommandCall &c);             // 152
    static void DoSetPositionInterval(nvq::CommandCall &c); // 505
    // The eight start commands: reads the order and lets the reply adapter
    // start it.
    static void DoStartSession(nvq::CommandCall &c);        // 508, 510, 550, 701-704, 710
    // The platform link's side of a start command.
    static void StartLinkSession(nvq::CommandCall &c, const nvq::SessionOrder &order, bool readOk);
    static void DoRealAudio(nvq::CommandCall &c);           // 551
    static void DoSetMotionParam(nvq::CommandCall &c);      // 511
    static void DoGetMotionParam(nvq::CommandCall &c);      // 512
    static void DoGetConfig(nvq::CommandCall &c);           // 515
    static void DoSetConfig(nvq::CommandCall &c);           // 516
    static void DoTransparentConfig(nvq::CommandCall &c);   // 517
    static void DoFileSession(nvq::CommandCall &c);         // 520, 521, 706
    static void DoTransparentPort(nvq::CommandCall &c);     // 708
    static void DoHardwareStatus(nvq::CommandCall &c);      // 588
    static void DoDeviceStatus(nvq::CommandCall &c);        // 589
    static void DoNotifyFileUpload(nvq::CommandCall &c);    // 590
    static void DoTransparentSerial(nvq::CommandCall &c);   // 600, 620
    static void DoGetNetParam(nvq::CommandCall &c);         // 720
    static void DoSetNetParam(nvq::CommandCall &c);         // 721
    static void DoSetVideoColor(nvq::CommandCall &c);       // 722
    static void DoGetVideoColor(nvq::CommandCall &c);       // 723
    static void DoSetWifiParam(nvq::CommandCall &c);        // 724
    static void DoTestConnect(nvq::CommandCall &c);         // 725
    static void DoPtzControl(nvq::CommandCall &c);          // 1111
    static void DoFreePresetGet(nvq::CommandCall &c);       // 1112
    static void DoAcknowledge(nvq::CommandCall &c);         // 7212

private:
    static void ReplyOkCode(nvq::CommandCall &c, bool ok, int code);
};
