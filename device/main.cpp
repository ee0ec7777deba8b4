// fleetdevice: a small device program over unitlink.  A simulated vehicle
// drives along a route; the program reports its position and status through
// the kit and raises an overspeed alarm whenever it drives too fast.
//
// Usage: fleetdevice <platform address> <port> [--id IDNO] [--seconds N]
//                    [--data DIR] [--log DIR] [--scale N] [--gps-interval S]
//                    [--ptt-cycle S]   (push-to-talk: take the floor every S seconds)
//                    [--listen ADDR:PORT] (the local service for clients on the same network)
//                    [--cache-optional] (run on when the offline cache cannot be opened)
//
// The data and log folders are made when they do not exist. A data folder
// whose cache files cannot be opened is an error (exit 1): every report and
// alarm made while the link is down would be lost. --cache-optional runs on
// without the cache after the message.
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "unitlink.h"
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
        printf("fleetdevice: %s%s\n", login ? "logged in" : "link lost", exists ? "" : " (device unknown to the platform)");
        fflush(stdout);
    }
    void GetSoftwareVersion(char *buf, int size) override { snprintf(buf, size_t(size), "fleetdevice 1.0"); }
    void SyncTime(struct tm &t) override {
        printf("fleetdevice: platform time %04d-%02d-%02d %02d:%02d:%02d\n", t.tm_year + 1900, t.tm_mon + 1,
               t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    }
};

}  // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr,
                "usage: %s <platform address> <port> [--id IDNO] [--seconds N] [--data DIR] [--log DIR] "
                "[--scale N] [--gps-interval S] [--ptt-cycle S] [--listen ADDR:PORT] [--cache-optional]\n",
                argv[0]);
        return 2;
    }
    std::string host = argv[1];
    int port = atoi(argv[2]);
    std::string id = "DEV0001", data, logDir, listen;
    int seconds = 0, scale = 1, gpsInterval = 10, pttCycle = 0;
    bool cacheOptional = false;
    for (int i = 3; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> const char * { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--id") id = next();
        else if (a == "--seconds") seconds = atoi(next());
        else if (a == "--data") data = next();
        else if (a == "--log") logDir = next();
        else if (a == "--scale") scale = atoi(next());
        else if (a == "--gps-interval") gpsInterval = atoi(next());
        else if (a == "--ptt-cycle") pttCycle = atoi(next());
        else if (a == "--listen") listen = next();
        else if (a == "--cache-optional") cacheOptional = true;
        else {
            fprintf(stderr, "fleetdevice: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    if (port <= 0 || port > 65535) {
        fprintf(stderr, "fleetdevice: bad port %s\n", argv[2]);
        return 2;
    }
    for (const std::string *folder : {&data, &logDir}) {
        if (folder->empty() || fleetdev::MakeFolders(*folder)) continue;
        fprintf(stderr, "fleetdevice: cannot make the folder %s: %s\n", folder->c_str(), strerror(errno));
        if (folder == &logDir || !cacheOptional) return 1;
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
    if (!recFolder.empty()) {
        auto names = fleetdev::WriteRecordings(recFolder, 3, 10);
        adapter.SetFolder(recFolder);
        KVONET_SetFileRoot(recFolder.c_str());
        printf("fleetdevice: %zu recordings in %s\n", names.size(), recFolder.c_str());
    }
    int listenPort = 0;
    if (!listen.empty()) {
        size_t colon = listen.rfind(':');
        listenPort = colon == std::string::npos ? 0 : atoi(listen.c_str() + colon + 1);
        if (listenPort > 0) KVONET_SetListenAddress(listen.substr(0, colon).c_str(), "");
    }
    int r = KVONET_StartWork(id.c_str(), host.c_str(), port, listenPort > 0, listenPort, true, false, 0);
    if (r != 0) {
        fprintf(stderr, "fleetdevice: the kit did not start (%d)\n", r);
        KVONET_InInitialize();
        return 1;
    }
    if (!data.empty() && KVONET_GetCacheState() != 0) {
        fprintf(stderr,
                "fleetdevice: the offline cache in %s cannot be opened; reports and alarms made while the link "
                "is down %s\n",
                data.c_str(), cacheOptional ? "are lost" : "would be lost (--cache-optional runs without it)");
        if (!cacheOptional) {
            KVONET_StopWork();
            KVONET_InInitialize();
            return 1;
        }
    }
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
    return 0;
}
