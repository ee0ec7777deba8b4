// The host program's road end to end, in-process: fleethost::Run against the
// built-in simulator with 1,000 vehicles, against a separate simulator (right
// and wrong credentials, a refused device list, refused marks, the server
// information of a new, an old and a refusing server, an unreachable port), and in
// hostile mode. The scaled
// test clock runs the 10 s keep-alive, 120 s silence and 300 s status-poll
// rules in a few real seconds.
#include <cctype>
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/switches/MgrAppInfo.h"
#include "basekit/model/VMgrMyMapInfomation.h"
#include "host/BuiltInSimulator.h"
#include "host/HostApp.h"
#include "hubwire/client/HubwireApi.h"
#include "platform/core/Codec.h"
#include "platform/core/Tick.h"
#include "sim/fleet/SimFleet.h"
#include "sim/platform/PlatformServer.h"
#include "tests/common/CuttingRelay.h"
#include "tests/common/HostRunDir.h"
#include "tests/common/SilentRedirect.h"

namespace {

using fleettest::ThreadCount;
using fleettest::ThreadCountSettled;

class HostRoad : public ::testing::Test {
protected:
    void SetUp() override {
        // A sanitizer's runtime starts its own thread with the first thread of
        // the process; one made here keeps it out of the counts below.
        std::thread([] {}).join();
        ASSERT_TRUE(m_run.Make("fleethost_road"));
        m_dir = m_run.Dir();
        m_out = m_run.Out();
    }
    void TearDown() override {
        platform::testclock::Reset();
        m_run.Remove();
    }
    // Login and list downloads run in real time; the scaled clock starts with
    // the live records.
    fleethost::Options Base(double scale) {
        fleethost::Options o;
        o.onLive = [scale] { platform::testclock::SetScale(scale); };
        o.dataDir = m_dir;
        o.password = "road-secret";
        return o;
    }
    std::string Output() { return m_run.Output(); }
    // Options of a separate simulator's fleet of `vehicles` whose logins must
    // carry the password "Right-pass-5Tn".
    static fleetsim::FleetOptions RightFleet(int vehicles) {
        char digest[64] = {};
        HUBWIRE_Md5Encrypt("Right-pass-5Tn", digest, sizeof(digest));
        fleetsim::FleetOptions fo;
        fo.vehicles = vehicles;
        fo.passwordDigest = digest;
        return fo;
    }
    // Points a run at such a simulator, with that password.
    static void AimAtRightServer(fleethost::Options& o, const fleetsim::PlatformServer& server) {
        o.simulate = false;
        o.port = server.Port();
        o.password = "Right-pass-5Tn";
    }
    fleettest::HostRunDir m_run;
    std::string m_dir;
    std::FILE* m_out = nullptr;
};

TEST_F(HostRoad, ThousandVehiclesEndToEnd) {
    fleethost::Options o = Base(50);
    o.vehicles = 1000;
    o.periodMs = 5000;
    o.alarmEverySteps = 10;
    o.durationSeconds = 320;  // past the first status poll at 300 s
    o.settleMs = 25000;
    const int threadsBefore = ThreadCount();
    fleethost::Summary s;
    ASSERT_EQ(fleethost::Run(o, m_out, &s), 0) << s.error;
    EXPECT_EQ(s.loginMessage, 0);
    EXPECT_EQ(s.logins, 1);
    EXPECT_EQ(s.disconnects, 0);
    EXPECT_EQ(s.listSource, "downloaded");
    EXPECT_EQ(s.usersListed, 3);
    EXPECT_EQ(s.vehiclesInRegistry, 1000);
    EXPECT_EQ(s.groupsInRegistry, 101);
    EXPECT_EQ(s.vehiclesReported, 1000);
    EXPECT_EQ(s.vehiclesWithTexts, s.vehiclesReported);
    EXPECT_EQ(s.vehiclesAddressed, 1000) << "every vehicle's address from the simulator's geocoder";
    EXPECT_GE(s.texts, 3 * s.records);
    EXPECT_GT(s.simRecords, 1000u * 50);
    EXPECT_EQ(s.records, s.simRecords);
    EXPECT_EQ(s.statusRecords, 1000u);
    EXPECT_GT(s.simAlarms, 0u);
    EXPECT_EQ(s.alarms, s.simAlarms);
    EXPECT_EQ(s.lostRecords + s.lostAlarms, 0u);
    EXPECT_EQ(s.unknownDevice + s.stale + s.malformed, 0u);
    EXPECT_EQ(s.errors, 0);
    EXPECT_LE(ThreadCountSettled(threadsBefore), threadsBefore);

    // Every alarm was named by the plug-ins: the simulator's types, never by code.
    EXPECT_EQ(s.alarmPlugins, 2);
    uint64_t named = 0;
    for (const auto& [name, count] : s.alarmsByName) {
        EXPECT_EQ(name.find("alarm "), std::string::npos) << name;
        named += count;
    }
    EXPECT_EQ(named, s.alarms);
    // Every type the fleet raises comes, each by its own name.
    for (const char* name : {"Emergency button start", "Overspeed (road) start" /* 11 by its kind */,
                             "Fatigue driving start", "IO_ 1 start" /* 19 by the vehicle's input name */,
                             "Storage fault start", "Overspeed (terminal) start", "Enter marker area start"})
        EXPECT_EQ(s.alarmsByName.count(name), 1u) << name;
    // The user's marks and lines are in the marker store, and an area alarm
    // names its mark.
    EXPECT_EQ(s.marks.points, 10);
    EXPECT_EQ(s.marks.lines, 2);
    EXPECT_EQ(s.marks.failure, 0);

    // What an operator reads: one live line per record, alarms with their names and details.
    const std::string text = Output();
    EXPECT_NE(text.find("live FV-01000   SIM00999"), std::string::npos);
    EXPECT_NE(text.find("poll FV-00001"), std::string::npos);
    EXPECT_NE(text.find("| status: "), std::string::npos);
    EXPECT_NE(text.find("ALARM FV-"), std::string::npos);
    const size_t overspeed = text.find("| Overspeed (road) start | ");
    ASSERT_NE(overspeed, std::string::npos);
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(text[overspeed + 27]))) << "the speed detail";
    EXPECT_EQ(text.find("| alarm "), std::string::npos);
    EXPECT_NE(text.find("| Enter marker area start | Marker:North depot\n"), std::string::npos);
    EXPECT_EQ(text.find(o.password), std::string::npos);
}

TEST_F(HostRoad, LoginFailuresEndWithTheirMessage) {
    struct Case {
        const char* name;
        std::string user, password;
        bool reachable;
        int code, message;
    } cases[] = {
        {"wrong password", "admin", "not-it", true, 2, 4},
        {"unknown user", "nobody", "Right-pass-5Tn", true, 2, 3},
        {"unreachable", "admin", "Right-pass-5Tn", false, 3, 1},
    };
    fleethost::Options o = Base(20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The unreachable case waits out three 5 s reply waits, at 20x. A
        // refusal must come within one reply wait, else the login is sent
        // again (and at last reported as no answer): that wait runs in real
        // time, so a stalled simulator thread on a loaded machine is not
        // taken for a silent server.
        platform::testclock::SetScale(c.reachable ? 1 : 20);
        fleetsim::PlatformServer server;
        ASSERT_TRUE(server.Start());
        fleetsim::FleetOptions fo = RightFleet(5);
        fo.user = "admin";
        fleetsim::SimFleet fleet(server, fo);
        fleet.Install();
        o.simulate = false;
        o.server = "127.0.0.1";
        o.port = server.Port();
        o.user = c.user;
        o.password = c.password;
        o.durationSeconds = 5;
        if (!c.reachable) server.Stop();
        const int threadsBefore = ThreadCount();
        fleethost::Summary s;
        EXPECT_EQ(fleethost::Run(o, m_out, &s), c.code);
        EXPECT_EQ(s.loginMessage, c.message);
        EXPECT_NE(s.error.find("cannot log in to 127.0.0.1:" + std::to_string(o.port)), std::string::npos) << s.error;
        EXPECT_EQ(s.error.find(c.password), std::string::npos);
        EXPECT_LE(ThreadCountSettled(threadsBefore), threadsBefore);
        if (c.reachable) EXPECT_EQ(fleet.Counters().loginsRefused, 1u);
    }
}

// What the server answered is what the host says: a result byte the client
// has no message for is a refusal, not a silent server, and after a redirect
// both the directory's port and the port the login was sent on to are named.
TEST_F(HostRoad, LoginAnswersAndRedirectsAreNamedAsTheyHappened) {
    fleethost::Options o = Base(1);
    o.simulate = false;
    o.server = "127.0.0.1";
    o.password = "Right-pass-5Tn";
    fleetsim::PlatformServer directory;
    ASSERT_TRUE(directory.Start());
    o.port = directory.Port();
    const std::string dir = "cannot log in to 127.0.0.1:" + std::to_string(o.port);

    fleetsim::LoginScript refusal;
    refusal.result = 3;
    directory.SetLogin(refusal);
    fleethost::Summary s;
    EXPECT_EQ(fleethost::Run(o, m_out, &s), 2);
    EXPECT_EQ(s.loginMessage, 1);
    EXPECT_EQ(s.error, dir + ": login refused: the server answered with result 3, a refusal this client has no text for");

    // Nothing answers at the redirect's port; its three reply waits run at 20x.
    platform::testclock::SetScale(20);
    fleetsim::LoginScript redirect;
    ASSERT_TRUE(fleettest::RedirectToSilentPort(&redirect));
    const uint16_t gonePort = redirect.redirectPort;
    directory.SetLogin(redirect);
    EXPECT_EQ(fleethost::Run(o, m_out, &s), 3);
    EXPECT_EQ(s.error, dir + " (directory port " + std::to_string(o.port) + ", sent on to 127.0.0.2:" +
                           std::to_string(gonePort) + "): no answer from the server (unreachable, or it did not reply)");
    directory.Stop();
}

TEST_F(HostRoad, ExternalServerWithTheRightCredentials) {
    fleethost::Options o = Base(50);
    fleetsim::PlatformServer server;
    ASSERT_TRUE(server.Start());
    fleetsim::SimFleet fleet(server, RightFleet(20));
    fleet.Install();
    fleet.Start();
    AimAtRightServer(o, server);
    o.durationSeconds = 30;
    fleethost::Summary s;
    const int rc = fleethost::Run(o, m_out, &s);
    fleet.Stop();
    // The lists come from the server alone.
    EXPECT_EQ(rc, 0) << s.error;
    EXPECT_EQ(s.loginMessage, 0);
    EXPECT_EQ(fleet.Counters().loginsAccepted, 1u);
    EXPECT_EQ(fleet.Counters().listDownloads, 3u) << "devices, users and marks";
    EXPECT_EQ(s.marks.points + s.marks.lines, int(fleet.Marks().size()));
    EXPECT_EQ(s.listSource, "downloaded");
    EXPECT_EQ(s.vehiclesInRegistry, 20);
    EXPECT_EQ(s.groupsInRegistry, 3);
    EXPECT_EQ(s.usersListed, 3);
    EXPECT_EQ(s.vehiclesReported, 20);
    EXPECT_EQ(s.vehiclesWithTexts, 20);
    EXPECT_EQ(s.vehiclesAddressed, 0) << "no geocoding service configured";
    EXPECT_EQ(s.unknownDevice, 0u);
    EXPECT_EQ(s.errors, 0);
}

TEST_F(HostRoad, FailedDeviceListEndsTheRunAndSaysWhy) {
    // A server that answers with its own code, one that closes the link
    // without a reply (the server client's own code 1, which is no answer),
    // and a relay in front of the simulator that cuts every connection after
    // 100,000 bytes of a 200-vehicle list.
    enum class Kind { Refused, Closed, Cut };
    struct Case {
        const char* name;
        Kind kind;
        const char* reason;
    } cases[] = {
        {"refused", Kind::Refused, "the server refused it with code 5"},
        {"closed", Kind::Closed, "no reply from the server (no connection, or no answer within the time-out)"},
        {"cut", Kind::Cut, "the download was cut after 100000 of "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fleethost::Options o = Base(50);
        fleetsim::PlatformServer server;
        ASSERT_TRUE(server.Start());
        fleetsim::SimFleet fleet(server, RightFleet(c.kind == Kind::Cut ? 200 : 3));
        fleet.Install();
        if (c.kind == Kind::Refused)
            server.SetTcpHandler(2, 76, [](const fleetsim::Received& r) -> std::optional<fleetsim::Bytes> {
                return fleetsim::MakeMessage(2, 77, r.head.sequence, 5, "", fleetsim::Bytes(12, 0));
            });
        else if (c.kind == Kind::Closed)
            server.SetTcpStreamHandler(2, 76, [](const fleetsim::Received&, int, const std::atomic<bool>*) {});
        AimAtRightServer(o, server);
        fleettest::CuttingRelay relay;
        if (c.kind == Kind::Cut) {
            ASSERT_TRUE(relay.Start(server.Port()));
            relay.SetLimit(100000);
            o.port = relay.Port();
        }
        const int threadsBefore = ThreadCount();
        fleethost::Summary s;
        EXPECT_EQ(fleethost::Run(o, m_out, &s), 1);
        EXPECT_EQ(s.loginMessage, 0);
        EXPECT_NE(s.error.find(std::string("cannot download the device list from 127.0.0.1:") +
                               std::to_string(o.port) + ": " + c.reason),
                  std::string::npos)
            << s.error;
        EXPECT_EQ(s.error.find("answered with code 1"), std::string::npos) << s.error;
        if (c.kind == Kind::Cut) {
            EXPECT_NE(s.error.find(" bytes (the connection ended)"), std::string::npos) << s.error;
            // The server information's download, then the device list's two tries.
            EXPECT_EQ(relay.TakeConnections(), 3);
        }
        EXPECT_LE(ThreadCountSettled(threadsBefore), threadsBefore);
    }
}

// A geocoding service that fails every position the same way (a redirect to
// another host, whose location differs for every position) is told once, on
// stderr, and counted as an error of the run; no vehicle gets an address.
TEST_F(HostRoad, AFailingGeocoderIsToldOnceAndCounted) {
    fleethost::Options o = Base(50);
    o.vehicles = 100;
    o.durationSeconds = 30;
    o.onSimulator = [](fleethost::BuiltInSimulator& sim) { sim.RedirectGeocoderAway(); };
    char errPath[] = "/tmp/fleethost-stderr-XXXXXX";
    const int errFd = mkstemp(errPath);
    ASSERT_GE(errFd, 0);
    std::fflush(stderr);
    const int saved = dup(2);
    dup2(errFd, 2);
    fleethost::Summary s;
    const int rc = fleethost::Run(o, m_out, &s);
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string err;
    {
        char buf[4096];
        lseek(errFd, 0, SEEK_SET);
        for (ssize_t n; (n = read(errFd, buf, sizeof(buf))) > 0;) err.append(buf, size_t(n));
        close(errFd);
        unlink(errPath);
    }
    EXPECT_EQ(rc, 0) << s.error;
    EXPECT_EQ(s.vehiclesReported, 100);
    EXPECT_EQ(s.vehiclesAddressed, 0);
    EXPECT_EQ(s.errors, 1) << "the program then exits with 1";
    const std::string told = "fleethost: geocoding: redirect to another service refused (to http://127.0.0.2:";
    const size_t at = err.find(told);
    ASSERT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.find(told, at + 1), std::string::npos) << "told once: " << err;
    const std::string line = err.substr(at, err.find('\n', at) - at);
    EXPECT_EQ(line.substr(line.size() - std::string("; positions show no address").size()),
              "; positions show no address")
        << line;
}

// Marks the server refuses: the run goes on, says why and counts an error,
// and the marker store holds no marks of an earlier login.
TEST_F(HostRoad, RefusedMapMarksAreReportedAndLeaveNoOldMarks) {
    fleethost::Options o = Base(50);
    fleetsim::PlatformServer server;
    ASSERT_TRUE(server.Start());
    fleetsim::SimFleet fleet(server, RightFleet(3));
    fleet.Install();
    server.SetTcpHandler(6, 21, [](const fleetsim::Received& r) -> std::optional<fleetsim::Bytes> {
        return fleetsim::MakeMessage(6, 22, r.head.sequence, 5, "", fleetsim::Bytes(12, 0));
    });
    _tagGPSMapMarker old{};
    old.MarkerID = 77;
    old.MarkerType = 10;
    CVMgrMyMapInfomation::GetInstance()->AddMapMarker(old);
    AimAtRightServer(o, server);
    o.durationSeconds = 2;
    fleet.Start();
    fleethost::Summary s;
    const int rc = fleethost::Run(o, m_out, &s);
    fleet.Stop();
    ASSERT_EQ(rc, 0) << s.error;
    EXPECT_EQ(s.marks.failure, 5);
    EXPECT_EQ(s.marks.points + s.marks.lines, 0);
    EXPECT_EQ(s.errors, 1);
    EXPECT_EQ(s.vehiclesReported, 3) << "the run went on";
    EXPECT_NE(Output().find("fleethost: the map marks could not be downloaded: the server refused it with code 5"),
              std::string::npos)
        << Output();
    int* ids = nullptr;
    int count = -1;
    CVMgrMyMapInfomation::GetInstance()->GetAllMyMapMarkerEx(&ids, count, 0);
    BASEKIT_Release(ids);
    EXPECT_EQ(count, 0);
}

// The server information decides how record texts are read: a server that
// says it is new sends its mark names in UTF-8, an old one in the ANSI code
// page, and each name reads right; a server that refuses the information
// leaves the old rule (not the record of the login before), which is said and
// counted as an error.
TEST_F(HostRoad, ServerInformationDecidesHowMarkNamesAreRead) {
    const std::string cafe = "Corner caf\xC3\xA9";  // mark 2 of the simulated fleet
    struct Case {
        const char* name;
        int serverVersion;
        bool refused;
        bool readAsOld;
        std::wstring markName;
    } cases[] = {
        {"old server", 0, false, true, L"Corner caf\u00e9"},
        {"new server", 1, false, false, L"Corner caf\u00e9"},
        {"refused", 1, true, true, platform::AnsiToWide(cafe)},
    };
    char digest[64] = {};
    HUBWIRE_Md5Encrypt("Right-pass-5Tn", digest, sizeof(digest));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fleethost::Options o = Base(50);
        fleetsim::PlatformServer server;
        ASSERT_TRUE(server.Start());
        fleetsim::FleetOptions fo;
        fo.vehicles = 3;
        fo.passwordDigest = digest;
        fo.serverVersion = c.serverVersion;
        fleetsim::SimFleet fleet(server, fo);
        fleet.Install();
        if (c.refused)
            server.SetTcpHandler(6, 17, [](const fleetsim::Received& r) -> std::optional<fleetsim::Bytes> {
                return fleetsim::MakeMessage(6, 18, r.head.sequence, 5, "", {});
            });
        o.simulate = false;
        o.port = server.Port();
        o.password = "Right-pass-5Tn";
        o.durationSeconds = 2;
        fleet.Start();
        fleethost::Summary s;
        const int rc = fleethost::Run(o, m_out, &s);
        fleet.Stop();
        ASSERT_EQ(rc, 0) << s.error;
        EXPECT_EQ(fleet.Counters().serverInfoDownloads, c.refused ? 0u : 1u);
        EXPECT_EQ(CMgrAppInfo::GetInstance()->IsVersionOld() != 0, c.readAsOld);
        EXPECT_EQ(CVMgrMyMapInfomation::GetInstance()->GetMarkerName(2), c.markName);
        EXPECT_EQ(s.marks.points + s.marks.lines, int(fleet.Marks().size()));
        EXPECT_EQ(s.errors, c.refused ? 1 : 0);
        const bool said = Output().find("fleethost: the server information could not be downloaded: the server "
                                        "refused it with code 5; texts are read as an old server's") !=
                          std::string::npos;
        EXPECT_EQ(said, c.refused) << Output();
    }
}

TEST_F(HostRoad, HostileServerKeepsTheHostRunning) {
    fleethost::Options o = Base(50);
    o.vehicles = 100;
    o.hostile = true;
    o.durationSeconds = 330;  // the silent spell starts at 95 s and lasts 135 s
    o.settleMs = 25000;
    fleethost::Summary s;
    ASSERT_EQ(fleethost::Run(o, m_out, &s), 0) << s.error;
    EXPECT_EQ(s.loginMessage, 0);
    EXPECT_GT(s.hostileActions, 5u);
    // The silent server is noticed, and the host logs in again once it answers.
    EXPECT_GE(s.disconnects, 1);
    EXPECT_GE(s.logins, 2);
    // Spoofed devices and records older than the newest are kept out of the model.
    EXPECT_GE(s.unknownDevice, 1u);
    EXPECT_GE(s.stale, 1u);
    // The links resume after every fault: nothing the simulator sent is lost.
    EXPECT_EQ(s.vehiclesReported, 100);
    EXPECT_GT(s.records, 0u);
    EXPECT_EQ(s.lostRecords + s.lostAlarms, 0u);
    EXPECT_EQ(s.gaps, 0);
    EXPECT_EQ(s.errors, 0);
    const std::string text = Output();
    EXPECT_NE(text.find("connection to the server lost"), std::string::npos);
    EXPECT_NE(text.find("logged in again"), std::string::npos);
    fleethost::PrintSummary(s, o, m_out);
    EXPECT_NE(Output().find("  lost:       0 records, 0 alarms; 0 gaps reported"), std::string::npos);
}

// A new user's first hostile run: a minute of 1,000 vehicles with every
// subscription fault (cut and oversized messages, dropped links) loses nothing.
TEST_F(HostRoad, HostileMinuteOfAThousandVehiclesLosesNothing) {
    fleethost::Options o = Base(20);
    o.vehicles = 1000;
    o.hostile = true;
    o.durationSeconds = 60;
    o.quiet = true;
    fleethost::Summary s;
    ASSERT_EQ(fleethost::Run(o, m_out, &s), 0) << s.error;
    EXPECT_GE(s.hostileActions, 5u);
    EXPECT_GT(s.simRecords, 1000u * 50);
    EXPECT_GT(s.simAlarms, 0u);
    EXPECT_EQ(s.alarms, s.simAlarms);
    EXPECT_EQ(s.lostRecords, 0u);
    EXPECT_EQ(s.lostAlarms, 0u);
    EXPECT_EQ(s.gaps, 0);
}

}  // namespace
