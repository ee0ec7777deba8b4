// Server commands through the login simulator and their replies, and the start
// of the kit with both simulators, for the fixtures of the media and files tests.
#pragma once

#include <string>
#include <vector>

#include "devicelink_sim.h"
#include "media_sim.h"
#include "unitlink.h"

namespace ulink_test {

// The kit at `scale` with its log file in `dir`, and both simulators started
// on the kit's clock; false when a simulator does not start.
inline bool StartKitAndSimulators(devsim::DeviceLinkSim &link, devsim::MediaServerSim &media, int scale,
                                  const std::string &dir) {
    KVONET_SetTimeScale(scale);
    KVONET_Initialize();
    KVONET_SetLogParam(false, true, 0, dir.c_str(), 5);
    link.SetClock([] { return int64_t(KVONET_GetTick()); });
    media.SetClock([] { return int64_t(KVONET_GetTick()); });
    return link.Start() && media.Start();
}

// The device's replies (message 100) to C<command>: field 24 names the command.
inline std::vector<devsim::Packet> Replies(devsim::DeviceLinkSim &link, int command) {
    std::vector<devsim::Packet> out;
    for (const devsim::Packet &p : link.PacketsOf(100))
        if (p.f(24) == "C" + std::to_string(command)) out.push_back(p);
    return out;
}

// Sends C<command> with fields 5... and waits for a new reply; returns it
// (an empty packet when none came within waitMs).
inline devsim::Packet Command(devsim::DeviceLinkSim &link, int command, const std::vector<std::string> &args,
                              int waitMs) {
    size_t before = Replies(link, command).size();
    link.SendCommand(command, args);
    devsim::Packet r;
    link.WaitFor([&] { return Replies(link, command).size() > before; }, waitMs);
    auto all = Replies(link, command);
    if (all.size() > before) r = all.back();
    return r;
}

// The reply body: the fields after the result (field 26).
inline std::string Body(const devsim::Packet &p) {
    std::string s;
    for (size_t i = 27; i < p.fields.size(); ++i) s += "," + p.fields[i];
    return s;
}

}  // namespace ulink_test
