#include "sim/fleet/SimFleet.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstddef>
#include <cstring>
#include <ctime>

#include <openssl/evp.h>

#include "basekit/model/MapMarkerRecords.h"
#include "platform/core/Codec.h"
#include "platform/core/Tick.h"
#include "sim/platform/DataServer.h"
#include "sim/platform/FleetFeed.h"

namespace fleetsim {

namespace {
constexpr double kPi = 3.14159265358979323846;
// Depots of the groups lie on a grid around this point (millionths of a degree).
constexpr int kCentreLng = 113900000;
constexpr int kCentreLat = 22500000;
// Alarm codes the fleet raises, in turn (emergency, overspeed, fatigue, IO 1,
// storage fault, JT/T 808 overspeed, entering a mark's area).
const std::vector<int> kAlarmTypes = {2, 11, 8, 19, 10, 200, 27};
constexpr int kAreaAlarm = 27;
constexpr uint32_t kAreaAlarmMark = 11;

// The user's map marks: points, circles (one in the southern hemisphere),
// rectangles and polygons near the depots, then the lines (one name is not
// plain ASCII, so that its encoding shows). All are drawn on a
// map in the terminals' own coordinate system (map type 1), so the pickers
// list their points unconverted.
constexpr uint16_t kMarkMapType = 1;
std::vector<FleetMark> MakeMarks() {
    return {
        {1, 1, "Fuel station", "113.905000", "22.505000"},
        {2, 1, "Corner caf\xC3\xA9", "113.952000", "22.521000"},
        {3, 1, "Workshop", "114.010000", "22.498000"},
        {kAreaAlarmMark, 10, "North depot", "113.900000", "22.520000"},
        {12, 10, "South yard", "113.950000", "22.480000"},
        {13, 10, "Harbour gate", "151.209300", "-33.868800"},
        {21, 2, "Loading zone", "113.880000,113.920000", "22.520000,22.480000"},
        {22, 2, "Car park", "113.940000,113.960000", "22.510000,22.490000"},
        {31, 3, "City centre", "113.890000,113.910000,113.915000,113.885000", "22.490000,22.488000,22.512000,22.510000"},
        {32, 3, "Industrial park", "113.960000,113.990000,114.000000,113.980000,113.955000",
         "22.470000,22.468000,22.490000,22.505000,22.495000"},
        {41, 4, "Ring road", "113.880000,113.900000,113.920000,113.940000,113.960000,113.980000",
         "22.500000,22.520000,22.525000,22.520000,22.505000,22.490000"},
        {42, 4, "Airport run", "113.900000,113.850000,113.820000", "22.500000,22.560000,22.630000"},
    };
}

void Text(char* field, size_t size, const std::string& text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(size - 1, text.size()));
}

_tagGPSTime AddSeconds(const _tagGPSTime& base, uint64_t seconds) {
    // Whole days are kept inside the month the fleet started in (28 days at most),
    // enough for any run of the feed.
    uint64_t total = uint64_t(base.Hour) * 3600 + base.Minute * 60 + base.Second + seconds;
    uint64_t days = total / 86400;
    total %= 86400;
    _tagGPSTime t = base;
    t.Day = uint32_t(1 + (base.Day - 1 + days) % 28);
    t.Hour = uint32_t(total / 3600);
    t.Minute = uint32_t(total / 60 % 60);
    t.Second = uint32_t(total % 60);
    return t;
}
}  // namespace

std::string PasswordDigest(const std::string& password) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(password.data(), password.size(), digest, &size, EVP_md5(), nullptr) != 1) return {};
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
    }
    return hex;
}

SimFleet::SimFleet(PlatformServer& server, const FleetOptions& options) : m_server(server), m_options(options) {
    if (m_options.vehicles < 0) m_options.vehicles = 0;
    if (m_options.groupSize < 1) m_options.groupSize = 1;
    if (m_options.periodMs == 0) m_options.periodMs = 1;
    m_groups.push_back({CompanyId(), 0, m_options.company});
    const int groupCount = (m_options.vehicles + m_options.groupSize - 1) / m_options.groupSize;
    for (int g = 0; g < groupCount; ++g) {
        char name[32];
        std::snprintf(name, sizeof(name), "Depot %d", g + 1);
        m_groups.push_back({100 + g, CompanyId(), name + m_options.nameMark});
    }
    m_vehicles.reserve(size_t(m_options.vehicles));
    for (int i = 0; i < m_options.vehicles; ++i) {
        char plate[32];
        std::snprintf(plate, sizeof(plate), "FV-%05d", i + 1);
        m_vehicles.push_back({1000 + i, plate + m_options.nameMark, 100 + i / m_options.groupSize, 5000 + i,
                              FleetFeed::DeviceNumber(i) + m_options.nameMark});
    }
    m_users = {m_options.user, "dispatcher", "viewer"};
    m_marks = MakeMarks();
    for (FleetMark& m : m_marks) m.name += m_options.nameMark;
    m_latest.resize(m_vehicles.size());
    for (size_t i = 0; i < m_vehicles.size(); ++i) {
        std::memset(&m_latest[i], 0, sizeof(m_latest[i]));
        Text(m_latest[i].DevIDNO, sizeof(m_latest[i].DevIDNO), m_vehicles[i].devIdno);
    }
    m_startTime = gpsrec::MakeTime(2026, 1, 1, 8, 0, 0);
}

SimFleet::~SimFleet() {
    Stop();
    if (m_installed) {
        m_server.SetUdpHandler(1, 1, nullptr);
        m_server.SetTcpHandler(2, 13, nullptr);
        m_server.SetTcpHandler(2, 76, nullptr);
        m_server.SetTcpHandler(6, 52, nullptr);
        m_server.SetTcpHandler(6, 21, nullptr);
        m_server.SetTcpHandler(6, 17, nullptr);
    }
}

void SimFleet::Install() {
    m_server.SetUdpHandler(1, 1, [this](const Received& r) { return OnLogin(r); });
    m_server.SetTcpHandler(2, 13, [this](const Received& r) { return OnStatusPoll(r); });
    m_server.SetTcpHandler(2, 76, [this](const Received& r) { return OnDeviceList(r); });
    m_server.SetTcpHandler(6, 52, [this](const Received& r) { return OnUserList(r); });
    m_server.SetTcpHandler(6, 21, [this](const Received& r) { return OnMapTable(r); });
    m_server.SetTcpHandler(6, 17, [this](const Received& r) { return OnServerInfo(r); });
    m_installed = true;
}

bool SimFleet::Start() {
    if (m_thread.joinable()) return false;
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void SimFleet::Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    SetSilent(false);
}

FleetCounters SimFleet::Counters() const {
    std::lock_guard<std::mutex> l(m_mutex);
    return m_counters;
}

namespace {
uint64_t ThreadCpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return uint64_t(t.tv_sec) * 1000000000ull + uint64_t(t.tv_nsec);
}
}  // namespace

void SimFleet::Run() {
    const uint64_t cpuStart = ThreadCpuNs();
    struct CpuNote {
        SimFleet* self;
        uint64_t start;
        ~CpuNote() { self->m_feedCpuNs += ThreadCpuNs() - start; }
    } note{this, cpuStart};
    uint32_t next = platform::GetTickCount();
    while (!m_stop) {
        Step();
        next += m_options.periodMs;
        // Waits in short slices of ticks so that Stop() is seen quickly at any scale.
        for (;;) {
            if (m_stop) return;
            int32_t left = int32_t(next - platform::GetTickCount());
            if (left <= 0) break;
            platform::SleepMs(uint32_t(std::min<int32_t>(left, 20)));
        }
    }
}

_GPSVehicleState SimFleet::StateAt(int index, uint64_t step) const {
    _GPSVehicleState s;
    std::memset(&s, 0, sizeof(s));
    const FleetVehicle& v = m_vehicles[size_t(index)];
    Text(s.DevIDNO, sizeof(s.DevIDNO), v.devIdno);
    _tagGPSVehicleGps& g = s.Gps;
    const uint64_t seconds = step * m_options.periodMs / 1000;
    g.Time = AddSeconds(m_startTime, seconds);
    // The route: a loop of about 2 km radius around the group's depot; each
    // vehicle starts at its own point and drives at its own pace.
    const int group = v.groupId - 100;
    const int depotLng = kCentreLng + (group % 20) * 50000;
    const int depotLat = kCentreLat + (group / 20) * 50000;
    const double pace = 0.004 + 0.0005 * (index % 7);
    const double angle = std::fmod(index * 0.37 + double(step) * pace, 2 * kPi);
    g.Longitude = depotLng + int32_t(std::lround(20000 * std::cos(angle)));
    g.Latitude = depotLat + int32_t(std::lround(20000 * std::sin(angle)));
    // Every vehicle stops for a while now and then: speed 0 and engine off.
    const bool parked = (step + uint64_t(index)) % 120 >= 100;
    const uint32_t speed = parked ? 0 : uint32_t(300 + (index * 37 + step * 11) % 600);  // 0.1 km/h
    const uint32_t fuel = uint32_t(5000 + (index * 13) % 3000);                          // 0.01 units
    g.SpeedFuel = (speed & 0x3FFF) | (fuel << 14);
    g.Mileage = uint32_t(100000 + index * 1000 + step * (speed / 36));
    const uint32_t heading = uint32_t(std::lround((angle + kPi / 2) * 180 / kPi)) % 360;
    g.NetWord = heading | (uint32_t(3) << 12);
    // Status word 1: position valid (bit 0), engine on (bit 1) unless parked,
    // the disk state in bits 8-9 (1 normal, 2 a fault now and then) and the
    // signal strength in bits 10-12.
    const bool diskFault = (step + uint64_t(index) * 3) % 200 >= 190;
    const uint32_t signal = 3 + uint32_t((uint64_t(index) + step / 10) % 4);
    g.Status1 = 1u | (parked ? 0u : 2u) | ((diskFault ? 2u : 1u) << 8) | (signal << 10);
    g.Status2 = 0;
    // An overspeed bit while the vehicle is over 80 km/h.
    g.AlarmWord = speed > 800 ? (1u << 1) : 0u;
    g.Temperature[0] = int16_t(200 + index % 50);
    g.Height = int16_t(20 + index % 30);
    g.ExtWord = uint16_t(8 + index % 6);
    return s;
}

bool SimFleet::RaisesAlarmAt(int index, uint64_t step) const {
    const int every = m_options.alarmEverySteps;
    return every > 0 && (step + uint64_t(index) * 7) % uint64_t(every) == uint64_t(every) - 1;
}

_GPSVehicleAlarm SimFleet::AlarmAt(int index, uint64_t step) const {
    _GPSVehicleAlarm a;
    std::memset(&a, 0, sizeof(a));
    _GPSVehicleState s = StateAt(index, step);
    std::memcpy(a.DevIDNO, s.DevIDNO, sizeof(a.DevIDNO));
    char guid[36];
    std::snprintf(guid, sizeof(guid), "%08x-%04x-%012llx", unsigned(index), unsigned(step & 0xFFFF),
                  static_cast<unsigned long long>(step));
    Text(a.Guid, sizeof(a.Guid), guid);
    a.Gps = s.Gps;
    a.AlarmTime = s.Gps.Time;
    // Each vehicle takes the types in turn from its own place in the list, one
    // per alarm it raises (the alarm's number, not the step, picks the type, so
    // every type comes whatever the alarm period).
    const uint64_t every = m_options.alarmEverySteps > 0 ? uint64_t(m_options.alarmEverySteps) : 1;
    const uint64_t raised = (step + uint64_t(index) * 7) / every;
    a.AlarmType = int16_t(kAlarmTypes[(uint64_t(index) + raised) % kAlarmTypes.size()]);
    a.AlarmInfo = int16_t(index % 4);
    a.Param[0] = a.AlarmType == kAreaAlarm ? int32_t(kAreaAlarmMark) : int32_t(s.Gps.SpeedFuel & 0x3FFF);
    a.AlarmStatus = 1;
    return a;
}

void SimFleet::Step() {
    uint64_t step;
    {
        std::lock_guard<std::mutex> l(m_mutex);
        step = m_step++;
        m_counters.steps++;
    }
    if (m_silent) {
        if (int32_t(platform::GetTickCount() - m_silentUntil) < 0) return;
        SetSilent(false);
    }
    if (m_options.hostile) PlayHostile(step);
    // One push per kind and step: every subscription takes the step's records
    // as one batch (kept in its backlog while its link is down).
    const int n = int(m_vehicles.size());
    std::vector<Bytes> states, alarmItems;
    states.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        _GPSVehicleState s = StateAt(i, step);
        {
            std::lock_guard<std::mutex> l(m_mutex);
            m_latest[size_t(i)] = s;
        }
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&s);
        states.emplace_back(p, p + sizeof(s));
        if (RaisesAlarmAt(i, step)) {
            _GPSVehicleAlarm a = AlarmAt(i, step);
            const uint8_t* q = reinterpret_cast<const uint8_t*>(&a);
            alarmItems.emplace_back(q, q + sizeof(a));
        }
    }
    const bool statesTaken = !states.empty() && m_server.PushRecords(2, states) > 0;
    const bool alarmsTaken = !alarmItems.empty() && m_server.PushRecords(3, alarmItems) > 0;
    std::lock_guard<std::mutex> l(m_mutex);
    (statesTaken ? m_counters.records : m_counters.recordsUnsent) += states.size();
    (alarmsTaken ? m_counters.alarms : m_counters.alarmsUnsent) += alarmItems.size();
}

std::vector<Bytes> SimFleet::OnLogin(const Received& r) {
    if (m_silent) return {};
    if (r.bytes.size() < 468) return {};
    const std::string user = GetText(r.bytes.data() + 144, 32);
    const std::string digest = GetText(r.bytes.data() + 176, 256);
    uint8_t result = 0;
    if (user != m_options.user) result = 1;
    else if (digest != m_options.passwordDigest) result = 2;
    {
        std::lock_guard<std::mutex> l(m_mutex);
        if (result == 0) m_counters.loginsAccepted++;
        else m_counters.loginsRefused++;
    }
    if (result != 0) return {MakeMessage(1, 2, r.head.sequence, result, "", Bytes(296 - kHeadSize, 0))};
    // The long success form: session at 52, server version at 292.
    Bytes p(540 - kHeadSize, 0);
    PutText(&p[52 - kHeadSize], 40, m_options.session);
    PutU16(&p[292 - kHeadSize], 2);
    return {MakeMessage(1, 2, r.head.sequence, 0, m_options.session, p)};
}

std::optional<Bytes> SimFleet::OnStatusPoll(const Received& r) {
    if (m_silent) return std::nullopt;
    const uint8_t* in = r.payload();
    const size_t size = r.payloadSize();
    uint32_t count = size >= 8 ? GetU32(in) : 0;
    if (size < 8 + size_t(count) * 32) count = uint32_t(size < 8 ? 0 : (size - 8) / 32);
    Bytes p(size_t(count) * sizeof(_GPSVehicleState), 0);
    {
        std::lock_guard<std::mutex> l(m_mutex);
        m_counters.statusPolls++;
        for (uint32_t i = 0; i < count; ++i) {
            const std::string dev = GetText(in + 8 + size_t(i) * 32, 32);
            uint8_t* out = &p[size_t(i) * sizeof(_GPSVehicleState)];
            // Device numbers are "SIM%05d" of the vehicle's index, then the name mark.
            int index = -1;
            if (dev.size() >= 8 && dev.compare(0, 3, "SIM") == 0) index = std::atoi(dev.c_str() + 3);
            if (index >= 0 && index < int(m_latest.size()) && m_vehicles[size_t(index)].devIdno == dev)
                std::memcpy(out, &m_latest[size_t(index)], sizeof(_GPSVehicleState));
            else
                PutText(out, 32, dev);
        }
    }
    return MakeMessage(2, 14, r.head.sequence, 0, "", p);
}

Bytes SimFleet::DeviceListPayload() const {
    const size_t groups = m_groups.size(), vehicles = m_vehicles.size();
    Bytes p(12 + groups * sizeof(_tagGPSDEVGroup) + vehicles * (sizeof(_tagGPSDevInfo) + sizeof(_tagGPSVehiDevRelation)),
            0);
    PutU32(&p[0], uint32_t(groups));
    PutU32(&p[4], uint32_t(vehicles));
    PutU32(&p[8], uint32_t(vehicles));
    uint8_t* at = &p[12];
    for (const FleetGroup& g : m_groups) {
        _tagGPSDEVGroup rec;
        std::memset(&rec, 0, sizeof(rec));
        rec.GroupID = g.id;
        rec.ParentID = g.parentId;
        Text(rec.GroupName, sizeof(rec.GroupName), g.name);
        rec.Level = int8_t(g.parentId == 0 ? 1 : 2);  // 1 a company, 2 a group
        std::memcpy(at, &rec, sizeof(rec));
        at += sizeof(rec);
    }
    for (const FleetVehicle& v : m_vehicles) {
        _tagGPSDevInfo info;
        std::memset(&info, 0, sizeof(info));
        info.VehiID = v.id;
        Text(info.VehiIDNO, sizeof(info.VehiIDNO), v.plate);
        Text(info.VehiName, sizeof(info.VehiName), v.plate);
        info.LayoutKind = 1;
        info.GroupID = v.groupId;
        info.ChnCount = 4;
        std::memcpy(at, &info, sizeof(info));
        at += sizeof(info);
    }
    for (const FleetVehicle& v : m_vehicles) {
        _tagGPSVehiDevRelation rel;
        std::memset(&rel, 0, sizeof(rel));
        rel.DevID = v.devId;
        Text(reinterpret_cast<char*>(rel.Reserved4), sizeof(rel.Reserved4), v.plate);
        Text(rel.DevIDNO, sizeof(rel.DevIDNO), v.devIdno);
        Text(rel.ChnList, sizeof(rel.ChnList), "1,2,3,4");
        Text(rel.IOInList, sizeof(rel.IOInList), "1,2");
        rel.Capability = 0xFFFF;
        rel.DevKind = 1;
        rel.MainFlag = 1;
        rel.Protocol = 6;
        rel.DiskType = 2;  // an SD card
        rel.Online = 1;
        std::memcpy(at, &rel, sizeof(rel));
        at += sizeof(rel);
    }
    return p;
}

// A download answered unless the fleet is silent, counted in `counter`.
bool SimFleet::CountDownload(uint64_t FleetCounters::*counter) {
    if (m_silent) return false;
    std::lock_guard<std::mutex> l(m_mutex);
    ++(m_counters.*counter);
    return true;
}

std::optional<Bytes> SimFleet::OnDeviceList(const Received& r) {
    if (!CountDownload(&FleetCounters::listDownloads)) return std::nullopt;
    return MakeMessage(2, 77, r.head.sequence, 0, "", DeviceListPayload());
}

std::optional<Bytes> SimFleet::OnUserList(const Received& r) {
    if (!CountDownload(&FleetCounters::listDownloads)) return std::nullopt;
    // u32 count, 16 bytes more of the head, then one 68-byte record per user:
    // u32 id, the account name (char[32]), u32 company id.
    Bytes p(20 + m_users.size() * 68, 0);
    PutU32(&p[0], uint32_t(m_users.size()));
    for (size_t i = 0; i < m_users.size(); ++i) {
        uint8_t* rec = &p[20 + i * 68];
        PutU32(rec, uint32_t(i + 1));
        PutText(rec + 4, 32, m_users[i]);
        PutU32(rec + 36, uint32_t(CompanyId()));
    }
    return MakeMessage(6, 53, r.head.sequence, 0, "", p);
}

const std::vector<int>& SimFleet::AlarmTypes() { return kAlarmTypes; }

uint32_t SimFleet::AreaAlarmMarkId() const { return kAreaAlarmMark; }

Bytes SimFleet::MapTablePayload() const {
    constexpr size_t kMark = sizeof(_tagGPSMapMarker), kLine = sizeof(_tagGPSMapLine);
    uint32_t marks = 0, lines = 0;
    for (const FleetMark& m : m_marks) (m.type == 4 ? lines : marks)++;
    Bytes records(marks * kMark + lines * kLine, 0);
    size_t markAt = 0, lineAt = marks * kMark;
    for (const FleetMark& m : m_marks) {
        uint8_t* rec = &records[m.type == 4 ? lineAt : markAt];
        PutU32(rec, m.id);
        PutU32(rec + 4, uint32_t(m.type));
        PutU16(rec + offsetof(_tagGPSMapMarker, MapType), kMarkMapType);
        PutText(rec + offsetof(_tagGPSMapMarker, Name), sizeof(_tagGPSMapMarker::Name),
                m_options.serverVersion > 0 ? m.name : platform::Utf8ToAnsi(m.name));
        if (m.type == 4) {
            PutText(rec + offsetof(_tagGPSMapLine, Longitude), GPS_MARKER_LONG_TEXT, m.longitudes);
            PutText(rec + offsetof(_tagGPSMapLine, Latitude), GPS_MARKER_LONG_TEXT, m.latitudes);
            lineAt += kLine;
        } else {
            PutText(rec + offsetof(_tagGPSMapMarker, Longitude), sizeof(_tagGPSMapMarker::Longitude), m.longitudes);
            PutText(rec + offsetof(_tagGPSMapMarker, Latitude), sizeof(_tagGPSMapMarker::Latitude), m.latitudes);
            markAt += kMark;
        }
    }
    Bytes p(12, 0);
    PutU32(&p[0], marks);
    PutU32(&p[4], lines);
    p[8] = 1;
    Bytes zip = ZipOne("Marker", records);
    p.insert(p.end(), zip.begin(), zip.end());
    return p;
}

std::optional<Bytes> SimFleet::OnMapTable(const Received& r) {
    if (!CountDownload(&FleetCounters::listDownloads)) return std::nullopt;
    return MakeMessage(6, 22, r.head.sequence, 0, "", MapTablePayload());
}

Bytes SimFleet::ServerInfoPayload() const {
    Bytes p(324, 0);
    PutU32(&p[4], 80);
    p[296] = uint8_t(int8_t(m_options.serverVersion));
    return p;
}

std::optional<Bytes> SimFleet::OnServerInfo(const Received& r) {
    if (!CountDownload(&FleetCounters::serverInfoDownloads)) return std::nullopt;
    return MakeMessage(6, 18, r.head.sequence, 0, "", ServerInfoPayload());
}

void SimFleet::SetSilent(bool silent) {
    if (m_silent.exchange(silent) == silent) return;
    LoginScript s = m_server.Login();
    s.answerKeepAlive = !silent;
    m_server.SetLogin(s);
    // The subscription links go quiet too; they resume from the backlog after.
    m_server.SetSubscriptionSilent(silent);
}

void SimFleet::CountHostileRecord() {
    std::lock_guard<std::mutex> l(m_mutex);
    m_counters.hostileRecords++;
}

void SimFleet::PlayHostile(uint64_t step) {
    // One fault every few steps, in a fixed order; the silent server once every 240 steps.
    const uint64_t slot = step % 60;
    int played = 1;
    if (step < 5) return;
    if (slot == 5) {
        // A message cut short: the head promises a record that never comes whole.
        Bytes m = MakeMessage(9, 3, 0, 0, "", Bytes(104, 0x41));
        m.resize(70);
        m_server.PushRaw(2, m);
    } else if (slot == 10) {
        // A head claiming far more than any record.
        Bytes m = MakeMessage(9, 3, 0, 0, "", Bytes(16, 0));
        PutU32(&m[8], 48u + 70000u);
        m_server.PushRaw(3, m);
    } else if (slot == 15) {
        // Records of a device that is not in the fleet (spoofed).
        _GPSVehicleState s = StateAt(0, step);
        Text(s.DevIDNO, sizeof(s.DevIDNO), "SPOOF999");
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&s);
        if (m_server.PushRecord(2, Bytes(p, p + sizeof(s))) > 0) CountHostileRecord();
        m_server.CorruptReplies(1, 5, Corruption::Spoof, 1);
    } else if (slot == 20 && !m_vehicles.empty()) {
        // Out of order: a record older than the one each of the first vehicles sent.
        for (int i = 0; i < std::min<int>(5, int(m_vehicles.size())); ++i) {
            _GPSVehicleState s = StateAt(i, step - 3);
            const uint8_t* p = reinterpret_cast<const uint8_t*>(&s);
            if (m_server.PushRecord(2, Bytes(p, p + sizeof(s))) > 0) CountHostileRecord();
        }
    } else if (slot == 25) {
        m_server.DropSubscriptionLinks();
    } else if (slot == 30) {
        m_server.CorruptReplies(1, 5, Corruption::Truncate, 1);
        m_server.CorruptReplies(1, 5, Corruption::Oversize, 1);
    } else if (slot == 35 && step % 240 == 95) {
        {
            std::lock_guard<std::mutex> l(m_mutex);
            m_counters.silences++;
        }
        m_silentUntil = platform::GetTickCount() + m_options.silenceMs;
        SetSilent(true);
    } else {
        played = 0;
    }
    if (played) {
        std::lock_guard<std::mutex> l(m_mutex);
        m_counters.hostileActions++;
    }
}

}  // namespace fleetsim
