// Running-status markup of a device (recorders, people, DVRs, mobile devices) and
// its building blocks. Labels are language texts or fixed words; every value
// (record, server, host, geocoder or file text) is escaped before it enters the
// markup, so a name such as "<b>" shows as written and cannot add markup.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

#include "basekit/foundation/core/AppPath.h"
#include "basekit/foundation/switches/ValueTexts.h"
#include "basekit/model/DevBase.h"
#include "basekit/model/DevFunc.h"
#include "basekit/model/GPSStatusParse.h"
#include "basekit/model/ModelEnv.h"
#include "basekit/model/StatusEnv.h"
#include "basekit/model/StatusParseInternal.h"
#include "basekit/foundation/text/TextHelpers.h"
#include "basekit/model/VehicleBase.h"
#include "basekit/model/VehicleFunc.h"
#include "platform/core/Ini.h"
#include "platform/core/Text.h"

using platform::Format;
using statusparse::Text;

namespace {

// One markup text being built. The text grows in a per-thread buffer that keeps
// its capacity from text to text; each value is escaped straight into it (a label
// taken from the record, and the alarm and heading texts, into scratch texts that
// do the same), so the markup costs one allocation (its copy out) however many
// lines it has. Lines are laid out from the pieces FormatProStatus/FormatProStatusEx
// use (prostatus::AppendHead/AppendTail), each piece up to its first NUL.
class Markup {
public:
    Markup() : m_buffers(Acquire()), m_html(m_buffers.html), m_value(m_buffers.value), m_label(m_buffers.label) {
        m_html.clear();
    }
    ~Markup() {
        // A very long text does not keep its buffers for the life of the thread.
        for (std::wstring* b : {&m_html, &m_value, &m_label, &m_buffers.text, &m_buffers.status, &m_buffers.alarm,
                                &m_buffers.extra})
            if (b->capacity() > kKeptCapacity) std::wstring().swap(*b);
        m_buffers.busy = false;
    }
    Markup(const Markup&) = delete;
    Markup& operator=(const Markup&) = delete;

    // "label:value" ending in a line break, or followed by spaces on the same line.
    void Line(int label, const std::wstring& value) { Put(Label(label), value, true); }
    void Line(const std::wstring& label, const std::wstring& value) {
        NoteBreaks(label);
        Put(label, value, true);
    }
    // An empty text to compose a value in, kept until the next call.
    std::wstring& Scratch() {
        m_buffers.text.clear();
        return m_buffers.text;
    }
    // Empty texts for the status, alarm and extra texts that go into the markup:
    // they grow item by item, so they keep their capacity too.
    std::wstring& StatusText() { return m_buffers.status.clear(), m_buffers.status; }
    std::wstring& AlarmText() { return m_buffers.alarm.clear(), m_buffers.alarm; }
    std::wstring& ExtraText() { return m_buffers.extra.clear(), m_buffers.extra; }
    void Inline(int label, const std::wstring& value) { Put(Label(label), value, false); }
    void Inline(const std::wstring& label, const std::wstring& value) {
        NoteBreaks(label);
        Put(label, value, false);
    }
    // A line of its own with no label.
    void Heading(const std::wstring& text) { FormatProStatus(m_html, Escaped(text)); }
    // The alarm line: its value is red markup around the escaped alarm text.
    void Alarm(const std::wstring& alarm) {
        m_value.assign(L"<font color=#ff0000>");
        AppendEscaped(m_value, alarm);
        m_value.append(L"</font>");
        prostatus::AppendLine(m_html, Label(26018), prostatus::ProStatusText(m_value), true);
    }
    // A line whose label is a name of the record (a temperature sensor), escaped too.
    void NamedLine(const std::wstring& name, const std::wstring& value, bool endsLine) {
        m_label.clear();
        AppendEscaped(m_label, name);
        Put(m_label, value, endsLine);
    }
    const std::wstring& Escaped(const std::wstring& v) {
        m_value.clear();
        AppendEscaped(m_value, v);
        return m_value;
    }
    void Break() { m_html.append(L"<br/>"); }
    // Drops every line break, when a label or value brought one.
    void RemoveLineBreaks() {
        if (!m_breaks) return;
        m_html.erase(std::remove_if(m_html.begin(), m_html.end(), [](wchar_t c) { return c == L'\r' || c == L'\n'; }),
                     m_html.end());
    }
    std::wstring Take() const { return std::wstring(m_html); }

private:
    static constexpr std::size_t kKeptCapacity = 16384;
    struct Buffers {
        std::wstring html, value, label, text, status, alarm, extra;
        bool busy = false;
    };
    // The thread's buffers, or fresh ones when a text is already being built on
    // this thread (a text asked for while building another).
    static Buffers& Acquire() {
        thread_local Buffers shared;
        if (!shared.busy) {
            shared.busy = true;
            return shared;
        }
        thread_local std::vector<std::unique_ptr<Buffers>> nested;
        for (auto& b : nested)
            if (!b->busy) return b->busy = true, *b;
        nested.push_back(std::make_unique<Buffers>());
        nested.back()->busy = true;
        return *nested.back();
    }
    // A line as FormatProStatus/FormatProStatusEx lay it out, its value escaped
    // straight into the markup. The value counts up to its first NUL as there; a
    // line break after that NUL never reaches the markup, so it needs no note.
    void Put(const std::wstring& label, const std::wstring& value, bool endsLine) {
        Put(prostatus::ProStatusText(label), value, endsLine);
    }
    void Put(std::wstring_view label, const std::wstring& value, bool endsLine) {
        prostatus::AppendHead(m_html, label);
        if (status::AppendEscapedMarkup(m_html, prostatus::ProStatusText(value))) m_breaks = true;
        prostatus::AppendTail(m_html, endsLine);
    }
    // A language text used as a label, as it is (up to its first NUL); notes a line
    // break in it.
    std::wstring_view Label(int id) {
        const model::LangLabel label = model::LangLabelRef(id);
        if (label.lineBreak) m_breaks = true;
        return label.text;
    }
    // The characters of v with markup characters replaced by their entities
    // (status::EscapeMarkup); notes a line break on the way.
    void AppendEscaped(std::wstring& out, const std::wstring& v) {
        if (status::AppendEscapedMarkup(out, v)) m_breaks = true;
    }
    void NoteBreaks(const std::wstring& text) {
        for (wchar_t c : text)
            if (c == L'\r' || c == L'\n') m_breaks = true;
    }

    Buffers& m_buffers;
    std::wstring& m_html;
    std::wstring& m_value;
    std::wstring& m_label;
    bool m_breaks = false;
};

std::mutex g_pathLock;
std::wstring g_baseInfoPath;

std::wstring BaseInfoIniPath() {
    std::lock_guard<std::mutex> g(g_pathLock);
    if (g_baseInfoPath.empty()) g_baseInfoPath = GetModuleFolderPath() + L"BDBaseInfo.ini";
    return g_baseInfoPath;
}

std::wstring BaseInfoValue(CVehicleBase* v, const wchar_t* key, uint32_t size) {
    if (!v) return std::wstring();
    const std::wstring path = BaseInfoIniPath();
    const std::wstring section = v->GetVehiName();
    std::wstring buffer(size, L'\0');
    const uint32_t n = platform::GetProfileString(section.c_str(), key, L"", buffer.data(), size, path.c_str());
    buffer.resize(std::min<uint32_t>(n, size > 0 ? size - 1 : 0));
    return buffer;
}

// A device of the vehicle with capability k, or in by-device mode the recorder
// itself when it has it.
CDevFunc CapDevice(CVehicleBase* v, CDevBase* recorder, bool byDevice, int cap) {
    if (byDevice) {
        const int has = cap == 7 ? recorder->IsCap7() : cap == 9 ? recorder->IsCap9() : recorder->IsCap10();
        return has ? CDevFunc(recorder) : CDevFunc();
    }
    return cap == 7 ? v->GetDevWithCap7() : cap == 9 ? v->GetDevWithCap9() : v->GetDevWithCap10();
}

void AppendNumber(std::wstring& out, unsigned v) {
    wchar_t digits[10];
    wchar_t* p = digits + 10;
    do {
        *--p = static_cast<wchar_t>(L'0' + v % 10);
        v /= 10;
    } while (v != 0);
    out.append(p, digits + 10);
}
// "%0.2f" of tenths / 10.0: the second decimal of a whole number of tenths is 0.
void AppendTenths(std::wstring& out, unsigned tenths) {
    AppendNumber(out, tenths / 10);
    out += L'.';
    out += static_cast<wchar_t>(L'0' + tenths % 10);
    out += L'0';
}
// A text as a "%s" takes it: up to its first NUL.
void AppendArg(std::wstring& out, const std::wstring& text) { out.append(text.c_str()); }

}  // namespace

namespace status {
void SetBaseInfoIniPath(const std::wstring& path) {
    std::lock_guard<std::mutex> g(g_pathLock);
    g_baseInfoPath = path;
}
std::wstring GetBaseInfoIDCard(CVehicleBase* v) { return BaseInfoValue(v, L"ID_Card", 32); }
std::wstring GetBaseInfoHomeAddress(CVehicleBase* v) { return BaseInfoValue(v, L"Home_Address", 200); }
}  // namespace status

std::wstring CGPSStatusParse::GetVehicleRunningStaus(CDevBase* dev, int standAlone, float mileage, int mileageOnly,
                                                     const std::wstring& address) {
    if (!dev) return std::wstring();
    const int kind = dev->GetDevKind();
    const bool v11 = model::IsVersions(11);
    std::wstring text;
    if (kind == 1 || (!v11 && kind == 2 && dev->GetProtocol() != 2))
        text = GetMDVRRunningStatus(dev, standAlone, mileage, mileageOnly, address);
    if (kind == 3) text = GetDVRRunningStatus(dev, 0);
    else if (v11 || (kind == 2 && dev->GetProtocol() == 2)) text = GetMoblieRunningStatus(dev, 0);
    return text;
}

std::wstring CGPSStatusParse::GetMDVRRunningStatus(CDevBase* recorder, int standAlone, float mileage,
                                                   int mileageOnly, const std::wstring& address) {
    if (!recorder) return std::wstring();
    CVehicleFunc owner = statusparse::FindOwner(recorder);
    CVehicleBase* v = owner.GetData();
    if (!v) return std::wstring();
    if (v->IsPeople()) return GetPeopleRunningStatus(recorder, standAlone, mileage, mileageOnly, address);
    const bool byDevice = model::ReadIniInt(541) != 0;
    const bool v7 = model::IsSvrVerV7();
    const bool personInfo = model::IsVersions(27);
    Markup html;

    std::wstring position;
    if (standAlone) {
        position = address.empty() ? FormatGPSToStrEx() : address;
    } else if (byDevice) {
        position = recorder->GetGPSAddress();
    } else {
        position = v->GetGPSAddress();
        if (position.empty()) position = FormatGPSToStrEx();
    }

    if (!personInfo) {
        if (!standAlone) {
            const std::wstring lines = v->GetLinesOperation();
            if (!lines.empty()) html.Heading(lines);
        }
        const _tagGPSTime t = (standAlone || byDevice) ? m_gps->Time : v->GetVehiTime();
        html.Inline(16112, model::FormatGpsTimeText(t));
        const bool hideSpeed = model::IsVersions(12) || status::IsPrivilegeShield(509);
        if (!hideSpeed) {
            std::wstring& speed = html.Scratch();
            AppendGpsSpeedAndDirection(speed);
            html.Line(20007, speed);
        } else {
            html.Break();
        }
        if (model::ReadIniInt(147) != 0) html.Line(19800, FormatHeight2String());
        if (recorder->IsProtocol6() && ((m_gps->NetWord >> 16) & 0x3FFFu) != 0) html.Line(84151, GetRecorderSpeed());
        if (m_gps->Mileage != 0 && !hideSpeed) {
            std::wstring value;
            if (!standAlone) {
                value = FormatLiCheng2String();
            } else {
                double m = mileage;
                const int offset = model::ReadIniInt(186);
                if (offset != 0) m += offset * m / 100.0;
                if (mileageOnly) value = ::FormatLiCheng2String(m, 1);
                else value = ::FormatLiCheng2String(m, 0) + L"/" + FormatLiCheng2String();
            }
            html.Inline(39631, value);
        }
        auto recordOf = [&](const CDevFunc& d) { return standAlone ? *m_gps : d.GetVehiGps(); };
        if (CDevFunc fuel = CapDevice(v, recorder, byDevice, 7); fuel.IsValid()) {
            const _tagGPSVehicleGps g = recordOf(fuel);
            html.Line(39665, CGPSStatusParse(g).FormatYouliang2String(fuel.GetData()->IsExistMoudleOilExpand100()));
        }
        if (CDevFunc obd = CapDevice(v, recorder, byDevice, 9); obd.IsValid()) {
            const _tagGPSVehicleGps g = recordOf(obd);
            std::wstring& text = html.Scratch();
            CGPSStatusParse(g).AppendOBDText(text);
            html.Line(84501, text);
        }
        if (CDevFunc count = CapDevice(v, recorder, byDevice, 10); count.IsValid()) {
            const int kind = BlockKind();
            if (kind == 0 || kind == 2) {
                const _tagGPSVehicleGps g = recordOf(count);
                html.Line(84502, CGPSStatusParse(g).FormaCountPeopeleString());
            }
        }
        const std::wstring m = recorder->GetDevText11();
        if (!m.empty()) html.Inline(39789, m);
        std::wstring d = v7 ? std::wstring() : v->GetLongText54();
        if (d.empty()) {
            if (!m.empty()) html.Break();
        } else {
            std::wstring contact = recorder->GetExtraTextB();
            if (contact.empty()) contact = v->GetLongText55();
            if (!contact.empty()) d += Format(L"(%s: %s)", Text(39791).c_str(), contact.c_str());
            html.Line(26019, d);
        }
        const std::wstring n = byDevice ? recorder->GetDevIDNO() : v->GetAllDevIDNOText();
        const std::wstring s = byDevice ? recorder->GetSim() : v->GetMainDevSim();
        if (s.empty()) {
            html.Line(61004, n);
        } else {
            html.Inline(61004, n);
            html.Line(61018, s);
        }
        html.Line(27109, position);
    } else {
        html.Line(L"联系方式", v->GetLongText55());
        html.Line(L"身份证号", status::GetBaseInfoIDCard(v));
        html.Line(L"家庭详细住址", status::GetBaseInfoHomeAddress(v));
        html.Line(L"北斗定位位置", position);
    }

    std::wstring &st = html.StatusText(), &alarm = html.AlarmText(), &extra = html.ExtraText();
    VehicleGpsStatus(v, recorder, standAlone, byDevice, true, st, alarm, extra);
    if (personInfo) {
        st.clear();
        FormatOnlineStatus(st, recorder->IsOnline());
        model::AddStringStatus(st, Format(L"%s %s", Text(19800).c_str(), FormatHeight2String().c_str()), L",");
    }
    model::AddStringStatus(st, extra, L",");
    html.Line(27035, st);

    const _tagGPSDevInfo* info = v->GetDeviceInfo();
    const unsigned sensors = info ? reinterpret_cast<const uint8_t*>(info)[233] : 0;
    for (unsigned i = 0; i < sensors; ++i) {
        std::wstring name, value;
        FormatTemperatureStr(v, i, name, value);
        html.NamedLine(name, value, i == sensors - 1 || i == 2);
    }
    if (v7 && !standAlone) {
        std::wstring details;
        GetDriverInfoEx(recorder, details);
        if (!details.empty()) html.Line(84214, details);
    }
    const std::wstring declaration = v->GetEleDeclaration();
    if (!declaration.empty() && v7 && !standAlone) html.Line(84202, declaration);
    if (model::ReadIniInt(651) == 0 && !alarm.empty()) html.Alarm(alarm);
    html.RemoveLineBreaks();
    return html.Take();
}

std::wstring CGPSStatusParse::GetPeopleRunningStatus(CDevBase* recorder, int standAlone, float, int,
                                                     const std::wstring& address) {
    if (!recorder) return std::wstring();
    CVehicleFunc owner = statusparse::FindOwner(recorder);
    CVehicleBase* v = owner.GetData();
    if (!v) return std::wstring();
    Markup html;
    const _tagGPSTime t = standAlone ? m_gps->Time : v->GetVehiTime();
    html.Line(16112, status::FormatSystemTime(t));
    if (model::ReadIniInt(147) != 0) html.Line(19800, FormatHeight2String());
    const std::wstring m = recorder->GetDevText11();
    if (!m.empty()) html.Inline(39789, m);
    std::wstring d = model::IsSvrVerV7() ? v->GetDriverNameEx() : std::wstring();
    if (d.empty()) d = v->GetLongText54();
    if (!d.empty()) {
        std::wstring contact = recorder->GetExtraTextB();
        if (contact.empty()) contact = v->GetLongText55();
        if (!contact.empty()) d += Format(L"(%s: %s)", Text(39791).c_str(), contact.c_str());
        html.Line(26019, d);
    } else if (!m.empty()) {
        html.Break();
    }
    const std::wstring n = v->GetAllDevIDNOText();
    const std::wstring s = v->GetMainDevSim();
    if (s.empty()) {
        html.Line(61004, n);
    } else {
        html.Inline(61004, n);
        html.Line(61018, s);
    }
    std::wstring position;
    if (standAlone) {
        position = address.empty() ? FormatGPSToStrEx() : address;
    } else {
        position = v->GetGPSAddress();
        if (position.empty()) position = FormatGPSToStrEx();
    }
    html.Line(27109, position);
    std::wstring &st = html.StatusText(), &alarm = html.AlarmText(), &extra = html.ExtraText();
    VehicleGpsStatus(v, recorder, standAlone, model::ReadIniInt(541) != 0, true, st, alarm, extra);
    model::AddStringStatus(st, extra, L",");
    html.Line(27035, st);
    if (!alarm.empty()) html.Alarm(alarm);
    return html.Take();
}

std::wstring CGPSStatusParse::GetDVRRunningStatus(CDevBase* dev, int) {
    if (!dev) return std::wstring();
    Markup html;
    html.Inline(16112, status::FormatSystemTime(m_gps->Time));
    html.Line(10101, dev->GetExtraTextA());
    html.Line(39791, dev->GetExtraTextB());
    html.Line(27109, FormatGPSToStr());
    html.Line(39793, dev->GetDevText900());
    return html.Take();
}

std::wstring CGPSStatusParse::GetMoblieRunningStatus(CDevBase* dev, int) {
    if (!dev) return std::wstring();
    Markup html;
    html.Inline(16112, status::FormatSystemTime(m_gps->Time));
    html.Line(27109, FormatGPSToStr());
    html.Line(70222, GetPositionStatus());
    html.Line(20050, dev->GetMobileStateAText());
    html.Line(20051, dev->GetMobileText1());
    html.Line(20052, dev->GetMobileText2());
    html.Line(20053, dev->GetMobileStateBText());
    html.Line(20055, dev->GetMobileEmptyText());
    html.Line(39791, dev->GetSim());
    html.Line(20056, dev->GetMobileText3());
    html.Line(39793, dev->GetDevText900());
    return html.Take();
}

// The OBD values of extension blocks of kind 0 and 2, as
// "%s(%0.2f V), %s(%d %s), %s(%0.2f rpm), %s(%d km/h), %s(%0.2f%%)" followed by
// ", ACC %s", ", %s %s" (brake, clutch), ", PTO %s" and the fault text; every
// number is a whole count of tenths or of units, appended digit by digit.
void CGPSStatusParse::AppendOBDText(std::wstring& out) {
    const int kind = BlockKind();
    if (kind != 0 && kind != 2) return;
    const uint32_t a = U32(60), b = U32(64);
    AppendArg(out, Text(84508));
    out += L'(';
    AppendTenths(out, a & 0x1FFu);
    out += L" V), ";
    AppendArg(out, Text(84510));
    out += L'(';
    AppendNumber(out, (a >> 9) & 0x7Fu);
    out += L' ';
    AppendArg(out, Text(69202));
    out += L"), ";
    AppendArg(out, Text(84500));
    out += L'(';
    AppendNumber(out, b & 0x3FFFu);
    out += L".00 rpm), ";
    AppendArg(out, Text(20007));
    out += L'(';
    AppendNumber(out, (b >> 14) & 0xFFu);
    out += L" km/h), ";
    AppendArg(out, Text(84509));
    out += L'(';
    AppendTenths(out, (a >> 22) & 0x3FFu);
    out += L"%)";
    const std::wstring& on = Text(61022);
    const std::wstring& off = Text(61023);
    auto word = [&](int bit) { AppendArg(out, ((a >> bit) & 1u) ? on : off); };
    out += L", ACC ";
    word(16);
    out += L", ";
    AppendArg(out, Text(84511));
    out += L' ';
    word(17);
    out += L", ";
    AppendArg(out, Text(84512));
    out += L' ';
    word(18);
    out += L", PTO ";
    word(19);
    if ((a >> 20) & 1u) out += Text(84513);
}

void CGPSStatusParse::GetVehicleGpsStatus(CVehicleBase* v, CDevBase* dev, int standAlone, std::wstring& status,
                                          std::wstring& alarm, std::wstring& extra) {
    VehicleGpsStatus(v, dev, standAlone, model::ReadIniInt(541) != 0, false, status, alarm, extra);
}

void CGPSStatusParse::VehicleGpsStatus(CVehicleBase* v, CDevBase* dev, int standAlone, bool byDevice, bool ownerHeld,
                                       std::wstring& status, std::wstring& alarm, std::wstring& extra) {
    if (!v) return;
    if (!standAlone) {
        if (byDevice) {
            FormatOnlineStatus(status, dev ? dev->IsOnline() : 0);
            FormatNetworkStatus(dev, status);
        } else {
            FormatOnlineStatus(status, v->IsOnline());
            CDevFunc main = v->GetMainDevice();
            FormatNetworkStatus(main.GetData(), status);
        }
    }
    if (ownerHeld) {
        if (byDevice) FormatDevStatus2Str(v, dev, status, alarm, extra);
        else FormatStatus2String(v, dev, status, alarm, extra, 0, 0);
    } else {
        if (byDevice) FormatDevStatus2Str(dev, status, alarm, extra);
        else FormatStatus2String(dev, status, alarm, extra, 0, 0);
    }
    if (model::IsVersions(14)) {
        std::wstring ride;
        FormatRideStatus2Str(ride);
        model::AddStringStatus(status, ride, L",");
    }
}

void CGPSStatusParse::FormatRideStatus2Str(std::wstring& text) { text = Text((S2() & (1u << 19)) ? 20087 : 20086); }

void CGPSStatusParse::FormatOnlineStatus(std::wstring& text, int online) {
    text.insert(0, Text(online ? 20012 : 19994));
}

void CGPSStatusParse::FormatNetworkStatus(CDevBase* dev, std::wstring& text) {
    if (!dev || !dev->IsCap0()) return;
    model::AddStringStatus(text, status::NetWorkStatusText(NetType()), L", ");
}

std::wstring CGPSStatusParse::GetDriverInfoEx(CDevBase* dev, std::wstring& details) {
    if (!dev) return details;
    CVehicleFunc owner = statusparse::FindOwner(dev);
    CVehicleBase* v = owner.GetData();
    if (!v) return details;
    const std::wstring name = v->GetDriverNameEx();
    if (!name.empty()) {
        const std::wstring contact = v->GetLongText55();
        const std::wstring item =
            contact.empty() ? Format(L"%s:%s", Text(84209).c_str(), name.c_str())
                            : Format(L"%s:%s(%s: %s)", Text(84209).c_str(), name.c_str(), Text(39791).c_str(),
                                     contact.c_str());
        model::AddStringStatus(details, item, L",");
    }
    const std::pair<int, std::wstring> rest[3] = {
        {84210, v->GetDriverID()}, {84211, v->GetLicense()}, {84212, v->GetOrgName()}};
    for (const auto& [label, value] : rest)
        if (!value.empty()) model::AddStringStatus(details, Format(L"%s(%s)", Text(label).c_str(), value.c_str()), L",");
    return details;
}

int CGPSStatusParse::ParseIsDiskAlarm(CVehicleBase* v, std::wstring& alarm) {
    int result = 0;
    if (!v) return 0;
    CDevFunc media = v->GetDevWithCap0();
    if (media.IsValid() && !v->IsPeople()) {
        std::wstring scratch;
        GetHDDStatus(scratch, alarm, static_cast<wchar_t>(static_cast<int16_t>(media.GetData()->GetDiskType())), v,
                     result);
    }
    return result;
}
