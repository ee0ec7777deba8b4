#include "host/HostApp.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "basekit/foundation/core/AppPath.h"
#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/model/Factory.h"
#include "basekit/model/GPSAddreeParseManager.h"
#include "basekit/foundation/text/Language.h"
#include "basekit/foundation/switches/MgrAppInfo.h"
#include "basekit/foundation/switches/SvrVer.h"
#include "basekit/foundation/storage/MgrConfig.h"
#include "basekit/model/VehicleBaseMgr.h"
#include "host/AlarmPlugins.h"
#include "host/BasekitCallbacks.h"
#include "host/BuiltInSimulator.h"
#include "host/FleetLists.h"
#include "host/LocalDatabases.h"
#include "host/Monitor.h"
#include "hubwire/client/HubwireApi.h"
#include "platform/core/Codec.h"
#include "platform/core/Tick.h"

namespace fleethost {

namespace {

// --- what arrives on the libraries' threads --------------------------------------

struct Inbox {
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<_GPSVehicleState> running;
    std::vector<_GPSVehicleState> polled;
    std::vector<_GPSVehicleAlarm> alarms;
    std::vector<int> loginMessages;
    std::vector<std::string> geocoding;  // the geocoder's failures, one per reason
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

// The handles the subscriptions open, closed at shut-down (the objects belong to hubwire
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

namespace {

// One run of the host: the start-up stages in the libraries' order, each a
// function of its own, and the shut-down that undoes them in reverse. A stage
// that fails records the exit code and the message (Fail) and returns false;
// Go then goes straight to the shut-down.
class HostRun {
public:
    HostRun(const Options& o, std::FILE* out, Summary& s) : m_o(o), m_out(out), m_s(s) {}

    int Go() {
        if (!StartSimulator()) return m_code;
        RegisterHostCallbacks();
        InitConfiguration();
        StartServerClient();
        if (LogIn() && LoadLists()) {
            StartPlugins();
            ReadRegistry();
            if (HasCommand()) {
                RunCommand();
            } else {
                OpenWindow();
                if (OpenSubscriptions()) {
                    StartFeed();
                    StartLiveVideo();
                    RunLive();
                    StopLiveVideo();
                    CountSimulator();
                }
            }
        }
        ShutDown();
        return m_code;
    }

private:
    bool Fail(int code, const std::string& text) {
        m_code = code;
        m_s.error = text;
        return false;
    }
    std::string Where() const { return m_address + ":" + std::to_string(m_port); }
    // A stop signal has come (Options::stopSignal).
    bool StopAsked() {
        if (!m_o.stopSignal || m_s.stopSignal) return m_s.stopSignal != 0;
        m_s.stopSignal = m_o.stopSignal->load();
        return m_s.stopSignal != 0;
    }

    // --- the built-in simulator ------------------------------------------------

    // The built-in simulator (BuiltInSimulator.h) serves the fleet with the
    // credentials of this run, the data and media servers a command needs and
    // the reverse-geocoding endpoint; the login goes to its directory server.
    bool StartSimulator() {
        m_address = m_o.server;
        m_port = m_o.port;
        if (!m_o.simulate) return true;
        SimulatorSetup setup;
        setup.vehicles = m_o.vehicles;
        setup.periodMs = m_o.periodMs;
        setup.alarmEverySteps = m_o.alarmEverySteps;
        setup.company = m_o.company;
        setup.user = m_o.user;
        setup.password = m_o.password;
        setup.hostile = m_o.hostile;
        setup.dataServer = m_o.records.kind != RecordCommand::None;
        setup.mediaPeer = m_o.media.kind != MediaCommand::None;
        m_sim = std::make_unique<BuiltInSimulator>();
        std::string why;
        if (!m_sim->Start(setup, &why)) return Fail(1, why);
        if (m_o.onSimulator) m_o.onSimulator(*m_sim);
        UseSimGeocoder();
        m_address = m_sim->Address();
        m_port = m_sim->Port();
        if (!m_o.quiet)
            std::fprintf(m_out, "fleethost: built-in simulator on %s:%d with %d vehicles\n", m_address.c_str(),
                         m_port, m_o.vehicles);
        return true;
    }
    // The simulator's reverse-geocoding endpoint gives the vehicles' addresses.
    void UseSimGeocoder() {
        const std::string url = m_sim->GeocoderUrl();
        if (url.empty()) return;
        GeocoderServiceConfig service;
        service.url = url;
        service.requestsPerSecond = 0;
        service.maxInFlight = 4;
        CGPSAddreeParseManager::GetInstance()->SetGeocoderService(service);
    }

    // --- host callbacks and configuration (before login) ---------------------------

    void RegisterHostCallbacks() {
        m_appFolder = GetModuleFolderPath();
        m_dataFolder = m_o.dataDir.empty() ? std::wstring() : platform::Utf8ToWide(m_o.dataDir);
        if (!m_dataFolder.empty() && m_dataFolder.back() != L'/') m_dataFolder += L'/';
        const std::wstring profile =
            (m_dataFolder.empty() ? CMgrConfig::GetInstance()->GetAppDataPath() + L"/" : m_dataFolder) +
            L"fleethost.ini";
        RegisterBasekitCallbacks(profile,
                                 {m_appFolder + L"plugins/termdesk/language/english", m_appFolder + L"lang/english"},
                                 m_o.view);
    }
    // The configuration store, the language file, and the before-login form:
    // configuration folder, the store's files, the language setting and the
    // local databases of the application-data folder.
    void InitConfiguration() {
        CConfigLumaraINI::GetInstance()->Init();
        CLanguage::GetInstance()->LoadLangFile(m_appFolder + L"lang/english");
        CheckLanguageFile(m_appFolder + L"lang/english");
        if (!m_dataFolder.empty()) CMgrConfig::GetInstance()->InitBeforeLogin(m_appFolder, m_dataFolder);
        CMgrConfig::GetInstance()->Init(0);
        PrintUserNotices();
    }

    // --- the server client and the login --------------------------------------------

    void StartServerClient() {
        HUBWIRE_Initialize(0);
        HUBWIRE_RegLoginMsg(&m_inbox, &OnLoginMessage);
    }

    // Starts the login and waits for its first message; anything but 0 ends the run.
    bool LogIn() {
        if (m_o.view) m_o.view->Connecting(m_address, m_port);
        if (HUBWIRE_LoginDirSvr(m_address.c_str(), m_port, m_o.company.c_str(), m_o.user.c_str(),
                                m_o.password.c_str(), 1) != 0)
            return Fail(1, "the server client could not start its login");
        const int first = FirstLoginMessage();
        m_s.loginMessage = first;
        if (first == 0) return true;
        if (first == -1 && StopAsked()) return Fail(1, "stopped before the login was answered");
        HUBWIRE_LOGINEND end{};
        HUBWIRE_GetLoginEnd(&end);
        const std::string where = "cannot log in to " + Where() + SentOnTo(end) + ": ";
        if (first == 1 && end.reason == HUBWIRE_LOGINEND_UNRESOLVED)
            return Fail(3, where + "cannot resolve " + std::string(end.server));
        if (first == 1 && end.reason == HUBWIRE_LOGINEND_ANSWERED)
            return Fail(2, where + "login refused: the server answered with result " + std::to_string(end.result) +
                               ", a refusal this client has no text for");
        if (first == -1 || first == 1)
            return Fail(3, where + (first == -1 ? std::string("no answer from the server") : LoginMessageText(1)));
        return Fail(2, where + LoginMessageText(first));
    }
    // After a redirect the failure happened at the server the directory sent
    // the client to: both are named.
    std::string SentOnTo(const HUBWIRE_LOGINEND& end) const {
        const std::string to = end.server;
        if (to.empty() || (to == m_address && end.port == m_port)) return "";
        return " (directory port " + std::to_string(end.dirPort) + ", sent on to " + to + ":" +
               std::to_string(end.port) + ")";
    }
    int FirstLoginMessage() {
        std::unique_lock<std::mutex> l(m_inbox.mutex);
        const uint32_t start = platform::GetTickCount();
        while (m_inbox.loginMessages.empty() &&
               platform::TickDiff(platform::GetTickCount(), start) < m_o.loginTimeoutMs && !StopAsked()) {
            m_inbox.wake.wait_for(l, std::chrono::milliseconds(20));
            if (m_o.view) {
                l.unlock();
                m_o.view->Wait();
                l.lock();
            }
        }
        return m_inbox.loginMessages.empty() ? -1 : m_inbox.loginMessages.front();
    }

    // --- the lists (after login) -----------------------------------------------------

    // Login information to basekit, the folders after login and the geocoder,
    // then the device and user lists into the registry and the user's marks.
    bool LoadLists() {
        if (DownloadServerInfo(m_o.downloadTimeoutMs, m_out) != 0) m_s.errors++;
        GiveLoginToBasekit();
        Lists lists;
        DownloadCut cut;
        const int devResult = RunDownload(false, lists, m_o.downloadTimeoutMs, &cut);
        if (devResult != 0) {
            m_s.errors++;
            return Fail(1, "cannot download the device list from " + Where() + ": " +
                               DownloadFailureText(devResult, cut));
        }
        m_s.listSource = "downloaded";
        const int userResult = RunDownload(true, lists, m_o.downloadTimeoutMs, &cut);
        if (userResult != 0) {
            m_s.errors++;
            std::fprintf(m_out, "fleethost: the user list could not be downloaded: %s\n",
                         DownloadFailureText(userResult, cut).c_str());
        }
        m_s.usersListed = int(lists.users.size());
        MergeLists(lists);
        // The user's map marks and lines into basekit's marker store.
        if ((m_s.marks = DownloadMarks(m_o.downloadTimeoutMs, m_out)).failure != 0) m_s.errors++;
        return true;
    }
    void GiveLoginToBasekit() {
        // The server's generation and work mode from the login reply: the model's
        // person and dispatch rules read them.
        CSvrVer::GetInstance()->SetSvrVer(HUBWIRE_GetSvrVersion());
        CSvrVer::GetInstance()->SetSvrMode(HUBWIRE_GetSvrWorkMode());
        CMgrAppInfo::GetInstance()->SetLoginInfo(platform::Utf8ToWide(m_address), uint16_t(m_port),
                                                 platform::Utf8ToWide(m_o.company), platform::Utf8ToWide(m_o.user),
                                                 L"", platform::Utf8ToWide(m_address));
        // The after-login form: the per-login folder and its local databases.
        CMgrConfig::GetInstance()->Init(1);
        // A local database that cannot be used is told, and the run goes on without it.
        m_s.errors += ReportLocalDatabases();
        // The geocoder (its service from the map INI file, or the built-in simulator's);
        // the first failure of each reason is told on this thread (Drain).
        CGPSAddreeParseManager::GetInstance()->SetServiceFailureHook([in = &m_inbox](const std::string& text) {
            std::lock_guard<std::mutex> l(in->mutex);
            in->geocoding.push_back(text);
        });
        CGPSAddreeParseManager::GetInstance()->Init();
    }

    // --- the alarm plug-ins, once the registry and the shields are loaded ------------

    void StartPlugins() {
        m_s.alarmPlugins = m_plugins.Load(m_appFolder);
        m_plugins.Start(L"english");
        NameAlarmsBy(&m_plugins);
        PrintUserNotices();
    }

    // --- the registry: what the lists gave ---------------------------------------------

    void ReadRegistry() {
        CVehicleBaseMgr* reg = CVehicleBaseMgr::GetInstance();
        m_s.vehiclesInRegistry = reg->GetVehicleNum();
        CDevGroup** groups = nullptr;
        int count = 0;
        reg->GetGroup(&groups, count);
        m_s.groupsInRegistry = count;
        BASEKIT_Release(groups);
        _tagGPSDeviceIDNO* ids = nullptr;
        count = 0;
        reg->GetAllGPSDeviceIDNO(&ids, count);
        for (int i = 0; ids && i < count; ++i) {
            const char* p = reinterpret_cast<const char*>(&ids[i]);
            m_devices.insert(m_devices.end(), p, p + 32);
        }
        BASEKIT_Release(ids);
        m_deviceCount = int(m_devices.size() / 32);
        if (!m_o.quiet)
            std::fprintf(m_out,
                         "fleethost: logged in to %s:%d; lists %s: %d vehicles in %d groups, %d devices, %d users\n",
                         m_address.c_str(), m_port, m_s.listSource.c_str(), m_s.vehiclesInRegistry,
                         m_s.groupsInRegistry, m_deviceCount, m_s.usersListed);
    }

    // --- a record or media command in place of the live run -------------------------

    bool HasCommand() const {
        return m_o.records.kind != RecordCommand::None || m_o.media.kind != MediaCommand::None;
    }
    void RunCommand() {
        const std::string& vehicle = m_o.records.kind != RecordCommand::None ? m_o.records.vehicle : m_o.media.vehicle;
        if (!InRegistry(vehicle)) {
            Fail(1, "no vehicle or device " + vehicle + " in the registry");
            return;
        }
        if (m_o.records.kind != RecordCommand::None) {
            RecordCommand command = m_o.records;
            command.stopSignal = m_o.stopSignal;
            const int rc = RunRecordCommand(command, m_out, m_sim.get());
            std::fflush(m_out);
            if (rc != 0) Fail(1, "the record command failed");
            return;
        }
        const int rc = RunMediaCommand(m_o.media, m_sim ? m_sim->MediaPeerPort() : 0, m_out);
        std::fflush(m_out);
        if (rc != 0) Fail(1, m_o.media.kind == MediaCommand::Talk ? "the talkback failed" : "the snapshot failed");
    }

    // A vehicle number, or a device number, the registry holds.
    static bool InRegistry(const std::string& vehicle) {
        CVehicleBaseMgr* reg = CVehicleBaseMgr::GetInstance();
        return reg->FindVehicleByIDNO(vehicle.c_str()).IsValid() || reg->FindDvsDeviceByIDNO(vehicle.c_str()).IsValid();
    }

    // --- the window, the subscriptions -------------------------------------------------

    // A window fills its device tree now, before the subscriptions open; its
    // live panes get a media server of the built-in simulator, its command
    // windows the command manager.
    void OpenWindow() {
        if (!m_o.view) return;
        HostReady ready;
        ready.address = m_address;
        ready.port = m_port;
        ready.user = m_o.user;
        ready.vehicles = m_s.vehiclesInRegistry;
        ready.devices = m_deviceCount;
        ready.appFolder = m_appFolder;
        ready.plugins = &m_plugins;
        if (m_sim) {
            ready.liveDirPort = m_sim->StartMedia(BuiltInSimulator::Stream::Panes, std::max(1.0, m_o.videoSeconds));
            if (ready.liveDirPort == 0) m_s.errors++;
        }
        HUBWIRE_MCStartWork();
        m_o.view->Ready(ready);
    }

    // The running-state subscription, the alarm subscription and the status
    // poll, each for every device of the registry.
    bool OpenSubscriptions() {
        Handles& h = m_handles;
        bool ok = HUBWIRE_VROpenVehiRun(&h.run) == 0 && HUBWIRE_VRSetRunningCB(h.run, &m_inbox, &OnRunning) == 0;
        for (int i = 0; ok && i < m_deviceCount; ++i) {
            char dev[33] = {};
            std::memcpy(dev, &m_devices[size_t(i) * 32], 32);
            ok = HUBWIRE_VRAddDevice(h.run, i + 1, dev) == 0;
        }
        ok = ok && HUBWIRE_VRStartVRChan(h.run) == 0;
        ok = ok && HUBWIRE_VAOpenVehiAlarm(&h.alarm) == 0 &&
             HUBWIRE_VASetAlarmDevice(h.alarm, m_devices.data(), m_deviceCount) == 0 &&
             HUBWIRE_VASetAlarmInfoCB(h.alarm, &m_inbox, &OnAlarm) == 0 && HUBWIRE_VAStartVAChan(h.alarm) == 0;
        ok = ok && HUBWIRE_VSOpenVehiStatus(&h.status) == 0 &&
             HUBWIRE_VSSetStatusDevice(h.status, m_devices.data(), m_deviceCount) == 0 &&
             HUBWIRE_VSSetStatusCB(h.status, &m_inbox, &OnStatus) == 0 && HUBWIRE_VSStartVSChan(h.status) == 0;
        if (ok) return true;
        m_s.errors++;
        if (m_o.view) HUBWIRE_MCStopWork();
        return Fail(1, "the server client refused to open the subscriptions or the status poll");
    }
    void StartFeed() {
        if (m_o.onLive) m_o.onLive();
        if (m_sim) m_sim->StartFeed();
    }

    // --- media: live video of one channel ----------------------------------------------

    // Through the media library's exports; the built-in simulator streams a
    // clip from a media server of its own.
    void StartLiveVideo() {
        if (m_o.liveChannel < 0) return;
        m_s.liveAsked = true;
        m_s.liveDevice = m_o.liveVehicle;
        uint16_t dirPort = 0;
        const bool known = !m_sim || m_sim->FindVehicle(m_o.liveVehicle, &m_s.liveDevice);
        if (!known) {
            m_s.errors++;
            if (!m_o.quiet) std::fprintf(m_out, "fleethost: the simulator has no vehicle %s\n", m_o.liveVehicle.c_str());
            return;
        }
        if (m_sim) {
            dirPort = m_sim->StartMedia(BuiltInSimulator::Stream::Live, std::max(1.0, m_o.durationSeconds));
            if (dirPort == 0) m_s.errors++;
        }
        m_liveView = std::make_unique<LiveView>();
        if (!m_liveView->Start(m_s.liveDevice, m_o.liveChannel, dirPort)) {
            m_s.errors++;
            if (!m_o.quiet)
                std::fprintf(m_out, "fleethost: live video of %s channel %d could not be opened\n",
                             m_s.liveDevice.c_str(), m_o.liveChannel);
        }
    }
    void StopLiveVideo() {
        if (m_liveView) {
            m_liveView->Stop();
            m_s.live = m_liveView->Result();
            m_liveView.reset();
        }
        if (m_sim) m_sim->StopMedia(BuiltInSimulator::Stream::Live);
    }

    // --- the run: live records, handled on this thread ---------------------------------

    void RunLive() {
        Monitor monitor(m_out, m_o.quiet, m_s, m_plugins, m_o.view);
        m_loginSeen = 1;
        m_s.logins = 1;
        auto drain = [&]() { return Drain(monitor); };
        if (m_o.view) {
            // The window's event loop, until the window is closed; the window has
            // closed its live panes and command windows when it returns.
            m_o.view->Loop(drain);
            HUBWIRE_MCStopWork();
            if (m_sim) m_sim->StopMedia(BuiltInSimulator::Stream::Panes);
        } else {
            RunFor(drain);
        }
        Settle(drain);
        drain();
        monitor.Finish();
        if (m_linkDown) {
            m_s.linkDown = true;
            m_s.linkDownSince = m_linkDownClock;
            m_s.linkDownSeconds = platform::TickDiff(platform::GetTickCount(), m_linkDownTick) / 1000.0;
            Fail(3, "the link to " + Where() + " was down at the end of the run, since " + m_linkDownClock);
        }
    }
    void RunFor(const std::function<bool()>& drain) {
        const uint32_t duration = uint32_t(std::max(0.0, m_o.durationSeconds) * 1000.0);
        const uint32_t begin = platform::GetTickCount();
        while (platform::TickDiff(platform::GetTickCount(), begin) < duration && !StopAsked()) {
            if (!drain()) platform::SleepMs(20);
            if (!m_o.quiet) std::fflush(m_out);
        }
    }
    // The built-in simulator's feed stops; records already on their way are
    // still taken in, until none has come for settleMs (an outside server goes
    // on sending: what arrived is taken once). A closed window takes in
    // nothing more.
    void Settle(const std::function<bool()>& drain) {
        if (!m_sim || m_o.view) return;
        m_sim->StopFeed();
        const uint32_t settleStart = platform::GetTickCount();
        uint32_t quietSince = settleStart;
        while (platform::TickDiff(platform::GetTickCount(), quietSince) < m_o.settleMs &&
               platform::TickDiff(platform::GetTickCount(), settleStart) < 10 * m_o.settleMs) {
            if (drain()) quietSince = platform::GetTickCount();
            else platform::SleepMs(20);
        }
    }
    // Takes in what the libraries delivered; true when any record came.
    // The batches taken keep their capacity for the next drain (and the inbox
    // gets it back on the swap), so a steady feed allocates nothing.
    bool Drain(Monitor& monitor) {
        std::vector<_GPSVehicleState>& running = m_batch.running;
        std::vector<_GPSVehicleState>& polled = m_batch.polled;
        std::vector<_GPSVehicleAlarm>& alarms = m_batch.alarms;
        running.clear();
        polled.clear();
        alarms.clear();
        std::vector<int> messages;
        std::vector<std::string> geocoding;
        {
            std::unique_lock<std::mutex> l(m_inbox.mutex);
            geocoding.swap(m_inbox.geocoding);
            running.swap(m_inbox.running);
            polled.swap(m_inbox.polled);
            alarms.swap(m_inbox.alarms);
            messages.assign(m_inbox.loginMessages.begin() + long(m_loginSeen), m_inbox.loginMessages.end());
            m_loginSeen = m_inbox.loginMessages.size();
            m_s.malformed = m_inbox.malformed;
        }
        for (int m : messages) SessionMessage(m);
        for (const auto& text : geocoding) GeocodingFailure(text);
        for (const auto& r : polled) monitor.Running(r, true);
        for (const auto& r : running) monitor.Running(r, false);
        for (const auto& a : alarms) monitor.Alarm(a);
        return !running.empty() || !polled.empty() || !alarms.empty();
    }
    // A geocoding service that fails: told once per reason (the geocoder keeps
    // the rule) on stderr and in the window, and counted as an error of the run.
    void GeocodingFailure(const std::string& text) {
        m_s.errors++;
        const std::string line = "geocoding: " + text + "; positions show no address";
        std::fflush(m_out);
        std::fprintf(stderr, "fleethost: %s\n", line.c_str());
        if (m_o.view) m_o.view->Notice(line);
    }
    void SessionMessage(int m) {
        if (IsSubscriptionGap(m)) {
            m_s.gaps++;
            if (!m_o.quiet) std::fprintf(m_out, "fleethost: %s (see the log)\n", LoginMessageText(m).c_str());
            return;
        }
        if (m == 0) m_s.logins++;
        else m_s.disconnects++;
        LinkState(m == 0);
        if (m_o.view) m_o.view->Session(m, LoginMessageText(m));
        if (!m_o.quiet)
            std::fprintf(m_out, "fleethost: %s%s\n", LoginMessageText(m).c_str(),
                         m == 0 ? " again" : IsLoginFailure(m) ? "" : "; logging in again");
    }
    // When the link went down (the first message of a lost session or failed
    // login since the last login), for the summary; a login brings it back.
    void LinkState(bool up) {
        if (up) {
            m_linkDown = false;
            return;
        }
        if (m_linkDown) return;
        m_linkDown = true;
        m_linkDownTick = platform::GetTickCount();
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char clock[16];
        std::strftime(clock, sizeof(clock), "%H:%M:%S", &local);
        m_linkDownClock = clock;
    }
    // What the built-in simulator sent, and what did not arrive.
    void CountSimulator() {
        if (!m_sim) return;
        const SimulatorCounters c = m_sim->Counters();
        m_s.simRecords = c.records;
        m_s.simAlarms = c.alarms;
        m_s.hostileActions = c.hostileActions;
        m_s.simCpuSeconds = c.feedCpuSeconds;
        // Spoofed and out-of-order records of hostile mode arrive too.
        const uint64_t pushed = c.records + c.hostileRecords;
        m_s.lostRecords = pushed > m_s.records ? pushed - m_s.records : 0;
        m_s.lostAlarms = c.alarms > m_s.alarms ? c.alarms - m_s.alarms : 0;
    }

    // --- shut-down, the start-up in reverse ----------------------------------------------

    // Every handle closed, the server client's UnInitialize (log-out, media
    // library and relaywire stop), then basekit, the plug-ins and the simulator.
    void ShutDown() {
        m_handles.CloseAll();
        StopListsServices();
        // The geocoder's last addresses are written by now: a database whose
        // writes failed is told and counted.
        m_s.errors += ReportLocalDatabaseWrites();
        PrintUserNotices();
        StopServerClient();
        if (m_sim) m_sim->StopFeed();
        CVehicleBaseMgr::GetInstance()->FreeDevInfo();
        UnregisterHostCallbacks();
        BASEKIT_UnInitialize();
        m_plugins.Stop();
        StopSimulator();
    }
    void StopListsServices() {
        CGPSAddreeParseManager::GetInstance()->Free();
        CGPSAddreeParseManager::GetInstance()->SetServiceFailureHook(nullptr);
        CGPSAddreeParseManager::GetInstance()->ClearGeocoderService();
    }
    void StopServerClient() {
        HUBWIRE_RegLoginMsg(nullptr, nullptr);
        HUBWIRE_UnInitialize();
    }
    void UnregisterHostCallbacks() {
        UnregisterBasekitCallbacks();
    }
    void StopSimulator() {
        if (m_sim) m_sim->Stop();
    }

    const Options& m_o;
    std::FILE* m_out;
    Summary& m_s;
    int m_code = 0;
    std::string m_address;
    int m_port = 0;
    std::wstring m_appFolder;
    std::wstring m_dataFolder;
    // The built-in simulator and its servers.
    std::unique_ptr<BuiltInSimulator> m_sim;
    // What the libraries deliver, and the handles opened for it.
    Inbox m_inbox;
    struct Batch {  // the last drain's records (Drain)
        std::vector<_GPSVehicleState> running, polled;
        std::vector<_GPSVehicleAlarm> alarms;
    } m_batch;
    Handles m_handles;
    size_t m_loginSeen = 1;
    bool m_linkDown = false;  // the link is down, since the tick and the clock below (LinkState)
    uint32_t m_linkDownTick = 0;
    std::string m_linkDownClock;
    AlarmPlugins m_plugins;
    std::vector<char> m_devices;  // the registry's device numbers, 32 bytes each
    int m_deviceCount = 0;
    // Live video of the one channel of --live.
    std::unique_ptr<LiveView> m_liveView;
};

}  // namespace

int Run(const Options& o, std::FILE* out, Summary* summaryOut) {
    Summary localSummary;
    Summary& s = summaryOut ? *summaryOut : localSummary;
    s = Summary{};
    return HostRun(o, out, s).Go();
}

}  // namespace fleethost
