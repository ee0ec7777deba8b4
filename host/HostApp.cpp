#include "host/HostApp.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "basekit/foundation/core/AppPath.h"
#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "basekit/model/Factory.h"
#include "basekit/model/GPSAddreeParseManager.h"
#include "basekit/model/GPSStatusParse.h"
#include "basekit/model/StatusEnv.h"
#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/text/Language.h"
#include "basekit/foundation/switches/MgrAppInfo.h"
#include "basekit/foundation/switches/SvrVer.h"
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

// --- host callbacks ---------------------------------------------------------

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
// The language files a tip's text id is looked up in after the language table:
// the terminal plug-in's (its dialogs ask by the ids of its own file) and the
// host's. Set before the callbacks are registered, read-only after.
std::vector<std::wstring> g_tipLangFiles;

// A tip asked by text id shows the id's text, followed by the caller's text
// when it gives one. The id is looked up in the language table (which holds the
// file of the library that loaded its language last), then in the files above.
std::wstring TipTextOfId(int textId, const wchar_t* text) {
    std::wstring t = CLanguage::GetInstance()->GetString(textId);
    const std::wstring key = std::to_wstring(textId);
    for (size_t i = 0; t.empty() && i < g_tipLangFiles.size(); ++i)
        t = platform::ReadProfileString(L"STRING", key, L"", g_tipLangFiles[i]);
    if (t.empty()) t = L"message " + key;  // no file knows the id: never an empty box
    if (text && *text) t += std::wstring(L" ") + text;
    return t;
}
int ShowTipId(int textId, const wchar_t* text, unsigned int flags) {
    const std::wstring t = TipTextOfId(textId, text);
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

std::string_view Field(const char* text, size_t size) { return std::string_view(text, strnlen(text, size)); }

// --- the operator's view ------------------------------------------------------

// Records already sent that the built-in simulator keeps per subscription for a
// resume: far more than the socket buffers between it and the host hold.
constexpr size_t kSimSentHeld = 200000;

class Monitor {
public:
    Monitor(std::FILE* out, bool quiet, Summary& s, const AlarmPlugins& plugins, HostView* view)
        : m_out(out), m_quiet(quiet), m_s(s), m_plugins(plugins), m_view(view) {}

    void Running(const _GPSVehicleState& r, bool polled) {
        (polled ? m_s.statusRecords : m_s.records)++;
        const std::string_view devIdno = Field(r.DevIDNO, sizeof(r.DevIDNO));
        Device* known = FindDevice(devIdno);
        if (!known) {
            m_s.unknownDevice++;
            return;
        }
        CDevFunc& dev = known->dev;
        CVehicleFunc& vehicle = known->vehicle;
        const _GPSVehicleState* held = dev.GetVehiRunning();
        if (held && gpsrec::HasTime(held->Gps.Time) && TimeKey(r.Gps.Time) < TimeKey(held->Gps.Time)) {
            m_s.stale++;
            return;
        }
        vehicle.UpdateVehiRunning(&r, 1);
        Seen& seen = *known->seen;
        seen.reported = true;
        if (m_view) m_view->Running(known->vehicleId, polled);
        // The device's newest state, as the model keeps it, gives the texts.
        const _GPSVehicleState now = *dev.GetVehiRunning();
        CGPSStatusParse parse(now.Gps);
        std::wstring& status = m_status;
        std::wstring& alarm = m_alarm;
        std::wstring& extra = m_extra;
        status.clear();
        alarm.clear();
        extra.clear();
        parse.FormatStatus2String(dev.GetData(), status, alarm, extra, 0, 0);
        m_s.texts += 3;
        seen.withTexts = true;
        const char* idno = vehicle.GetVehiIDNO();
        const std::string_view plate = idno ? std::string_view(idno) : devIdno;
        if (!seen.addressed) Address(seen, plate, devIdno, now.Gps);
        if (m_quiet) return;
        std::string& line = m_line;
        line.assign(polled ? "poll " : "live ");
        AppendPadded(line, plate, 10);
        line += ' ';
        AppendPadded(line, devIdno, 9);
        line += ' ';
        platform::AppendWideAsUtf8(line, status::FormatSystemTime(now.Gps.Time));
        line += ' ';
        platform::AppendWideAsUtf8(line, parse.FormatGPSToStr());
        line += ' ';
        platform::AppendWideAsUtf8(line, parse.FormatGpsSpeedAndDirection());
        line += " | status: ";
        platform::AppendWideAsUtf8(line, status);
        line += " | alarm: ";
        platform::AppendWideAsUtf8(line, alarm.empty() ? L"-" : alarm);
        line += " | extra: ";
        platform::AppendWideAsUtf8(line, extra.empty() ? L"-" : extra);
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), m_out);
    }

    void Alarm(const _GPSVehicleAlarm& a) {
        m_s.alarms++;
        const std::string_view devIdno = Field(a.DevIDNO, sizeof(a.DevIDNO));
        Device* known = FindDevice(devIdno);
        if (!known) {
            m_s.unknownDevice++;
            return;
        }
        CVehicleFunc& vehicle = known->vehicle;
        std::wstring detail;
        const std::string name = platform::WideToUtf8(m_plugins.Name(a, known->devId, &detail));
        m_s.texts++;
        m_s.alarmsByName[name]++;
        known->seen->withTexts = true;
        const char* idno = vehicle.GetVehiIDNO();
        if (m_view) {
            AlarmRow row;
            row.vehicleId = known->vehicleId;
            row.plate = idno ? std::string(idno) : std::string(devIdno);
            row.devIdno = devIdno;
            row.time = platform::WideToUtf8(status::FormatSystemTime(a.AlarmTime));
            row.name = name;
            row.detail = platform::WideToUtf8(detail);
            m_view->Alarm(row);
        }
        if (m_quiet) return;
        std::string& line = m_line;
        line.assign("ALARM ");
        AppendPadded(line, idno ? std::string_view(idno) : std::string_view(), 10);
        line += ' ';
        AppendPadded(line, devIdno, 9);
        line += ' ';
        platform::AppendWideAsUtf8(line, status::FormatSystemTime(a.AlarmTime));
        line += " | ";
        line += name;
        line += " | ";
        if (detail.empty()) line += '-';
        else platform::AppendWideAsUtf8(line, detail);
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), m_out);
    }

    // The vehicle's address, printed once when it is first known. The first position
    // asked stays the one looked at, so a vehicle that keeps moving gets its address
    // as soon as that answer is in (a position already asked is not asked again).
    struct Seen {
        bool reported = false;   // a record of the vehicle was accepted
        bool withTexts = false;  // texts were produced for it
        bool asked = false;      // its address was asked for the position below
        bool addressed = false;  // its address was printed
        int longitude = 0, latitude = 0;
    };

    void Address(Seen& seen, std::string_view plate, std::string_view devIdno, const _tagGPSVehicleGps& gps) {
        if (!seen.asked) {
            seen.asked = true;
            seen.longitude = gps.Longitude;
            seen.latitude = gps.Latitude;
        }
        std::wstring address;
        if (!CGPSAddreeParseManager::GetInstance()->GetGPSAddressEx(seen.longitude, seen.latitude, address, 1, 0, 0))
            return;
        seen.addressed = true;
        m_s.vehiclesAddressed++;
        if (m_quiet) return;
        std::string& line = m_line;
        line.assign("ADDRESS ");
        AppendPadded(line, plate, 10);
        line += ' ';
        AppendPadded(line, devIdno, 9);
        line += " | ";
        platform::AppendWideAsUtf8(line, address);
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), m_out);
    }

    void Finish() {
        int reported = 0, withTexts = 0;
        for (const auto& [id, seen] : m_seen) {
            reported += seen.reported;
            withTexts += seen.withTexts;
        }
        m_s.vehiclesReported = reported;
        m_s.vehiclesWithTexts = withTexts;
    }

private:
    // A device of the registry with its owner, and what the run has seen of that
    // vehicle.
    struct Device {
        std::string number;
        CDevFunc dev;
        CVehicleFunc vehicle;
        int devId = 0;
        int vehicleId = 0;
        Seen* seen = nullptr;
    };
    // The devices found so far, by their number: open addressing over one array
    // of (hash, position) slots, the devices in one vector. A lookup reads a slot
    // and the device it names; a node-based map reads three or four scattered
    // nodes, each a cache miss once a fleet's records have passed in between.
    class DeviceTable {
    public:
        static size_t Hash(std::string_view number) { return std::hash<std::string_view>{}(number); }
        Device* Find(std::string_view number, size_t hash) {
            if (m_slots.empty()) return nullptr;
            const size_t mask = m_slots.size() - 1;
            for (size_t i = hash & mask;; i = (i + 1) & mask) {
                const Slot& s = m_slots[i];
                if (s.position == 0) return nullptr;
                if (s.hash == hash && m_devices[s.position - 1].number == number) return &m_devices[s.position - 1];
            }
        }
        // The number must not be in the table yet.
        Device* Add(Device device, size_t hash) {
            if ((m_devices.size() + 1) * 2 > m_slots.size()) Grow();
            m_devices.push_back(std::move(device));
            Place(hash, m_devices.size());
            return &m_devices.back();
        }

    private:
        struct Slot {
            size_t hash = 0;
            size_t position = 0;  // 1 + the device's place in m_devices; 0: empty
        };
        void Place(size_t hash, size_t position) {
            const size_t mask = m_slots.size() - 1;
            size_t i = hash & mask;
            while (m_slots[i].position != 0) i = (i + 1) & mask;
            m_slots[i] = {hash, position};
        }
        void Grow() {
            m_slots.assign(std::max<size_t>(64, m_slots.size() * 2), Slot{});
            for (size_t i = 0; i < m_devices.size(); ++i) Place(Hash(m_devices[i].number), i + 1);
        }
        std::vector<Slot> m_slots;
        std::vector<Device> m_devices;
    };

    // The registry's device of a record's number and its owner, asked of the
    // registry once per number: the host merges the lists before the live run
    // and empties the registry only after it, so neither changes while records
    // come. A number the registry does not hold is asked again each time and
    // never remembered (any peer can send any number), so the table holds at
    // most the registry's devices.
    Device* FindDevice(std::string_view devIdno) {
        const size_t hash = DeviceTable::Hash(devIdno);
        if (Device* known = m_devices.Find(devIdno, hash)) return known;
        Device d;
        d.number = std::string(devIdno);
        CVehicleBaseMgr* reg = CVehicleBaseMgr::GetInstance();
        d.dev = reg->FindDvsDeviceByIDNO(d.number.c_str());
        if (!d.dev.IsValid()) return nullptr;
        d.vehicle = reg->FindOwnerOfDevice(d.dev.GetData());
        if (!d.vehicle.IsValid()) return nullptr;
        d.devId = d.dev.GetDevInt(1);
        d.vehicleId = d.vehicle.GetID();
        d.seen = &m_seen[d.vehicleId];
        return m_devices.Add(std::move(d), hash);
    }

    static void AppendPadded(std::string& line, std::string_view text, size_t width) {
        line.append(text);
        if (text.size() < width) line.append(width - text.size(), ' ');
    }

    std::FILE* m_out;
    bool m_quiet;
    Summary& m_s;
    const AlarmPlugins& m_plugins;
    HostView* m_view;
    // What the run has seen of each vehicle, by the vehicle's id.
    std::unordered_map<int, Seen> m_seen;
    DeviceTable m_devices;
    std::string m_line;  // the line being printed, its room kept between records
    std::wstring m_status, m_alarm, m_extra;  // the texts of the record being printed, likewise
};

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

    // --- the built-in simulator ------------------------------------------------

    // A platform server on 127.0.0.1 with an ephemeral port, serving the
    // simulated fleet with the credentials of this run; with it the data and
    // media servers a command needs and the reverse-geocoding endpoint.
    bool StartSimulator() {
        m_address = m_o.server;
        m_port = m_o.port;
        if (!m_o.simulate) return true;
        m_server = std::make_unique<fleetsim::PlatformServer>("127.0.0.1");
        if (!m_server->Start(0)) return Fail(1, "cannot start the built-in simulator on 127.0.0.1");
        m_server->Log().SetEnabled(false);
        // A resume asks only for what was in flight when a link dropped; the
        // records not yet written stay held by the backlog's own bounds. Without
        // this a 100,000-vehicle fleet would keep its last million records.
        m_server->SetSubscriptionSentHeld(kSimSentHeld);
        StartSimFleet();
        if (m_o.records.kind != RecordCommand::None) {
            m_recordSim = std::make_unique<RecordSim>();
            if (!m_recordSim->Start(*m_server, *m_fleet)) return Fail(1, "cannot start the simulator's data server");
        }
        if (m_o.media.kind != MediaCommand::None) {
            m_mediaPeer = std::make_unique<sim::TalkSnapPeer>();
            if (!m_mediaPeer->Start()) return Fail(1, "cannot start the simulator's media server");
        }
        StartSimGeocoder();
        m_address = "127.0.0.1";
        m_port = m_server->Port();
        if (!m_o.quiet)
            std::fprintf(m_out, "fleethost: built-in simulator on 127.0.0.1:%d with %d vehicles\n", m_port,
                         m_o.vehicles);
        return true;
    }
    void StartSimFleet() {
        fleetsim::FleetOptions fo;
        fo.vehicles = m_o.vehicles;
        fo.periodMs = m_o.periodMs;
        fo.alarmEverySteps = m_o.alarmEverySteps;
        fo.company = m_o.company;
        fo.user = m_o.user;
        fo.hostile = m_o.hostile;
        char digest[64] = {};
        HUBWIRE_Md5Encrypt(m_o.password.c_str(), digest, sizeof(digest));
        fo.passwordDigest = digest;
        std::memset(digest, 0, sizeof(digest));
        m_fleet = std::make_unique<fleetsim::SimFleet>(*m_server, fo);
        m_fleet->Install();
    }
    // The simulator's reverse-geocoding endpoint gives the vehicles' addresses.
    void StartSimGeocoder() {
        m_geocoder = std::make_unique<fleetsim::GeocodeServer>();
        if (!m_geocoder->Start(0)) return;
        GeocoderServiceConfig service;
        service.url = m_geocoder->Url();
        service.requestsPerSecond = 0;
        service.maxInFlight = 4;
        CGPSAddreeParseManager::GetInstance()->SetGeocoderService(service);
    }

    // --- host callbacks and configuration (before login) ---------------------------

    void RegisterHostCallbacks() {
        m_appFolder = GetModuleFolderPath();
        m_dataFolder = m_o.dataDir.empty() ? std::wstring() : platform::Utf8ToWide(m_o.dataDir);
        if (!m_dataFolder.empty() && m_dataFolder.back() != L'/') m_dataFolder += L'/';
        g_profileFile = (m_dataFolder.empty() ? CMgrConfig::GetInstance()->GetAppDataPath() + L"/" : m_dataFolder) +
                        L"fleethost.ini";
        SetRegistryCB(&ReadProfile, &WriteProfile);
        g_tipLangFiles = {m_appFolder + L"plugins/termdesk/language/english", m_appFolder + L"lang/english"};
        g_tipView.store(m_o.view);
        SetShowMsgTipCB(&ShowTip, &ShowTipId);
        SetFormatAlarmString(&AlarmName);
    }
    // The configuration store, the language file, and the before-login form:
    // configuration folder, the store's files, the language setting and the
    // local databases of the application-data folder.
    void InitConfiguration() {
        CConfigLumaraINI::GetInstance()->Init();
        CLanguage::GetInstance()->LoadLangFile(m_appFolder + L"lang/english");
        if (!m_dataFolder.empty()) CMgrConfig::GetInstance()->InitBeforeLogin(m_appFolder, m_dataFolder);
        CMgrConfig::GetInstance()->Init(0);
    }

    // --- the server client and the login --------------------------------------------

    void StartServerClient() {
        HUBWIRE_Initialize(0);
        HUBWIRE_RegLoginMsg(&m_inbox, &OnLoginMessage);
    }

    // Starts the login and waits for its first message; anything but 0 ends the run.
    bool LogIn() {
        if (HUBWIRE_LoginDirSvr(m_address.c_str(), m_port, m_o.company.c_str(), m_o.user.c_str(),
                                m_o.password.c_str(), 1) != 0)
            return Fail(1, "the server client could not start its login");
        const int first = FirstLoginMessage();
        m_s.loginMessage = first;
        if (first == 0) return true;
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
               platform::TickDiff(platform::GetTickCount(), start) < m_o.loginTimeoutMs)
            m_inbox.wake.wait_for(l, std::chrono::milliseconds(20));
        return m_inbox.loginMessages.empty() ? -1 : m_inbox.loginMessages.front();
    }

    // --- the lists (after login) -----------------------------------------------------

    // Login information to basekit, the folders after login and the geocoder,
    // then the device and user lists into the registry and the user's marks.
    bool LoadLists() {
        if (DownloadServerInfo(m_o.downloadTimeoutMs, m_out) != 0) m_s.errors++;
        GiveLoginToBasekit();
        Lists lists;
        const int devResult = RunDownload(false, lists, m_o.downloadTimeoutMs);
        if (devResult != 0) {
            m_s.errors++;
            return Fail(1, "cannot download the device list from " + Where() + ": " + DownloadFailureText(devResult));
        }
        m_s.listSource = "downloaded";
        const int userResult = RunDownload(true, lists, m_o.downloadTimeoutMs);
        if (userResult != 0) {
            m_s.errors++;
            std::fprintf(m_out, "fleethost: the user list could not be downloaded: %s\n",
                         DownloadFailureText(userResult).c_str());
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
        // The geocoder (its service from the map INI file, or the built-in simulator's).
        CGPSAddreeParseManager::GetInstance()->Init();
    }

    // --- the alarm plug-ins, once the registry and the shields are loaded ------------

    void StartPlugins() {
        m_s.alarmPlugins = m_plugins.Load(m_appFolder);
        m_plugins.Start(L"english");
        g_alarmPlugins.store(&m_plugins);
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
        if (m_o.records.kind != RecordCommand::None) {
            const int rc = RunRecordCommand(m_o.records, m_out, m_recordSim.get());
            std::fflush(m_out);
            if (rc != 0) Fail(1, "the record command failed");
            return;
        }
        const int rc = RunMediaCommand(m_o.media, m_mediaPeer ? m_mediaPeer->DirPort() : 0, m_out);
        std::fflush(m_out);
        if (rc != 0) Fail(1, m_o.media.kind == MediaCommand::Talk ? "the talkback failed" : "the snapshot failed");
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
        if (m_fleet) {
            m_paneMedia = std::make_unique<sim::LiveMediaSim>();
            if (m_paneMedia->Start(std::max(1.0, m_o.videoSeconds))) {
                ready.liveDirPort = m_paneMedia->DirPort();
            } else {
                m_s.errors++;
                m_paneMedia.reset();
            }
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
        if (m_fleet) m_fleet->Start();
    }

    // --- media: live video of one channel ----------------------------------------------

    // Through the media library's exports; the built-in simulator streams a
    // clip from a media server of its own.
    void StartLiveVideo() {
        if (m_o.liveChannel < 0) return;
        m_s.liveAsked = true;
        m_s.liveDevice = m_o.liveVehicle;
        uint16_t dirPort = 0;
        bool known = !m_fleet;
        if (m_fleet) {
            for (const auto& v : m_fleet->Vehicles())
                if (v.plate == m_o.liveVehicle || v.devIdno == m_o.liveVehicle) {
                    m_s.liveDevice = v.devIdno;
                    known = true;
                }
        }
        if (!known) {
            m_s.errors++;
            if (!m_o.quiet) std::fprintf(m_out, "fleethost: the simulator has no vehicle %s\n", m_o.liveVehicle.c_str());
            return;
        }
        if (m_fleet) {
            m_liveMedia = std::make_unique<sim::LiveMediaSim>();
            if (m_liveMedia->Start(std::max(1.0, m_o.durationSeconds)))
                dirPort = m_liveMedia->DirPort();
            else
                m_s.errors++;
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
        if (m_liveMedia) m_liveMedia->Stop();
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
            if (m_paneMedia) m_paneMedia->Stop();
        } else {
            RunFor(drain);
        }
        Settle(drain);
        drain();
        monitor.Finish();
    }
    void RunFor(const std::function<bool()>& drain) {
        const uint32_t duration = uint32_t(std::max(0.0, m_o.durationSeconds) * 1000.0);
        const uint32_t begin = platform::GetTickCount();
        while (platform::TickDiff(platform::GetTickCount(), begin) < duration) {
            if (!drain()) platform::SleepMs(20);
            if (!m_o.quiet) std::fflush(m_out);
        }
    }
    // The built-in simulator's feed stops; records already on their way are
    // still taken in, until none has come for settleMs (an outside server goes
    // on sending: what arrived is taken once). A closed window takes in
    // nothing more.
    void Settle(const std::function<bool()>& drain) {
        if (!m_fleet || m_o.view) return;
        m_fleet->Stop();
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
        {
            std::unique_lock<std::mutex> l(m_inbox.mutex);
            running.swap(m_inbox.running);
            polled.swap(m_inbox.polled);
            alarms.swap(m_inbox.alarms);
            messages.assign(m_inbox.loginMessages.begin() + long(m_loginSeen), m_inbox.loginMessages.end());
            m_loginSeen = m_inbox.loginMessages.size();
            m_s.malformed = m_inbox.malformed;
        }
        for (int m : messages) SessionMessage(m);
        for (const auto& r : polled) monitor.Running(r, true);
        for (const auto& r : running) monitor.Running(r, false);
        for (const auto& a : alarms) monitor.Alarm(a);
        return !running.empty() || !polled.empty() || !alarms.empty();
    }
    void SessionMessage(int m) {
        if (IsSubscriptionGap(m)) {
            m_s.gaps++;
            if (!m_o.quiet) std::fprintf(m_out, "fleethost: %s (see the log)\n", LoginMessageText(m).c_str());
            return;
        }
        if (m == 0) m_s.logins++;
        else m_s.disconnects++;
        if (m_o.view) m_o.view->Session(m, LoginMessageText(m));
        if (!m_o.quiet)
            std::fprintf(m_out, "fleethost: %s%s\n", LoginMessageText(m).c_str(),
                         m == 0 ? " again" : IsLoginFailure(m) ? "" : "; logging in again");
    }
    // What the built-in simulator sent, and what did not arrive.
    void CountSimulator() {
        if (!m_fleet) return;
        fleetsim::FleetCounters c = m_fleet->Counters();
        m_s.simRecords = c.records;
        m_s.simAlarms = c.alarms;
        m_s.hostileActions = c.hostileActions;
        m_s.simCpuSeconds = m_fleet->FeedCpuSeconds();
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
        StopServerClient();
        if (m_fleet) m_fleet->Stop();
        CVehicleBaseMgr::GetInstance()->FreeDevInfo();
        UnregisterHostCallbacks();
        BASEKIT_UnInitialize();
        m_plugins.Stop();
        StopSimulator();
    }
    void StopListsServices() {
        CGPSAddreeParseManager::GetInstance()->Free();
        CGPSAddreeParseManager::GetInstance()->ClearGeocoderService();
    }
    void StopServerClient() {
        HUBWIRE_RegLoginMsg(nullptr, nullptr);
        HUBWIRE_UnInitialize();
    }
    void UnregisterHostCallbacks() {
        g_alarmPlugins.store(nullptr);
        SetFormatAlarmString(nullptr);
        SetShowMsgTipCB(nullptr, nullptr);
        g_tipView.store(nullptr);
        SetRegistryCB(nullptr, nullptr);
    }
    void StopSimulator() {
        m_fleet.reset();
        if (m_server) m_server->Stop();
        if (m_geocoder) m_geocoder->Stop();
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
    std::unique_ptr<fleetsim::PlatformServer> m_server;
    std::unique_ptr<fleetsim::SimFleet> m_fleet;
    std::unique_ptr<fleetsim::GeocodeServer> m_geocoder;
    std::unique_ptr<RecordSim> m_recordSim;
    std::unique_ptr<sim::TalkSnapPeer> m_mediaPeer;
    // What the libraries deliver, and the handles opened for it.
    Inbox m_inbox;
    struct Batch {  // the last drain's records (Drain)
        std::vector<_GPSVehicleState> running, polled;
        std::vector<_GPSVehicleAlarm> alarms;
    } m_batch;
    Handles m_handles;
    size_t m_loginSeen = 1;
    AlarmPlugins m_plugins;
    std::vector<char> m_devices;  // the registry's device numbers, 32 bytes each
    int m_deviceCount = 0;
    // Live video: the window's panes' media server, and the one channel of --live.
    std::unique_ptr<sim::LiveMediaSim> m_paneMedia;
    std::unique_ptr<sim::LiveMediaSim> m_liveMedia;
    std::unique_ptr<LiveView> m_liveView;
};

}  // namespace

int Run(const Options& o, std::FILE* out, Summary* summaryOut) {
    Summary localSummary;
    Summary& s = summaryOut ? *summaryOut : localSummary;
    s = Summary{};
    return HostRun(o, out, s).Go();
}


void PrintSummary(const Summary& s, const Options& o, std::FILE* out) {
    std::fprintf(out, "summary:\n");
    std::fprintf(out, "  login:      %s (message %d)", s.loginMessage == 0 ? "ok" : "failed", s.loginMessage);
    if (s.logins > 1 || s.disconnects) std::fprintf(out, ", %d logins, %d lost sessions or failed re-logins", s.logins, s.disconnects);
    std::fprintf(out, "\n  vehicles:   %d in the registry (%d groups), %d reported, %d with texts\n",
                 s.vehiclesInRegistry, s.groupsInRegistry, s.vehiclesReported, s.vehiclesWithTexts);
    std::fprintf(out, "  lists:      %s, %d users\n", s.listSource.c_str(), s.usersListed);
    std::fprintf(out, "  marks:      %d points, %d lines\n", s.marks.points, s.marks.lines);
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
