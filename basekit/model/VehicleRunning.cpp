// The vehicle's running state: taking samples, the best state among its devices,
// time, lost and disk-alarm rules, service period, address and city.
#include <cstring>
#include <cstdlib>

#include "basekit/model/ModelEnv.h"
#include "basekit/model/GPSStatusParse.h"
#include "basekit/model/GpsConvert.h"
#include "basekit/model/ModelPeers.h"
#include "basekit/model/VehicleBase.h"
#include "platform/core/Text.h"

namespace {
// Bits 8, 9, 28 and 31 of Status1; a sample with at least one of them set ends the run that
// IsDiskAlarmDue measures.
constexpr uint32_t kDiskStateMask = 0x90000300u;
}

// The vehicle's own m_status takes every non-null sample, even one whose number matches no device;
// the result tells only whether a listed device carries that number. The number is read with a
// bounded length, so a field filled to its last byte is not overrun, and the search stops at the
// first match.
int CVehicleBase::UpdateVehiRunning(const _GPSVehicleState* state, int checkTime) {
    if (state == nullptr) return 0;
    CAutoLock lock(&m_lock);
    m_status.UpdateVehiRunning(state, checkTime);
    const std::string_view idno(state->DevIDNO, strnlen(state->DevIDNO, sizeof(state->DevIDNO)));
    for (CDevBase* dev : m_devices) {
        if (dev == nullptr) continue;
        const char* own = dev->GetDevRelationInfo()->DevIDNO;
        if (!model::EqualsNoCaseAscii(std::string_view(own, strnlen(own, 32)), idno)) continue;
        // Only a sample the device answered with 1 counts, and only from the sole device or one
        // with cap 0, so a second device neither extends nor resets the run.
        if (dev->UpdateVehiRunning(state, checkTime) == 1 && (m_devices.size() == 1 || dev->IsCap0())) {
            if (state->Gps.Status1 & kDiskStateMask) {
                m_diskRunStart = 0;
                m_diskRunCount = 0;
            } else {
                if (m_diskRunStart == 0) {
                    m_diskRunStart = model::Tick();
                    if (m_diskRunStart == 0) m_diskRunStart = 1;  // 0 means "no run"
                }
                ++m_diskRunCount;
            }
        }
        return 1;
    }
    return 0;
}

// Starts from the vehicle's own record, which stays the answer with fewer than two devices or when
// either of the pair is missing. With both online or both offline, the one with a valid GPS wins;
// if that ties too, the cap 0 device is taken only when CompareTime gives -1, otherwise the other
// one.
void CVehicleBase::SelectBest(_GPSVehicleState& out) {
    CAutoLock lock(&m_lock);
    const _GPSVehicleState* r = m_status.GetRecord();
    out = *r;
    if (m_devices.size() <= 1) return;
    CDevFunc a = GetDevWithCap0();
    if (!a.IsValid()) return;
    CDevFunc b = GetOtherInTwoDev(a.GetData());
    if (!b.IsValid()) return;
    const _GPSVehicleState& ra = *a.GetVehiRunning();
    const _GPSVehicleState& rb = *b.GetVehiRunning();
    const bool va = gpsrec::IsValidGps(ra.Gps);
    const bool vb = gpsrec::IsValidGps(rb.Gps);
    const bool oa = a.GetData()->IsOnline() != 0;
    const bool ob = b.GetData()->IsOnline() != 0;
    if (oa == ob) {
        if (va == vb) out = gpsrec::CompareTime(rb.Gps.Time, ra.Gps.Time) == -1 ? ra : rb;
        else out = va ? ra : rb;
        return;
    }
    // Exactly one device is online here. It wins if its GPS is valid; if not, a valid offline one
    // is preferred. For example, a online but invalid and b offline but valid falls through to the
    // last branch and gives rb. With neither valid, the vehicle's own record remains.
    if (oa && va) out = ra;
    else if (ob && vb) out = rb;
    else if (va) out = ra;
    else if (vb) out = rb;
}

// The result points at m_best, which each call fills again, so what an earlier pointer shows can
// change; GetVehiRunningCopy fills the caller's own record instead. SelectBest takes m_lock a
// second time, so the lock must stay re-entrant.
const _GPSVehicleState* CVehicleBase::GetVehiRunning() {
    CAutoLock lock(&m_lock);
    SelectBest(m_best);
    return &m_best;
}
void CVehicleBase::GetVehiRunningCopy(_GPSVehicleState& out) { SelectBest(out); }
const _tagGPSVehicleGps& CVehicleBase::GetVehiGps() { return GetVehiRunning()->Gps; }
const _tagGPSVehicleGpsNew& CVehicleBase::GetVehiGpsNew() { return GetVehiGps(); }

int CVehicleBase::GetVehiMapRunning(_GPSVehicleState* out) {
    if (out == nullptr) return 0;
    {
        CAutoLock lock(&m_lock);
        SelectBest(*out);
    }
    // Conversion works on the caller's copy after the lock is released, so the stored records keep
    // their unconverted position.
    CGpsConvert::GetInstance()->GPSConvert(0, &out->Gps, model::ReadIniInt(9));
    return 1;
}

_tagGPSTime CVehicleBase::GetVehiTime() {
    _GPSVehicleState s;
    SelectBest(s);
    return s.Gps.Time;
}
int CVehicleBase::HasVehiTime() {
    const _tagGPSTime t = GetVehiTime();
    // The time counts as missing only when year and day are both 0; GetVehiTimeText applies the
    // same test.
    return t.Year != 0 || t.Day != 0 ? 1 : 0;
}
std::wstring CVehicleBase::GetVehiTimeText() {
    const _tagGPSTime t = GetVehiTime();
    if (t.Year == 0 && t.Day == 0) return {};
    return model::FormatGpsTimeText(t);
}
int CVehicleBase::IsUpdateVehiRunning() {
    CAutoLock lock(&m_lock);
    return m_status.IsChanged();
}
void CVehicleBase::SetUpdateVehiRunning(int) {
    CAutoLock lock(&m_lock);
    m_status.ClearChanged();
}
int CVehicleBase::HasVehiRunning() {
    CAutoLock lock(&m_lock);
    return m_status.IsRealRunning();
}
const _GPSVehicleState* CVehicleBase::GetVehiInitialStatus() const { return m_status.GetRecord(); }

void CVehicleBase::SetVehiFixGPS(int a, int b, int c, int d) {
    CAutoLock lock(&m_lock);
    // The first two values are narrowed to eight bits, so they must lie within -128 to 127.
    m_info.FixGps1 = static_cast<int8_t>(a);
    m_info.FixGps2 = static_cast<int8_t>(b);
    m_info.FixGps3 = c;
    m_info.FixGps4 = d;
}

int CVehicleBase::IsPeopleFlag65() {
    if (!model::IsSupportSvrPeople()) return 0;
    _GPSVehicleState s;
    SelectBest(s);
    const int speed = gpsrec::RecorderSpeed(s.Gps);
    return speed >= 1 && speed <= 100 && (s.Gps.Status2 & (1u << 15)) ? 1 : 0;
}
int CVehicleBase::GetRecorderSpeed() {
    _GPSVehicleState s;
    SelectBest(s);
    return gpsrec::RecorderSpeed(s.Gps);
}

void CVehicleBase::SetOnline(int online) {
    CDevFunc main = GetMainDevice();
    if (main.IsValid()) main.SetOnline(online);
}

// A setting of 0 or less turns the check off, and a vehicle that is online or has no real sample
// is not lost. The outputs are written only when the result is 1. The limit itself does not count:
// with 2 hours, 7200 seconds gives 0 and 7201 gives 1.
int CVehicleBase::GetLostInfo(_tagGPSTime& time, int& seconds) {
    const int hours = model::ReadIniInt(67);
    if (hours <= 0) return 0;
    if (!HasVehiRunning() || IsOnline()) return 0;
    _GPSVehicleState s;
    SelectBest(s);
    const int64_t d = model::CalendarSeconds(model::NowLocal()) - model::CalendarSeconds(model::GpsToLocal(s.Gps.Time));
    if (d > static_cast<int64_t>(hours) * 3600) {
        seconds = static_cast<int>(d);
        time = s.Gps.Time;
        return 1;
    }
    return 0;
}

int CVehicleBase::GetMonthOnlineStatus() { return m_monthOnline == 1 ? 1 : IsActiveToday(); }

int CVehicleBase::GetServiceStatus() const { return m_status.GetConstsStatus(); }
void CVehicleBase::GetConstsStatus(int& status, int& days) const { m_status.GetConstsStatus(status, days); }
int CVehicleBase::IsServiceEnded() const { return m_status.IsConstsEnd(); }

int CVehicleBase::IsServiceExpired() {
    const int months = m_info.PeriodMonths;
    if (months <= 0) return 0;
    model::LocalTime end = model::UtcToLocal(m_info.ServiceStart);
    if (end.year == 0) return 0;
    // Whole years are added first, so 13 months become one year here and one month for AddMonths.
    end.year += months / 12;
    end = model::AddMonths(end, months % 12);
    // A day the end month lacks is cut back to its last day, so 31 in a 30-day month becomes 30
    // before the conversion to UTC.
    if (end.day > model::DaysInMonth(end.year, end.month)) end.day = model::DaysInMonth(end.year, end.month);
    return model::LocalToUtc(model::NowLocal()) > model::LocalToUtc(end) ? 1 : 0;
}

std::wstring CVehicleBase::GetServiceStateText() {
    if (!model::IsSvrVerV7()) return {};
    switch (m_info.ServiceEnded) {
    case 0: return model::LangText(20039);
    case 1: return model::LangText(20040);
    case 2: return model::LangText(10082);
    case 3: return model::LangText(10096);
    default: return platform::Format(L"%s:%d", model::LangText(33114).c_str(), static_cast<int>(m_info.ServiceEnded));
    }
}

void CVehicleBase::FormatCostsStatus(std::wstring& text) {
    if (model::IsSvrVerV7()) {
        if (m_info.ServiceEnded != 0) text = GetServiceStateText();
        // Runs last so that this text replaces the service state; when neither condition holds,
        // the caller's text is left as it was.
        if (HasCap0DevProperty70()) text = model::LangText(16167);
        return;
    }
    int status = 0, days = 0;
    GetConstsStatus(status, days);
    std::wstring t;
    if (status == 256) t = platform::Format(L"%s%d%s", model::LangText(10082).c_str(), std::abs(days), model::LangText(68029).c_str());
    else if (status == 16) t = platform::Format(L"%s%d%s", model::LangText(10085).c_str(), std::abs(days), model::LangText(68029).c_str());
    model::AddStringStatus(text, t, L",");
}

// On false, gps is not filled, so both callers return 0 with their alarm text already cleared.
bool CVehicleBase::OnlineMediaGps(_tagGPSVehicleGps& gps) {
    if (!IsOnline()) return false;
    CDevFunc dev = GetDevWithCap0();
    if (!dev.IsValid()) return false;
    CAutoLock lock(&m_lock);
    gps = dev.GetVehiGps();
    return true;
}
int CVehicleBase::IsDiskAlarm(std::wstring& alarm) {
    alarm.clear();
    _tagGPSVehicleGps gps;
    if (!OnlineMediaGps(gps)) return 0;
    const int result = model::Peers().ParseIsDiskAlarm(gps, this, alarm);
    // A result without text is reported as 0, whereas IsNoRecord passes its parser's result on
    // unchanged.
    return alarm.empty() ? 0 : result;
}
int CVehicleBase::IsNoRecord(std::wstring& alarm) {
    alarm.clear();
    _tagGPSVehicleGps gps;
    if (!OnlineMediaGps(gps)) return 0;
    return model::Peers().ParseIsNoRecord(gps, this, alarm);
}

int CVehicleBase::IsDiskAlarmDue() {
    uint32_t start;
    int count;
    {
        // Start and count are copied under one lock so that both belong to the same run.
        CAutoLock lock(&m_lock);
        start = m_diskRunStart;
        count = m_diskRunCount;
    }
    if (start == 0) return 1;
    const int t = model::ReadIniInt(188);
    if (t == 0) return 1;
    // Needs enough samples as well as enough time. With t = 120, count * 60 must reach 179, so two
    // samples (120) are too few and three (180) pass; then 120000 ticks must also have elapsed
    // since the start.
    if (static_cast<int64_t>(count) * 60 < static_cast<int64_t>(t) + 59) return 0;
    if (!model::IsTickElapsed(start, static_cast<uint32_t>(t) * 1000u)) return 0;
    return 1;
}

void CVehicleBase::SetGPSAddress(const std::wstring& address) {
    CAutoLock lock(&m_textLock);
    m_address = address;
}
void CVehicleBase::SetGPSCity(const std::wstring& city) {
    CAutoLock lock(&m_textLock);
    m_city = city;
}

// The lookup runs before m_textLock is taken, so a slow one does not hold up the setters. A hit
// replaces address and city together and stops the stale clock.
std::wstring CVehicleBase::GetGPSAddress() {
    _GPSVehicleState s;
    SelectBest(s);
    std::wstring address, city;
    const int found = model::Peers().GetGPSAddressCity(s.Gps.Longitude, s.Gps.Latitude, address, city, 1, 0, 0);
    CAutoLock lock(&m_textLock);
    if (found == 1) {
        m_address = address;
        m_city = city;
        m_addressStaleTick = 0;
    } else if (!m_address.empty()) {
        // Only the first miss starts the clock; later misses leave it running, so a kept address
        // is served until 60000 ticks have elapsed without a hit, then the formatted GPS text
        // takes over.
        if (m_addressStaleTick == 0) {
            m_addressStaleTick = model::Tick();
            if (m_addressStaleTick == 0) m_addressStaleTick = 1;
        }
        if (model::IsTickElapsed(m_addressStaleTick, 60000)) {
            m_address.clear();
            m_city.clear();
            m_addressStaleTick = 0;
        }
    }
    if (!m_address.empty()) return m_address;
    return CGPSStatusParse(s.Gps).FormatGPSToStrEx();
}

std::wstring CVehicleBase::GetGPSCity() {
    _GPSVehicleState s;
    SelectBest(s);
    if (gpsrec::IsLastValidGps(s.Gps)) return model::LangText(20085);
    std::wstring city;
    {
        CAutoLock lock(&m_textLock);
        city = m_city;
    }
    // A cached city is used without comparing it with the current position. An empty lookup result
    // leaves the cache empty, so the next call asks again.
    if (city.empty()) {
        model::Peers().GetGPSCityEx(s.Gps.Longitude, s.Gps.Latitude, city);
        CAutoLock lock(&m_textLock);
        m_city = city;
    }
    return city.empty() ? model::LangText(20085) : city;
}

int CVehicleBase::GetParseAddressState() const { return m_parseState; }
void CVehicleBase::SetParseAddressState(int state) { m_parseState = state; }
void CVehicleBase::SetParseAddressSuc(int success) {
    CAutoLock lock(&m_textLock);
    if (success) {
        m_parseFailures = 0;
        return;
    }
    // The third failure in a row drops the address, while IsParseAddressOk already gives 0 after
    // the first; one success resets both.
    if (++m_parseFailures > 2) m_address.clear();
}
int CVehicleBase::IsParseAddressOk() const { return m_parseFailures < 1 ? 1 : 0; }
void CVehicleBase::SetParseAddressGps(int lng, int lat) {
    m_parseLng = lng;
    m_parseLat = lat;
}
bool CVehicleBase::IsParseAddressGpsSame(int lng, int lat) const { return m_parseLng == lng && m_parseLat == lat; }

_tagGPSVehicleStateExDataAlarm CVehicleBase::GetGPSVehicleStateExData() {
    CAutoLock lock(&m_lock);
    return m_exData;
}
int32_t CVehicleBase::GetGPSVehicleStateExFlags() {
    int32_t flags;
    CAutoLock lock(&m_lock);
    // Copies the leading four bytes in the machine's byte order; memcpy avoids any alignment
    // demand on the byte array.
    std::memcpy(&flags, m_exData.Bytes, sizeof(flags));
    return flags;
}
void CVehicleBase::SetGPSVehicleStateExData(const _tagGPSVehicleStateExDataAlarm& data) {
    CAutoLock lock(&m_lock);
    std::memset(&m_exData, 0, sizeof(m_exData));
    std::memcpy(&m_exData, &data, sizeof(m_exData));
}
