#include "host/HostApp.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

#include "basekit/foundation/core/AppPath.h"
#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "basekit/model/Factory.h"
#include "basekit/model/GPSAddreeParseManager.h"
#include "basekit/model/WebUrl.h"
#include "basekit/model/GPSStatusParse.h"
#include "basekit/model/StatusEnv.h"
#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/text/Language.h"
#include "basekit/foundation/switches/MgrAppInfo.h"
#include "basekit/foundation/storage/MgrConfig.h"
#include "basekit/model/VehicleBaseMgr.h"
#include "host/AlarmPlugins.h"
#include "host/FleetLists.h"
#include "host/LocalDatabases.h"
#include "hubwire/client/HubwireApi.h"
#include "platform/core/Codec.h"
#include "platform/core/Ini.h"
#include "platform/core/Text.h"
#include "platform/core/Tick.h"
#include "sim/fleet/SimFleet.h"
#include "sim/media/LiveMediaSim.h"
#include "sim/media/TalkSnapPeer.h"
#include "sim/geocode/GeocodeServer.h"
#include "sim/platform/PlatformServer.h"

namespace fleethost {

namespace {

// --- host callbacks (step 2) ---------------------------------------------------

// The host's own settings file, which basekit reads and writes through the
// profile callbacks. Set before the callbacks are registered, read-only after.
std::wstring g_profileFile;

std::wstring ReadProfile(const wchar_t* section, const wchar_t* key, const wchar_t* def) {
    return platform::ReadProfileString(section ? section : L"", key ? key : L"", def ? def : L"", g_profileFile);
}
int WriteProfile(const wchar_t* section, const wchar_t* key, const wchar_t* value) {
    return platform::WriteProfileString(section, key, value, g_profileFile.c_str()) ? 1 : 0;
}
// There is nobody to click a button: tips are written to stderr and answered OK.
// The window that asks the operator, while Run has one (set and cleared on the
// thread that runs Run).
std::atomic<HostView*> g_tipView{nullptr};

int ShowTip(const wchar_t* text, const wchar_t* caption, unsigned int flags) {
    if (HostView* view = g_tipView.load()) {
        const int answer = view->ShowTip(text ? text : L"", caption ? caption : L"", flags);
        if (answer >= 0) return answer;
    }
    std::fprintf(stderr, "fleethost: %s%s%s\n", caption ? platform::WideToUtf8(caption).c_str() : "",
                 caption ? ": " : "", text ? platform::WideToUtf8(text).c_str() : "");
    return 1;
}
int ShowTipId(int textId, const wchar_t* text, unsigned int flags) {
    std::wstring t = text ? text : CLanguage::GetInstance()->GetString(textId);
    return ShowTip(t.c_str(), nullptr, flags);
}
// basekit's status texts name an alarm through the plug-ins once they are
// started; before that, and for codes no plug-in claims, by its code.
std::atomic<const AlarmPlugins*> g_alarmPlugins{nullptr};
std::wstring AlarmName(int, int alarmCode, int info) {
    const AlarmPlugins* plugins = g_alarmPlugins.load();
    return plugins ? plugins->NameOfCode(alarmCode, info) : platform::Format(L"alarm %d", alarmCode);
}

// --- what arrives on the libraries' threads --------------------------------------

struct Inbox {
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<_GPSVehicleState> running;
    std::vector<_GPSVehicleState> polled;
    std::vector<_GPSVehicleAlarm> alarms;
    std::vector<int> loginMessages;
    uint64_t malformed = 0;
};

void OnLoginMessage(int message, void* user) {
    auto* in = static_cast<Inbox*>(user);
    std::lock_guard<std::mutex> l(in->mutex);
    in->loginMessages.push_back(message);
    in->wake.notify_all();
}
// Records are lent for the call: they are copied here and handled on the host's thread.
void OnRunning(const _GPSVehicleState* record, void* user) {
    if (!record) return;
    auto* in = static_cast<Inbox*>(user);
    std::lock_guard<std::mutex> l(in->mutex);
    in->running.push_back(*record);
}
void OnAlarm(const _GPSVehicleAlarm* record, int length, void* user) {
    auto* in = static_cast<Inbox*>(user);
    std::lock_guard<std::mutex> l(in->mutex);
    if (!record || length < int(sizeof(_GPSVehicleAlarm))) {
        in->malformed++;
        return;
    }
    in->alarms.push_back(*record);
}
void OnStatus(const _GPSVehicleState* records, const void*, int count, void* user) {
    auto* in = static_cast<Inbox*>(user);
    std::lock_guard<std::mutex> l(in->mutex);
    for (int i = 0; records && i < count; ++i) in->polled.push_back(records[i]);
}

uint64_t TimeKey(const _tagGPSTime& t) {
    return (((((uint64_t(t.Year) * 16 + t.Month) * 32 + t.Day) * 32 + t.Hour) * 64 + t.Minute) * 64) + t.Second;
}

std::string Field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

// --- the operator's view (step 6) ----------------------------------------------

class Monitor {
public:
    Monitor(std::FILE* out, bool quiet, Summary& s, const AlarmPlugins& plugins, HostView* view)
        : m_out(out), m_quiet(quiet), m_s(s), m_plugins(plugins), m_view(view) {}

    void Running(const _GPSVehicleState& r, bool polled) {
        (polled ? m_s.statusRecords : m_s.records)++;
        CVehicleBaseMgr* reg = CVehicleBaseMgr::GetInstance();
        const std::string devIdno = Field(r.DevIDNO, sizeof(r.DevIDNO));
        CDevFunc dev = reg->FindDvsDeviceByIDNO(devIdno.c_str());
        CVehicleFunc vehicle = reg->FindVehicleFromDev(devIdno.c_str());
        if (!dev.IsValid() || !vehicle.IsValid()) {
            m_s.unknownDevice++;
            return;
        }
        const _GPSVehicleState* held = dev.GetVehiRunning();
        if (held && gpsrec::HasTime(held->Gps.Time) && TimeKey(r.Gps.Time) < TimeKey(held->Gps.Time)) {
            m_s.stale++;
            return;
        }
        vehicle.UpdateVehiRunning(&r, 1);
        const int id = vehicle.GetID();
        m_reported.insert(id);
        if (m_view) m_view->Running(id, polled);
        // The device's newest state, as the model keeps it, gives the texts.
        _GPSVehicleState now = *dev.GetVehiRunning();
        std::wstring status, alarm, extra;
        CGPSStatusParse(now.Gps).FormatStatus2String(dev.GetData(), status, alarm, extra, 0, 0);
        m_s.texts += 3;
        m_withTexts.insert(id);
        const std::string plate = vehicle.GetVehiIDNO() ? vehicle.GetVehiIDNO() : devIdno.c_str();
        Address(id, plate, devIdno, now.Gps);
        if (m_quiet) return;
        CGPSStatusParse parse(now.Gps);
        std::fprintf(m_out, "%s %-10s %-9s %s %s %s | status: %s | alarm: %s | extra: %s\n", polled ? "poll" : "live",
                     plate.c_str(), devIdno.c_str(),
                     platform::WideToUtf8(status::FormatSystemTime(now.Gps.Time)).c_str(),
                     platform::WideToUtf8(parse.FormatGPSToStr()).c_str(),
                     platform::WideToUtf8(parse.FormatGpsSpeedAndDirection()).c_str(),
                     platform::WideToUtf8(status).c_str(), platform::WideToUtf8(alarm.empty() ? L"-" : alarm).c_str(),
                     platform::WideToUtf8(extra.empty() ? L"-" : extra).c_str());
    }

    void Alarm(const _GPSVehicleAlarm& a) {
        m_s.alarms++;
        CVehicleBaseMgr* reg = CVehicleBaseMgr::GetInstance();
        const std::string devIdno = Field(a.DevIDNO, sizeof(a.DevIDNO));
        CVehicleFunc vehicle = reg->FindVehicleFromDev(devIdno.c_str());
        if (!vehicle.IsValid()) {
            m_s.unknownDevice++;
            return;
        }
        std::wstring detail;
        const int devId = reg->FindDvsDeviceByIDNO(devIdno.c_str()).GetDevInt(1);
        const std::string name = platform::WideToUtf8(m_plugins.Name(a, devId, &detail));
        m_s.texts++;
        m_s.alarmsByName[name]++;
        m_withTexts.insert(vehicle.GetID());
        if (m_view) {
            AlarmRow row;
            row.vehicleId = vehicle.GetID();
            row.plate = vehicle.GetVehiIDNO() ? vehicle.GetVehiIDNO() : devIdno;
            row.devIdno = devIdno;
            row.time = platform::WideToUtf8(status::FormatSystemTime(a.AlarmTime));
            row.name = name;
            row.detail = platform::WideToUtf8(detail);
            m_view->Alarm(row);
        }
        if (m_quiet) return;
        std::fprintf(m_out, "ALARM %-10s %-9s %s | %s | %s\n", vehicle.GetVehiIDNO() ? vehicle.GetVehiIDNO() : "",
                     devIdno.c_str(), platform::WideToUtf8(status::FormatSystemTime(a.AlarmTime)).c_str(),
                     name.c_str(), detail.empty() ? "-" : platform::WideToUtf8(detail).c_str());
    }

    // The vehicle's address, printed once when it is first known. The first position
    // asked stays the one looked at, so a vehicle that keeps moving gets its address
    // as soon as that answer is in (a position already asked is not asked again).
    void Address(int id, const std::string& plate, const std::string& devIdno, const _tagGPSVehicleGps& gps) {
        if (m_addressed.count(id)) return;
        auto asked = m_asked.find(id);
        if (asked == m_asked.end()) asked = m_asked.emplace(id, std::make_pair(gps.Longitude, gps.Latitude)).first;
        std::wstring address;
        if (!CGPSAddreeParseManager::GetInstance()->GetGPSAddressEx(asked->second.first, asked->second.second, address,
                                                                    1, 0, 0))
            return;
        m_addressed.insert(id);
        m_s.vehiclesAddressed = int(m_addressed.size());
        if (m_quiet) return;
        std::fprintf(m_out, "ADDRESS %-10s %-9s | %s\n", plate.c_str(), devIdno.c_str(),
                     platform::WideToUtf8(address).c_str());
    }

    void Finish() {
        m_s.vehiclesReported = int(m_reported.size());
        m_s.vehiclesWithTexts = int(m_withTexts.size());
    }

private:
    std::FILE* m_out;
    bool m_quiet;
    Summary& m_s;
    const AlarmPlugins& m_plugins;
    HostView* m_view;
    std::set<int> m_reported;
    std::set<int> m_withTexts;
    std::set<int> m_addressed;
    std::map<int, std::pair<int, int>> m_asked;
};

// The handles opened in step 5, closed in step 8 (the objects belong to hubwire
// and are freed only by its Close functions).
struct Handles {
    CIVRVehiRun* run = nullptr;
    CIVAVehiAlarm* alarm = nullptr;
    CIVSVehiStatus* status = nullptr;
    void CloseAll() {
        if (run) {
            HUBWIRE_VRStopVRChan(run);
            HUBWIRE_VRCloseVehiRun(run);
            run = nullptr;
        }
        if (alarm) {
            HUBWIRE_VAStopVAChan(alarm);
            HUBWIRE_VACloseVehiAlarm(alarm);
            alarm = nullptr;
        }
        if (status) {
            HUBWIRE_VSStopVSChan(status);
            HUBWIRE_VSCloseVehiStatus(status);
            status = nullptr;
        }
    }
};

bool IsSubscriptionGap(int message) {
    return message == HUBWIRE_LOGINMSG_RUNNING_GAP || message == HUBWIRE_LOGINMSG_ALARM_GAP;
}
bool IsLoginFailure(int message) { return message != 0 && message != 2 && !IsSubscriptionGap(message); }

}  // namespace

std::string LoginMessageText(int message) {
    switch (message) {
    case 0: return "logged in";
    case 1: return "no answer from the server (unreachable, or it did not reply)";
    case 2: return "connection to the server lost";
    case 3: return "login refused: unknown user";
    case 4: return "login refused: wrong password";
    case 6: return "login refused: the account may not log in";
    case 7: return "the server ended the session";
    case 8: return "the user logged in elsewhere";
    case 9: return "login refused: the account has expired";
    case 10: return "login refused: too many users";
    case 11: return "the account was deleted";
    case 12: return "the account was changed";
    case 13: return "login refused: the server is not licensed";
    case 14: return "login refused: the client version is not supported";
    case 15: return "the session was closed by the server";
    case 16: return "login refused: the account is locked";
    case HUBWIRE_LOGINMSG_RUNNING_GAP: return "running states were missed while the subscription link was down";
    case HUBWIRE_LOGINMSG_ALARM_GAP: return "alarms were missed while the subscription link was down";
    default: return "login failed (message " + std::to_string(message) + ")";
    }
}

int Run(const Options& o, std::FILE* out, Summary* summaryOut) {
    Summary localSummary;
    Summary& s = summaryOut ? *summaryOut : localSummary;
    s = Summary{};
    auto fail = [&](int code, const std::string& text) {
        s.error = text;
        return code;
    };

    // The built-in simulator: a platform server on 127.0.0.1 with an ephemeral
    // port, serving the simulated fleet with the credentials of this run.
    std::unique_ptr<fleetsim::PlatformServer> server;
    std::unique_ptr<fleetsim::SimFleet> fleet;
    std::unique_ptr<fleetsim::GeocodeServer> geocoder;
    std::unique_ptr<RecordSim> recordSim;
    std::unique_ptr<sim::TalkSnapPeer> mediaPeer;
    std::string address = o.server;
    int port = o.port;
    if (o.simulate) {
        server = std::make_unique<fleetsim::PlatformServer>("127.0.0.1");
        if (!server->Start(0)) return fail(1, "cannot start the built-in simulator on 127.0.0.1");
        server->Log().SetEnabled(false);
        fleetsim::FleetOptions fo;
        fo.vehicles = o.vehicles;
        fo.periodMs = o.periodMs;
        fo.alarmEverySteps = o.alarmEverySteps;
        fo.company = o.company;
        fo.user = o.user;
        fo.hostile = o.hostile;
        char digest[64] = {};
        HUBWIRE_Md5Encrypt(o.password.c_str(), digest, sizeof(digest));
        fo.passwordDigest = digest;
        std::memset(digest, 0, sizeof(digest));
        fleet = std::make_unique<fleetsim::SimFleet>(*server, fo);
        fleet->Install();
        if (o.records.kind != RecordCommand::None) {
            recordSim = std::make_unique<RecordSim>();
            if (!recordSim->Start(*server, *fleet)) return fail(1, "cannot start the simulator's data server");
        }
        if (o.media.kind != MediaCommand::None) {
            mediaPeer = std::make_unique<sim::TalkSnapPeer>();
            if (!mediaPeer->Start()) return fail(1, "cannot start the simulator's media server");
        }
        // The simulator's reverse-geocoding endpoint gives the vehicles' addresses.
        geocoder = std::make_unique<fleetsim::GeocodeServer>();
        if (geocoder->Start(0)) {
            GeocoderServiceConfig service;
            service.url = geocoder->Url();
            service.requestsPerSecond = 0;
            service.maxInFlight = 4;
            CGPSAddreeParseManager::GetInstance()->SetGeocoderService(service);
        }
        address = "127.0.0.1";
        port = server->Port();
        if (!o.quiet) std::fprintf(out, "fleethost: built-in simulator on 127.0.0.1:%d with %d vehicles\n", port, o.vehicles);
    }

    // Step 2: host callbacks, configuration store, folders before login.
    std::wstring appFolder = GetModuleFolderPath();
    std::wstring dataFolder = o.dataDir.empty() ? std::wstring() : platform::Utf8ToWide(o.dataDir);
    if (!dataFolder.empty() && dataFolder.back() != L'/') dataFolder += L'/';
    g_profileFile = (dataFolder.empty() ? CMgrConfig::GetInstance()->GetAppDataPath() + L"/" : dataFolder) +
                    L"fleethost.ini";
    SetRegistryCB(&ReadProfile, &WriteProfile);
    g_tipView.store(o.view);
    SetShowMsgTipCB(&ShowTip, &ShowTipId);
    SetFormatAlarmString(&AlarmName);
    CConfigLumaraINI::GetInstance()->Init();
    CLanguage::GetInstance()->LoadLangFile(appFolder + L"lang/english");
    // The before-login form: configuration folder, the store's files, the language
    // setting and the local databases of the application-data folder.
    if (!dataFolder.empty()) CMgrConfig::GetInstance()->InitBeforeLogin(appFolder, dataFolder);
    CMgrConfig::GetInstance()->Init(0);

    // Step 3 and 4: the server client, then the login.
    Inbox inbox;
    Handles handles;
    HUBWIRE_Initialize(0);
    // The registry asks the server client whether the login is a dispatch login;
    // basekit does not link hubwire, so the host hands the function over.
    const model::RegistrySource registrySource = model::GetRegistrySource();
    {
        model::RegistrySource withDispatch = registrySource;
        withDispatch.isDispatch = &HUBWIRE_IsDispatch;
        model::SetRegistrySource(withDispatch);
    }
    HUBWIRE_RegLoginMsg(&inbox, &OnLoginMessage);
    AlarmPlugins alarmPlugins;
    auto shutdown = [&]() {
        // Step 8: close every handle, the server client's UnInitialize (log-out,
        // media library and relaywire stop), then basekit.
        handles.CloseAll();
        CGPSAddreeParseManager::GetInstance()->Free();
        CGPSAddreeParseManager::GetInstance()->ClearGeocoderService();
        CWebUrl::SetSessionSource(nullptr);
        HUBWIRE_RegLoginMsg(nullptr, nullptr);
        HUBWIRE_UnInitialize();
        if (fleet) fleet->Stop();
        CVehicleBaseMgr::GetInstance()->FreeDevInfo();
        model::SetRegistrySource(registrySource);
        g_alarmPlugins.store(nullptr);
        SetFormatAlarmString(nullptr);
        SetShowMsgTipCB(nullptr, nullptr);
        g_tipView.store(nullptr);
        SetRegistryCB(nullptr, nullptr);
        BASEKIT_UnInitialize();
        alarmPlugins.Stop();
        fleet.reset();
        if (server) server->Stop();
        if (geocoder) geocoder->Stop();
    };
    if (HUBWIRE_LoginDirSvr(address.c_str(), port, o.company.c_str(), o.user.c_str(), o.password.c_str(), 1) != 0) {
        shutdown();
        return fail(1, "the server client could not start its login");
    }
    int first = -1;
    {
        std::unique_lock<std::mutex> l(inbox.mutex);
        const uint32_t start = platform::GetTickCount();
        while (inbox.loginMessages.empty() &&
               platform::TickDiff(platform::GetTickCount(), start) < o.loginTimeoutMs)
            inbox.wake.wait_for(l, std::chrono::milliseconds(20));
        if (!inbox.loginMessages.empty()) first = inbox.loginMessages.front();
    }
    s.loginMessage = first;
    if (first != 0) {
        shutdown();
        if (first == -1 || first == 1)
            return fail(3, "cannot log in to " + address + ":" + std::to_string(port) + ": " +
                               (first == -1 ? std::string("no answer from the server") : LoginMessageText(1)));
        return fail(2, "cannot log in to " + address + ":" + std::to_string(port) + ": " + LoginMessageText(first));
    }

    // Step 5: login information to basekit, folders after login, lists into the
    // registry, subscriptions and status poll.
    CMgrAppInfo::GetInstance()->SetLoginInfo(platform::Utf8ToWide(address), uint16_t(port),
                                             platform::Utf8ToWide(o.company), platform::Utf8ToWide(o.user), L"",
                                             platform::Utf8ToWide(address));
    // The after-login form: the per-login folder and its local databases.
    CMgrConfig::GetInstance()->Init(1);
    s.errors += ReportLocalDatabases();
    // The geocoder (its service from the map INI file, or the built-in simulator's)
    // and the session of web links.
    CGPSAddreeParseManager::GetInstance()->Init();
    CWebUrl::SetSessionSource(&HUBWIRE_GetSession);
    Lists lists;
    const int devResult = RunDownload(false, lists, o.downloadTimeoutMs);
    if (devResult != 0) {
        s.errors++;
        shutdown();
        return fail(1, "cannot download the device list from " + address + ":" + std::to_string(port) + ": " +
                           DownloadFailureText(devResult));
    }
    s.listSource = "downloaded";
    const int userResult = RunDownload(true, lists, o.downloadTimeoutMs);
    if (userResult != 0) {
        s.errors++;
        std::fprintf(out, "fleethost: the user list could not be downloaded: %s\n",
                     DownloadFailureText(userResult).c_str());
    }
    s.usersListed = int(lists.users.size());
    MergeLists(lists);
    // Step 7: the alarm plug-ins, once the registry and the shields are loaded.
    s.alarmPlugins = alarmPlugins.Load(appFolder);
    alarmPlugins.Start(L"english");
    g_alarmPlugins.store(&alarmPlugins);
    CVehicleBaseMgr* reg = CVehicleBaseMgr::GetInstance();
    s.vehiclesInRegistry = reg->GetVehicleNum();
    {
        CDevGroup** groups = nullptr;
        int count = 0;
        reg->GetGroup(&groups, count);
        s.groupsInRegistry = count;
        BASEKIT_Release(groups);
    }
    std::vector<char> devices;
    {
        _tagGPSDeviceIDNO* ids = nullptr;
        int count = 0;
        reg->GetAllGPSDeviceIDNO(&ids, count);
        for (int i = 0; ids && i < count; ++i) {
            const char* p = reinterpret_cast<const char*>(&ids[i]);
            devices.insert(devices.end(), p, p + 32);
        }
        BASEKIT_Release(ids);
    }
    const int deviceCount = int(devices.size() / 32);
    if (!o.quiet)
        std::fprintf(out, "fleethost: logged in to %s:%d; lists %s: %d vehicles in %d groups, %d devices, %d users\n",
                     address.c_str(), port, s.listSource.c_str(), s.vehiclesInRegistry, s.groupsInRegistry,
                     deviceCount, s.usersListed);
    if (o.records.kind != RecordCommand::None) {
        const int rc = RunRecordCommand(o.records, out, recordSim.get());
        std::fflush(out);
        shutdown();
        return rc == 0 ? 0 : fail(1, "the record command failed");
    }
    if (o.media.kind != MediaCommand::None) {
        const int rc = RunMediaCommand(o.media, mediaPeer ? mediaPeer->DirPort() : 0, out);
        std::fflush(out);
        shutdown();
        return rc == 0 ? 0 : fail(1, o.media.kind == MediaCommand::Talk ? "the talkback failed" : "the snapshot failed");
    }
    // A window fills its device tree now, before the subscriptions open; its
    // live panes get a media server of the built-in simulator, its command
    // windows the command manager.
    std::unique_ptr<sim::LiveMediaSim> paneMedia;
    if (o.view) {
        HostReady ready;
        ready.address = address;
        ready.port = port;
        ready.user = o.user;
        ready.vehicles = s.vehiclesInRegistry;
        ready.devices = deviceCount;
        ready.appFolder = appFolder;
        ready.plugins = &alarmPlugins;
        if (fleet) {
            paneMedia = std::make_unique<sim::LiveMediaSim>();
            if (paneMedia->Start(std::max(1.0, o.videoSeconds))) {
                ready.liveDirPort = paneMedia->DirPort();
            } else {
                s.errors++;
                paneMedia.reset();
            }
        }
        HUBWIRE_MCStartWork();
        o.view->Ready(ready);
    }
    bool ok = HUBWIRE_VROpenVehiRun(&handles.run) == 0 && HUBWIRE_VRSetRunningCB(handles.run, &inbox, &OnRunning) == 0;
    for (int i = 0; ok && i < deviceCount; ++i) {
        char dev[33] = {};
        std::memcpy(dev, &devices[size_t(i) * 32], 32);
        ok = HUBWIRE_VRAddDevice(handles.run, i + 1, dev) == 0;
    }
    ok = ok && HUBWIRE_VRStartVRChan(handles.run) == 0;
    ok = ok && HUBWIRE_VAOpenVehiAlarm(&handles.alarm) == 0 &&
         HUBWIRE_VASetAlarmDevice(handles.alarm, devices.data(), deviceCount) == 0 &&
         HUBWIRE_VASetAlarmInfoCB(handles.alarm, &inbox, &OnAlarm) == 0 && HUBWIRE_VAStartVAChan(handles.alarm) == 0;
    ok = ok && HUBWIRE_VSOpenVehiStatus(&handles.status) == 0 &&
         HUBWIRE_VSSetStatusDevice(handles.status, devices.data(), deviceCount) == 0 &&
         HUBWIRE_VSSetStatusCB(handles.status, &inbox, &OnStatus) == 0 && HUBWIRE_VSStartVSChan(handles.status) == 0;
    if (!ok) {
        s.errors++;
        if (o.view) HUBWIRE_MCStopWork();
        shutdown();
        return fail(1, "the server client refused to open the subscriptions or the status poll");
    }
    if (o.onLive) o.onLive();
    if (fleet) fleet->Start();

    // Live video of one channel, through the media library's exports. The
    // built-in simulator streams a clip from a media server of its own.
    std::unique_ptr<sim::LiveMediaSim> liveMedia;
    std::unique_ptr<LiveView> liveView;
    if (o.liveChannel >= 0) {
        s.liveAsked = true;
        s.liveDevice = o.liveVehicle;
        uint16_t dirPort = 0;
        bool known = !fleet;
        if (fleet) {
            for (const auto& v : fleet->Vehicles())
                if (v.plate == o.liveVehicle || v.devIdno == o.liveVehicle) {
                    s.liveDevice = v.devIdno;
                    known = true;
                }
        }
        if (!known) {
            s.errors++;
            if (!o.quiet) std::fprintf(out, "fleethost: the simulator has no vehicle %s\n", o.liveVehicle.c_str());
        } else if (fleet) {
            liveMedia = std::make_unique<sim::LiveMediaSim>();
            if (liveMedia->Start(std::max(1.0, o.durationSeconds)))
                dirPort = liveMedia->DirPort();
            else
                s.errors++;
        }
        if (known) liveView = std::make_unique<LiveView>();
        if (liveView && !liveView->Start(s.liveDevice, o.liveChannel, dirPort)) {
            s.errors++;
            if (!o.quiet) std::fprintf(out, "fleethost: live video of %s channel %d could not be opened\n",
                                       s.liveDevice.c_str(), o.liveChannel);
        }
    }

    // Step 6: live records, handled on this thread.
    Monitor monitor(out, o.quiet, s, alarmPlugins, o.view);
    size_t loginSeen = 1;
    s.logins = 1;
    auto drain = [&]() {
        std::vector<_GPSVehicleState> running, polled;
        std::vector<_GPSVehicleAlarm> alarms;
        std::vector<int> messages;
        {
            std::unique_lock<std::mutex> l(inbox.mutex);
            running.swap(inbox.running);
            polled.swap(inbox.polled);
            alarms.swap(inbox.alarms);
            messages.assign(inbox.loginMessages.begin() + long(loginSeen), inbox.loginMessages.end());
            loginSeen = inbox.loginMessages.size();
            s.malformed = inbox.malformed;
        }
        for (int m : messages) {
            if (IsSubscriptionGap(m)) {
                s.gaps++;
                if (!o.quiet) std::fprintf(out, "fleethost: %s (see the log)\n", LoginMessageText(m).c_str());
                continue;
            }
            if (m == 0) s.logins++;
            else s.disconnects++;
            if (o.view) o.view->Session(m, LoginMessageText(m));
            if (!o.quiet)
                std::fprintf(out, "fleethost: %s%s\n", LoginMessageText(m).c_str(),
                             m == 0 ? " again" : IsLoginFailure(m) ? "" : "; logging in again");
        }
        for (const auto& r : polled) monitor.Running(r, true);
        for (const auto& r : running) monitor.Running(r, false);
        for (const auto& a : alarms) monitor.Alarm(a);
        return !running.empty() || !polled.empty() || !alarms.empty();
    };
    if (o.view) {
        // The window's event loop, until the window is closed; the window has
        // closed its live panes and command windows when it returns.
        o.view->Loop(drain);
        HUBWIRE_MCStopWork();
        if (paneMedia) paneMedia->Stop();
    } else {
        const uint32_t duration = uint32_t(std::max(0.0, o.durationSeconds) * 1000.0);
        const uint32_t begin = platform::GetTickCount();
        while (platform::TickDiff(platform::GetTickCount(), begin) < duration) {
            if (!drain()) platform::SleepMs(20);
            if (!o.quiet) std::fflush(out);
        }
    }
    // The built-in simulator's feed stops; records already on their way are
    // still taken in, until none has come for settleMs (an outside server goes
    // on sending: what arrived is taken once). A closed window takes in
    // nothing more.
    if (fleet && !o.view) {
        fleet->Stop();
        const uint32_t settleStart = platform::GetTickCount();
        uint32_t quietSince = settleStart;
        while (platform::TickDiff(platform::GetTickCount(), quietSince) < o.settleMs &&
               platform::TickDiff(platform::GetTickCount(), settleStart) < 10 * o.settleMs) {
            if (drain()) quietSince = platform::GetTickCount();
            else platform::SleepMs(20);
        }
    }
    drain();
    monitor.Finish();
    if (liveView) {
        liveView->Stop();
        s.live = liveView->Result();
        liveView.reset();
    }
    if (liveMedia) liveMedia->Stop();
    if (fleet) {
        fleetsim::FleetCounters c = fleet->Counters();
        s.simRecords = c.records;
        s.simAlarms = c.alarms;
        s.hostileActions = c.hostileActions;
        s.simCpuSeconds = fleet->FeedCpuSeconds();
        // Spoofed and out-of-order records of hostile mode arrive too.
        const uint64_t pushed = c.records + c.hostileRecords;
        s.lostRecords = pushed > s.records ? pushed - s.records : 0;
        s.lostAlarms = c.alarms > s.alarms ? c.alarms - s.alarms : 0;
    }
    shutdown();
    return 0;
}

void PrintSummary(const Summary& s, const Options& o, std::FILE* out) {
    std::fprintf(out, "summary:\n");
    std::fprintf(out, "  login:      %s (message %d)", s.loginMessage == 0 ? "ok" : "failed", s.loginMessage);
    if (s.logins > 1 || s.disconnects) std::fprintf(out, ", %d logins, %d lost sessions or failed re-logins", s.logins, s.disconnects);
    std::fprintf(out, "\n  vehicles:   %d in the registry (%d groups), %d reported, %d with texts\n",
                 s.vehiclesInRegistry, s.groupsInRegistry, s.vehiclesReported, s.vehiclesWithTexts);
    std::fprintf(out, "  lists:      %s, %d users\n", s.listSource.c_str(), s.usersListed);
    std::fprintf(out, "  records:    %llu live, %llu from the status poll\n", (unsigned long long)s.records,
                 (unsigned long long)s.statusRecords);
    std::fprintf(out, "  alarms:     %llu, named by %d alarm plug-ins\n", (unsigned long long)s.alarms, s.alarmPlugins);
    for (const auto& [name, count] : s.alarmsByName)
        std::fprintf(out, "    %6llu  %s\n", (unsigned long long)count, name.c_str());
    std::fprintf(out, "  texts:      %llu produced\n", (unsigned long long)s.texts);
    if (s.unknownDevice || s.stale || s.malformed)
        std::fprintf(out, "  refused:    %llu of unknown devices, %llu out of order, %llu malformed\n",
                     (unsigned long long)s.unknownDevice, (unsigned long long)s.stale,
                     (unsigned long long)s.malformed);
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
                     s.liveDevice.c_str(), o.liveChannel, l.message, (unsigned long long)l.frames,
                     (unsigned long long)l.keyFrames, (unsigned long long)l.decoded, (unsigned long long)l.decodeErrors);
        if (l.width > 0)
            std::fprintf(out, ", first picture %dx%d\n", l.width, l.height);
        else
            std::fprintf(out, ", no picture\n");
    }
    std::fprintf(out, "  errors:     %d\n", s.errors);
}

}  // namespace fleethost
