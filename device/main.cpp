// fleetdevice: a small device program over unitlink.  A simulated vehicle
// drives along a route; the program reports its position and status through
// the kit and raises an overspeed alarm whenever it drives too fast.
//
// The options are the table Options() (fleetdevice --help prints it).  The
// data and log folders are made when they do not exist; the data folder is
// held by one device process at a time.  A data folder whose cache files
// cannot be opened, or whose space cannot be reserved, is an error (exit 1):
// every report and alarm made while the link is down would be lost.
// --cache-optional runs on without the cache after the message.
#include <atomic>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/OptionTable.h"
#include "unitlink.h"
#include "data_lock.h"
#include "frame_source.h"
#include "ptt_talker.h"
#include "recordings.h"
#include "vehicle.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

// The adapter (media from the frame source): the kit reads the vehicle's records through the stored
// status (set by the main loop) and asks the device for a few answers.
class DeviceAdapter : public fleetdev::RecordingAdapter {
public:
    void DoLoginMsg(bool login, bool exists) override {
        // The kit also calls this when an attempt that never logged in fails;
        // that is told through KVONET_GetLinkError, not as a lost link.
        if (!login && !m_loggedIn) return;
        m_loggedIn = login;
        if (login) m_everLoggedIn = true;
        printf("fleetdevice: %s%s\n", login ? "logged in" : "link lost", exists ? "" : " (device unknown to the platform)");
        fflush(stdout);
    }
    void GetSoftwareVersion(char *buf, int size) override { snprintf(buf, size_t(size), "fleetdevice %s", FLEET_VERSION); }
    void SyncTime(struct tm &t) override {
        printf("fleetdevice: platform time %04d-%02d-%02d %02d:%02d:%02d\n", t.tm_year + 1900, t.tm_mon + 1,
               t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    }
    bool EverLoggedIn() const { return m_everLoggedIn; }
    // The kit neither connects nor reports until the program is ready: its
    // caches checked and its recordings written.
    bool IsInitStatus() override { return m_ready; }
    void SetReady() { m_ready = true; }

private:
    std::atomic<bool> m_loggedIn{false}, m_everLoggedIn{false}, m_ready{false};
};

// Exit codes besides 0 and platform::kExitUsage.
constexpr int kExitStart = 1;        // a start error: folder, cache, folder held by another process, kit
constexpr int kExitNeverLoggedIn = 3;  // the run ended without a login

struct Settings {
    std::string host, id = "DEV0001", data, logDir, listen;
    int port = 0, seconds = 0, scale = 1, gpsInterval = 10, pttCycle = 0, listenPort = 0;
    bool cacheOptional = false;
};

// "ADDR:PORT" of --listen.
std::string SetListen(Settings &s, const std::string &v) {
    const size_t colon = v.rfind(':');
    long p = 0;
    if (colon == std::string::npos || colon == 0 || !platform::ParseWholeNumber(v.substr(colon + 1), 1, 65535, &p))
        return "--listen must be ADDRESS:PORT with a port 1..65535";
    s.listen = v.substr(0, colon);
    s.listenPort = int(p);
    return "";
}

const std::vector<platform::OptionRule<Settings>> &Options() {
    static const Settings d;
    static const std::vector<platform::OptionRule<Settings>> options = {
        {"ADDRESS", nullptr, "the login server: an IPv4 address or a host name", "",
         [](Settings &s, const std::string &v) { return platform::OptionText("ADDRESS", v, &s.host); }},
        {"PORT", nullptr, "its port, 1..65535", "",
         [](Settings &s, const std::string &v) { return platform::OptionNumber("PORT", v, 1, 65535, &s.port); }},
        {"--id", "IDNO", "the device's id on the platform", d.id,
         [](Settings &s, const std::string &v) { return platform::OptionText("--id", v, &s.id); }},
        {"--seconds", "N", "end after N seconds of the device's clock (logging out first)",
         "0, run until SIGINT or SIGTERM",
         [](Settings &s, const std::string &v) {
             return platform::OptionNumber("--seconds", v, 0, 86400 * 365, &s.seconds);
         }},
        {"--data", "DIR",
         "the data folder, made when missing: the offline cache of reports and alarms (cache_status and "
         "cache_alarm, their whole size reserved at start), the recordings, and fleetdevice.lock, which holds "
         "the folder for this process; a second device process on the same folder is refused",
         "none: reports and alarms made while the link is down are lost, recordings in a temporary folder",
         [](Settings &s, const std::string &v) { return platform::OptionText("--data", v, &s.data); }},
        {"--log", "DIR", "the kit's log folder, made when missing", "none, no log file",
         [](Settings &s, const std::string &v) { return platform::OptionText("--log", v, &s.logDir); }},
        {"--scale", "N", "run the kit's clock N times faster than real time (tests and simulation)",
         std::to_string(d.scale),
         [](Settings &s, const std::string &v) { return platform::OptionNumber("--scale", v, 1, 10000, &s.scale); }},
        {"--gps-interval", "S", "a status report every S seconds of the device's clock (0: none)",
         std::to_string(d.gpsInterval),
         [](Settings &s, const std::string &v) {
             return platform::OptionNumber("--gps-interval", v, 0, 86400, &s.gpsInterval);
         }},
        {"--ptt-cycle", "S", "push-to-talk: take the floor every S seconds (0: no push-to-talk)",
         std::to_string(d.pttCycle),
         [](Settings &s, const std::string &v) {
             return platform::OptionNumber("--ptt-cycle", v, 0, 86400, &s.pttCycle);
         }},
        {"--listen", "ADDR:PORT",
         "run the local service for clients on the same network on ADDR:PORT (it has no access control: "
         "use an address only trusted clients reach)",
         "off", &SetListen},
        {"--cache-optional", nullptr,
         "run on when the data folder or its offline cache cannot be made, opened or reserved (reports and "
         "alarms made while the link is down are then kept only in a cache that opened)",
         "", [](Settings &s, const std::string &) { s.cacheOptional = true; return std::string(); }},
    };
    return options;
}

const platform::ProgramText kProgram = {
    "fleetdevice", FLEET_VERSION,
    "A simulated vehicle reaches the platform's login server through the device kit (unitlink): it logs in, "
    "reports its position and status, raises an overspeed alarm whenever it drives faster than 60 km/h, keeps "
    "what it makes while the link is down in the offline cache and sends it after the next login, and serves "
    "its recordings, live video and talkback to the platform.",
    "exit codes: 0 the run ended after a login, 1 a start error (a folder that cannot be made, an offline cache "
    "that cannot be opened or reserved, a data folder held by another device process, the kit not starting), 3 "
    "the run ended without ever logging in (the reason is told on stderr as it happens), 64 bad command line.",
};

}  // namespace

int main(int argc, char **argv) {
    Settings settings;
    if (const int r = platform::ParseOptions(argc, argv, Options(), settings, kProgram); r >= 0) return r;
    std::string &host = settings.host, &id = settings.id, &data = settings.data, &logDir = settings.logDir,
                &listen = settings.listen;
    const int port = settings.port, seconds = settings.seconds, scale = settings.scale,
              gpsInterval = settings.gpsInterval, pttCycle = settings.pttCycle, listenPort = settings.listenPort;
    const bool cacheOptional = settings.cacheOptional;
    for (const std::string *folder : {&data, &logDir}) {
        if (folder->empty() || fleetdev::MakeFolders(*folder)) continue;
        fprintf(stderr, "fleetdevice: cannot make the folder %s: %s\n", folder->c_str(), strerror(errno));
        if (folder == &logDir || !cacheOptional) return kExitStart;
        data.clear();
    }
    fleetdev::DataFolderLock folderLock;
    if (!data.empty()) {
        switch (folderLock.Take(data, id)) {
        case fleetdev::DataFolderLock::Result::Held:
            break;
        case fleetdev::DataFolderLock::Result::HeldByAnother:
            fprintf(stderr,
                    "fleetdevice: the data folder %s is held by another device process (%s); each device needs a "
                    "data folder of its own\n",
                    data.c_str(), folderLock.Holder().c_str());
            return kExitStart;
        case fleetdev::DataFolderLock::Result::Failed:
            fprintf(stderr, "fleetdevice: cannot hold the data folder %s (%s: %s)\n", data.c_str(),
                    folderLock.Path().c_str(), strerror(errno));
            if (!cacheOptional) return kExitStart;
            data.clear();
            break;
        }
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    if (scale > 1) KVONET_SetTimeScale(scale);
    KVONET_Initialize();
    KVONET_SetLogParam(false, !logDir.empty(), 0, logDir.c_str(), 2);
    KVONET_SetDeviceInfo(4, 0, id.c_str(), 1, 0, 0, "simulated vehicle");
    if (!data.empty()) KVONET_SetDataPath(data.c_str(), 2048, 2048);
    DeviceAdapter adapter;
    adapter.SetGpsInterval(gpsInterval);
    KVONET_SetNetAdapter(&adapter);
    // Recordings: a folder of the device's own (under the data folder, or a
    // temporary one), a few short ones written now.
    std::string recFolder, tempFolder;
    if (!data.empty()) {
        recFolder = data + "/recordings";
    } else {
        char tmpl[] = "/tmp/fleetdevice_rec_XXXXXX";
        if (mkdtemp(tmpl)) recFolder = tempFolder = tmpl;
    }
    // The recordings are written once the kit has reserved its caches, so
    // that on a small card the offline cache comes first.
    if (!recFolder.empty() && fleetdev::MakeFolders(recFolder)) {
        adapter.SetFolder(recFolder);
        KVONET_SetFileRoot(recFolder.c_str());
    }
    if (listenPort > 0) KVONET_SetListenAddress(listen.c_str(), "");
    int r = KVONET_StartWork(id.c_str(), host.c_str(), port, listenPort > 0, listenPort, true, false, 0);
    if (r != 0) {
        fprintf(stderr, "fleetdevice: the kit did not start (%d)\n", r);
        KVONET_InInitialize();
        return kExitStart;
    }
    char why[512] = {0};
    int cacheState = data.empty() ? 1 : KVONET_GetCacheState(why, sizeof(why));
    if (cacheState < 0) {
        fprintf(stderr,
                "fleetdevice: the offline cache in %s cannot be opened or its space reserved (%s); reports and "
                "alarms made while the link is down %s\n",
                data.c_str(), why,
                cacheOptional ? "are kept only in a cache that opened"
                              : "would be lost (--cache-optional runs without it)");
        if (!cacheOptional) {
            KVONET_StopWork();
            KVONET_InInitialize();
            return kExitStart;
        }
    }
    if (!recFolder.empty()) {
        auto names = fleetdev::WriteRecordings(recFolder, 3, 10);
        printf("fleetdevice: %zu recordings in %s\n", names.size(), recFolder.c_str());
    }
    adapter.SetReady();
    fleetdev::PttTalker talker;
    if (pttCycle > 0) {
        KVOPTT_SetPttAdapter(&talker);
        if (KVOPTT_StartWork() == 0) talker.Start(pttCycle, 3, scale);
    }

    fleetdev::Vehicle car(fleetdev::DefaultRoute());
    bool overspeed = false;
    const double stepSeconds = 0.2;
    uint64_t startTick = KVONET_GetTick();
    uint64_t lastTick = startTick;
    std::string linkError;
    while (!g_stop) {
        std::this_thread::sleep_for(std::chrono::microseconds(int64_t(stepSeconds * 1e6) / (scale > 0 ? scale : 1)));
        uint64_t now = KVONET_GetTick();
        car.Advance(double(now - lastTick) / 1000.0);
        lastTick = now;
        adapter.SetGpsInfo(car.Gps());
        adapter.SetVehiStatus(car.VehicleStatus());
        bool fast = car.SpeedKmh() > 60.0;
        if (fast != overspeed) {
            overspeed = fast;
            _tagKVOAlarmInfo a;
            memset(&a, 0, sizeof(a));
            a.AlarmType = fast ? 11 : 61;  // overspeed start / end
            a.AlarmInfo = int(car.SpeedKmh());
            a.Param1 = 60;
            a.Param2 = int(car.SpeedKmh() * 100);
            a.Param3 = 6000;
            char guid[17] = {0};
            KVONET_AddAlarmInfo(&a, guid);
            printf("fleetdevice: overspeed %s at %.1f km/h, alarm %s\n", fast ? "begins" : "ends", car.SpeedKmh(),
                   guid);
            fflush(stdout);
        }
        // A cache that stops taking records later (a write the file system
        // refused) is told once; what it holds is still sent.
        if (cacheState == 0 && KVONET_GetCacheState(why, sizeof(why)) == -2) {
            cacheState = -2;
            fprintf(stderr, "fleetdevice: the offline cache in %s stopped taking records: %s\n", data.c_str(), why);
        }
        // Until the first login, each new reason the server cannot be reached is told.
        if (!adapter.EverLoggedIn() && KVONET_GetLinkError(why, sizeof(why)) && linkError != why) {
            linkError = why;
            fprintf(stderr, "fleetdevice: %s\n", why);
        }
        if (seconds > 0 && now - startTick >= uint64_t(seconds) * 1000) break;
    }
    if (pttCycle > 0) {
        talker.Stop();
        KVOPTT_StopWork();
        printf("fleetdevice: push-to-talk %llu talks, %llu AAC frames sent, %llu frames (%llu samples) played\n",
               (unsigned long long)talker.TalksGranted(), (unsigned long long)talker.FramesSent(),
               (unsigned long long)talker.FramesPlayed(), (unsigned long long)talker.SamplesPlayed());
    }
    KVONET_StopWork();
    printf("fleetdevice: %llu video frames sent to the kit, %llu talkback bytes played\n",
           (unsigned long long)adapter.Source().VideoFramesPushed(), (unsigned long long)adapter.Source().PlayedSamples());
    printf("fleetdevice: %llu recording downloads\n", (unsigned long long)adapter.Downloads());
    KVONET_InInitialize();
    if (!tempFolder.empty()) {
        std::string cmd = "rm -rf '" + tempFolder + "'";
        (void)!system(cmd.c_str());
    }
    if (!adapter.EverLoggedIn()) {
        fprintf(stderr, "fleetdevice: never logged in to %s:%d%s%s\n", host.c_str(), port,
                linkError.empty() ? "" : ": ", linkError.c_str());
        return kExitNeverLoggedIn;
    }
    return 0;
}
