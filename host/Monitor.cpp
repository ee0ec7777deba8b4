#include "host/Monitor.h"

#include <cstring>

#include "basekit/model/GPSAddreeParseManager.h"
#include "basekit/model/GPSStatusParse.h"
#include "basekit/model/StatusEnv.h"
#include "basekit/model/VehicleBaseMgr.h"
#include "host/AlarmPlugins.h"
#include "host/HostView.h"
#include "host/ShownText.h"
#include "platform/core/Codec.h"

namespace fleethost {

namespace {

uint64_t TimeKey(const _tagGPSTime& t) {
    return (((((uint64_t(t.Year) * 16 + t.Month) * 32 + t.Day) * 32 + t.Hour) * 64 + t.Minute) * 64) + t.Second;
}

std::string_view Field(const char* text, size_t size) { return std::string_view(text, strnlen(text, size)); }

void AppendPadded(std::string& line, std::string_view text, size_t width) {
    line.append(text);
    if (text.size() < width) line.append(width - text.size(), ' ');
}

}  // namespace

Monitor::Monitor(std::FILE* out, bool quiet, Summary& s, const AlarmPlugins& plugins, HostView* view)
    : m_out(out), m_quiet(quiet), m_s(s), m_plugins(plugins), m_view(view) {}

void Monitor::Running(const _GPSVehicleState& r, bool polled) {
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
    // The vehicle the monitor holds is the device's owner: the texts take it.
    parse.FormatStatus2String(vehicle.GetData(), dev.GetData(), status, alarm, extra, 0, 0);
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
    Print(line);
}

void Monitor::Alarm(const _GPSVehicleAlarm& a) {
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
    // A plug-in without its texts gives names of blanks or nothing.
    if (name.find_first_not_of(' ') == std::string::npos) m_s.alarmsUnnamed++;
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
    Print(line);
}

void Monitor::Address(Seen& seen, std::string_view plate, std::string_view devIdno, const _tagGPSVehicleGps& gps) {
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
    Print(line);
}

void Monitor::Finish() {
    int reported = 0, withTexts = 0;
    for (const auto& [id, seen] : m_seen) {
        reported += seen.reported;
        withTexts += seen.withTexts;
    }
    m_s.vehiclesReported = reported;
    m_s.vehiclesWithTexts = withTexts;
}

// The texts of the line came from the server (numbers, plates, names,
// details), the plug-ins and the geocoding service: a line that holds nothing
// a terminal would act on is written as it stands (the newline at its end is
// the line's own).
void Monitor::Print(const std::string& line) {
    const std::string_view text(line.data(), line.size() - 1);
    if (ShownAsIs(text)) {
        std::fwrite(line.data(), 1, line.size(), m_out);
        return;
    }
    m_shown.clear();
    AppendShown(m_shown, text);
    m_shown += '\n';
    std::fwrite(m_shown.data(), 1, m_shown.size(), m_out);
}

// The registry's device of a record's number and its owner, asked of the
// registry once per number. A number the registry does not hold is asked again
// each time and never remembered (any peer can send any number), so the table
// holds at most the registry's devices.
Monitor::Device* Monitor::FindDevice(std::string_view devIdno) {
    if (auto it = m_devices.find(devIdno); it != m_devices.end()) return &it->second;
    std::string number(devIdno);
    Device d;
    CVehicleBaseMgr* reg = CVehicleBaseMgr::GetInstance();
    d.dev = reg->FindDvsDeviceByIDNO(number.c_str());
    if (!d.dev.IsValid()) return nullptr;
    d.vehicle = reg->FindOwnerOfDevice(d.dev.GetData());
    if (!d.vehicle.IsValid()) return nullptr;
    d.devId = d.dev.GetDevInt(1);
    d.vehicleId = d.vehicle.GetID();
    d.seen = &m_seen[d.vehicleId];
    return &m_devices.emplace(std::move(number), std::move(d)).first->second;
}

}  // namespace fleethost
