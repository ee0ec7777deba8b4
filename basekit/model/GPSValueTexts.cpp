// Value texts of single record fields: time, mileage, height, satellites,
// passengers, fuel, speed, heading, coordinates, OBD values, network and
// recorder speed.
#include "basekit/foundation/switches/ValueTexts.h"
#include "basekit/model/DevBase.h"
#include "basekit/model/GPSStatusParse.h"
#include "basekit/model/ModelEnv.h"
#include "basekit/model/StatusEnv.h"
#include "basekit/model/StatusParseInternal.h"
#include "basekit/model/VehicleBase.h"
#include "platform/core/Text.h"

using platform::Format;
using statusparse::Text;

std::wstring CGPSStatusParse::FormatGpsTime() { return model::FormatGpsTimeText(m_gps->Time); }
// The stored mileage is divided by 1000.0 in floating point, so the fraction survives: a stored
// 12345 goes on as 12.345.
std::wstring CGPSStatusParse::FormatLiCheng2String() { return ::FormatLiCheng2String(m_gps->Mileage / 1000.0, 1); }
std::wstring CGPSStatusParse::FormatHeight2String() { return Format(L"%d (m)", static_cast<int>(m_gps->Height)); }
// Only the low four bits hold the count, so the text runs from 0 to 15.
std::wstring CGPSStatusParse::FormatSatellites2String() { return Format(L"%d", static_cast<int>(Ext() & 0xF)); }
std::wstring CGPSStatusParse::FormaCountPeopeleString() {
    const int kind = BlockKind();
    // The word at offset 64 is read as a head count for block kinds 0 and 2 alone. Other kinds
    // give an empty text, which a caller can tell from a real "0".
    if (kind != 0 && kind != 2) return std::wstring();
    return Format(L"%d", static_cast<int>(U32(64) >> 24));
}
std::wstring CGPSStatusParse::FormatYouliang2String(int scale) {
    // SpeedFuel packs two values: fuel from bit 14 up, speed in tenths in the low 14 bits. A word
    // of 1639005 splits into fuel 100 and speed 605, shown as 60.5.
    return ::FormatYouliang2String(m_gps->SpeedFuel >> 14, scale);
}
std::wstring CGPSStatusParse::FormatSpeed2String() {
    return ::FormatSpeedToString(static_cast<float>((m_gps->SpeedFuel & 0x3FFFu) / 10.0));
}
int CGPSStatusParse::GetGpsDirection() { return status::GetGpsDirection(static_cast<int>(m_gps->NetWord & 0x1FFu)); }
std::wstring CGPSStatusParse::FormatDirection2String() {
    // Bit 0 of status word 1 decides whether the heading bits count; when it is clear, text 19984
    // stands in for them.
    if (!(S1() & 1u)) return Text(19984);
    return status::FormatGpsDirection(static_cast<int>(m_gps->NetWord & 0x1FFu));
}
std::wstring CGPSStatusParse::FormatGpsSpeedAndDirection() {
    std::wstring text;
    AppendGpsSpeedAndDirection(text);
    return text;
}
void CGPSStatusParse::AppendGpsSpeedAndDirection(std::wstring& out) {
    // "%s(%s)" of the speed ("0" without a position) and the heading; a "%s"
    // takes a text up to its first NUL.
    if (IsValidGPS()) out.append(FormatSpeed2String().c_str());
    else out += L'0';
    // Speed and heading are gated by different tests, so "0" can stand beside a real heading. If
    // the choice yields a temporary, the const reference keeps it alive until the append below.
    const std::wstring& heading =
        (S1() & 1u) ? status::GpsDirectionText(static_cast<int>(m_gps->NetWord & 0x1FFu)) : Text(19984);
    out += L'(';
    out.append(heading.c_str());
    out += L')';
}
std::wstring CGPSStatusParse::GetLang() {
    // A zero longitude is ambiguous, so it is printed only when bit 0 of status word 1 or bit 18
    // of status word 2 is set. A nonzero one is printed even with both flags clear.
    if ((S1() & 1u) || (S2() & (1u << 18)) || m_gps->Longitude != 0) return status::GetLang(m_gps->Longitude);
    return std::wstring();
}
std::wstring CGPSStatusParse::GetLat() {
    if ((S1() & 1u) || (S2() & (1u << 18)) || m_gps->Latitude != 0) return status::GetLat(m_gps->Latitude);
    return std::wstring();
}
std::wstring CGPSStatusParse::GetLangType() { return status::GetLangType(m_gps->Longitude); }
std::wstring CGPSStatusParse::GetLatType() { return status::GetLatType(m_gps->Latitude); }

std::wstring CGPSStatusParse::FormatOBD2String() {
    std::wstring text;
    AppendOBDText(text);
    return text;
}

std::wstring CGPSStatusParse::GetNetWorkStatus() {
    return status::GetNetWorkStatus(NetType());
}
std::wstring CGPSStatusParse::GetRecorderSpeed() {
    // The recorder speed sits in bits 16 to 29 of the word whose low nine bits are the heading.
    // 0x01F40000 gives 500 tenths, so 50.0 is formatted.
    return ::FormatSpeedToString(static_cast<float>(((m_gps->NetWord >> 16) & 0x3FFFu) / 10.0));
}
