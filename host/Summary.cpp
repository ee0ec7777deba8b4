// The summary printed at the end of a run (PrintSummary, HostApp.h).
#include <cstdio>

#include "host/HostApp.h"
#include "host/ShownText.h"

namespace fleethost {

// Only two options matter here: simulate picks the simulator lines over the plain gap line, and
// liveChannel is printed with the live result. Several lines are left out when their counters are
// zero, so a short summary does not mean that something was skipped. The stream stays open for the
// caller.
void PrintSummary(const Summary& s, const Options& o, std::FILE* out) {
    std::fprintf(out, "summary:\n");
    // This line is left without its line end, because the session counts and the link line may
    // still follow. The format of the vehicles line starts with the newline that closes whichever
    // came last.
    std::fprintf(out, "  login:      %s (message %d)", s.loginMessage == 0 ? "ok" : "failed", s.loginMessage);
    // One login without a disconnect is the plain case and adds nothing. Two logins, or one login
    // and one disconnect, print both counts.
    if (s.logins > 1 || s.disconnects) std::fprintf(out, ", %d logins, %d lost sessions or failed re-logins", s.logins, s.disconnects);
    if (s.linkDown)
        std::fprintf(out, "\n  link:       down at the end, since %s (the last %.0f s of the run)", s.linkDownSince.c_str(),
                     s.linkDownSeconds);
    std::fprintf(out, "\n  vehicles:   %d in the registry (%d groups), %d reported, %d with texts\n",
                 s.vehiclesInRegistry, s.groupsInRegistry, s.vehiclesReported, s.vehiclesWithTexts);
    std::fprintf(out, "  lists:      %s, %d users\n", s.listSource.c_str(), s.usersListed);
    std::fprintf(out, "  marks:      %d points, %d lines\n", s.marks.points, s.marks.lines);
    // The casts make the arguments match %llu whatever integer type the counters have; a mismatch
    // in a variadic call is undefined behaviour.
    std::fprintf(out, "  records:    %llu live, %llu from the status poll\n", (unsigned long long)s.records,
                 (unsigned long long)s.statusRecords);
    std::fprintf(out, "  alarms:     %llu, named by %d alarm plug-ins", (unsigned long long)s.alarms, s.alarmPlugins);
    if (s.alarmsUnnamed) std::fprintf(out, ", %llu without a name", (unsigned long long)s.alarmsUnnamed);
    std::fprintf(out, "\n");
    for (const auto& [name, count] : s.alarmsByName)
        std::fprintf(out, "    %6llu  %s\n", (unsigned long long)count, Shown(name).c_str());
    std::fprintf(out, "  texts:      %llu produced\n", (unsigned long long)s.texts);
    if (s.unknownDevice || s.stale || s.malformed)
        std::fprintf(out, "  refused:    %llu of unknown devices, %llu out of order, %llu malformed\n",
                     (unsigned long long)s.unknownDevice, (unsigned long long)s.stale,
                     (unsigned long long)s.malformed);
    // The sent counts exist only with the simulator, so losses are printed only here, zeros
    // included. Without it, gaps are named only if there were some.
    if (o.simulate) {
        std::fprintf(out, "  simulator:  sent %llu records and %llu alarms", (unsigned long long)s.simRecords,
                     (unsigned long long)s.simAlarms);
        if (s.hostileActions) std::fprintf(out, ", played %llu faults", (unsigned long long)s.hostileActions);
        std::fprintf(out, "\n  lost:       %llu records, %llu alarms; %d gaps reported\n",
                     (unsigned long long)s.lostRecords, (unsigned long long)s.lostAlarms, s.gaps);
    } else if (s.gaps) {
        std::fprintf(out, "  gaps:       %d reported by the subscriptions\n", s.gaps);
    }
    if (s.liveAsked) {
        const LiveResult& l = s.live;
        std::fprintf(out, "  live:       %s channel %d: message %d, %llu frames (%llu key frames), %llu pictures decoded, %llu decode errors",
                     Shown(s.liveDevice).c_str(), o.liveChannel, l.message, (unsigned long long)l.frames,
                     (unsigned long long)l.keyFrames, (unsigned long long)l.decoded, (unsigned long long)l.decodeErrors);
        // A width above zero stands for a decoded first picture. Both branches end the line begun
        // above.
        if (l.width > 0)
            std::fprintf(out, ", first picture %dx%d\n", l.width, l.height);
        else
            std::fprintf(out, ", no picture\n");
    }
    std::fprintf(out, "  errors:     %d\n", s.errors);
}

}  // namespace fleethost
