/*
 * Builds web page addresses by filling bracketed templates with login, language, device and
 * session values. The page getters compose a template and hand it to FormatWebUrl, which runs Fill
 * over it, and Fill asks Value for each placeholder it meets. FormatWebUrl first fills without the
 * session, compares the result with WebServerPrefix, and fills again with the session if they
 * match. Texts that a getter puts into its template itself must be encoded there, because Fill
 * copies template text as it stands. The one shared state here is the session source, held in an
 * atomic pointer.
 */
#include "basekit/model/WebUrl.h"

#include <atomic>
#include <cstring>

#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "basekit/foundation/config/LangMgr.h"
#include "basekit/foundation/switches/MgrAppInfo.h"
#include "basekit/foundation/switches/SvrVer.h"
#include "basekit/foundation/switches/ValueTexts.h"
#include "basekit/foundation/text/TextConvert.h"
#include "basekit/model/DevBase.h"
#include "basekit/model/ModelEnv.h"
#include "basekit/model/VehicleBaseMgr.h"
#include "basekit/model/VehicleFunc.h"
#include "hubwire/client/HubwireApi.h"
#include "platform/core/Text.h"

namespace {

constexpr int kItemMapType = 9;
constexpr int kItemCustomMenuUrl = 363;
constexpr int kSessionBytes = 64;

std::atomic<CWebUrl::SessionSource> g_session{nullptr};

std::wstring Session() {
    // One character longer than the length passed on, so the zero written at index 64 is in bounds
    // and ends the text even if the source fills all 64. The zeroed start makes a source that
    // writes nothing yield an empty session.
    char buffer[kSessionBytes + 1] = {};
    // Loaded once, so the null test and the call see the same pointer even if SetSessionSource
    // runs in between.
    const CWebUrl::SessionSource source = g_session.load();
    (source ? source : &HUBWIRE_GetSession)(buffer, kSessionBytes);
    buffer[kSessionBytes] = 0;
    return AnsiToWide(buffer);
}

std::wstring Enc(const std::wstring& v) { return UrlEncodeUtf8(v); }

// Record fields have a fixed width and may lack a closing zero when full, so the length is limited
// to that width.
std::wstring Text(const char* field, size_t width) {
    return AnsiToWide(field, static_cast<int>(strnlen(field, width)));
}

std::wstring Upper(std::wstring s) {
    for (auto& c : s) c = static_cast<wchar_t>(std::towupper(c));
    return s;
}

}  // namespace

void CWebUrl::SetSessionSource(SessionSource source) { g_session.store(source); }

std::wstring CWebUrl::WebServerPrefix() {
    CMgrAppInfo* app = CMgrAppInfo::GetInstance();
    return platform::Format(L"%s://%s:%d/", app->GetWebHttps() ? L"https" : L"http", app->GetDirSvrIP(1).c_str(),
                            app->GetWebPort());
}

// Sets known to tell an empty value from an unknown name: Fill drops a known placeholder whose
// value is empty but leaves an unknown one in the link. Without a device the device names count as
// unknown, so [DEVIDNO] then stays as written.
std::wstring CWebUrl::Value(const std::wstring& name, CDevBase* dev, bool withSession, bool& known) {
    CMgrAppInfo* app = CMgrAppInfo::GetInstance();
    const std::wstring n = Upper(name);
    known = true;
    if (n == L"HTTP") return app->GetWebHttps() ? L"https" : L"http";
    if (n == L"IP") return app->GetDirSvrIP(1);
    if (n == L"PORT") return platform::Format(L"%d", app->GetWebPort());
    if (n == L"SESSION") return withSession ? Enc(Session()) : std::wstring();
    if (n == L"LANG") return Enc(CLangMgr::GetInstance()->GetCurrentWebLang());
    if (n == L"MAPTYPE") return platform::Format(L"%d", model::ReadIniInt(kItemMapType));
    if (dev) {
        if (n == L"PROTOCOL") return platform::Format(L"%d", static_cast<int8_t>(dev->GetProtocol()));
        if (n == L"FACTORYTYPE") return platform::Format(L"%d", static_cast<int8_t>(dev->GetFactoryType()));
        if (n == L"DEVIDNO") return Enc(dev->GetDevIDNO());
        if (n == L"VEHINAME") return Enc(dev->GetVehicleName());
        if (n == L"VEHIIDNO") {
            // A device without a valid vehicle gives an empty value with known still true, so the
            // placeholder disappears from the link.
            CVehicleFunc v = CVehicleBaseMgr::GetInstance()->FindVechicleFromDevID(dev->GetID());
            const char* idno = v.IsValid() ? v.GetVehiIDNO() : nullptr;
            return idno ? Enc(AnsiToWide(idno)) : std::wstring();
        }
    }
    known = false;
    return std::wstring();
}

// Copies text outside brackets and replaces each closed name in one pass. Inserted values go
// straight to out and aren't scanned again, so brackets inside a value can't start another
// placeholder. "/x[FOO]" comes out unchanged because FOO is unknown.
std::wstring CWebUrl::Fill(const std::wstring& templ, CDevBase* dev, bool withSession) {
    std::wstring out;
    bool open = false;
    size_t nameStart = 0;
    for (size_t i = 0; i < templ.size(); ++i) {
        const wchar_t c = templ[i];
        if (c == L'[') {
            open = true;
            nameStart = i + 1;
        } else if (c == L']') {
            if (!open) {
                // A closing bracket with no opening one is plain text, and an empty pair below is
                // kept too.
                out += c;
            } else if (i == nameStart) {
                out += L"[]";
            } else {
                const std::wstring name = templ.substr(nameStart, i - nameStart);
                bool known = false;
                const std::wstring value = Value(name, dev, withSession, known);
                out += known ? value : L"[" + name + L"]";
            }
            open = false;
        } else if (!open) {
            out += c;
        }
    }
    return out;
}

std::wstring CWebUrl::FormatWebUrl(const std::wstring& templ, CDevBase* device) {
    // The session only goes to the configured web server.
    const std::wstring link = Fill(templ, device, false);
    const std::wstring prefix = WebServerPrefix();
    const bool ours = link.size() >= prefix.size() && platform::CompareNoCase(link.substr(0, prefix.size()), prefix) == 0;
    // The second fill starts from the template again, since the first result no longer shows where
    // the session belongs.
    return ours ? Fill(templ, device, true) : link;
}

std::wstring CWebUrl::GetWebInfoManager(int withClientType) {
    std::wstring t = IsSvrVerV7()
                         ? L"[HTTP]://[IP]:[PORT]/vorlan/index.html?userSession=[SESSION]&lang=[LANG]&toMap=[MAPTYPE]"
                         : L"[HTTP]://[IP]:[PORT]/login.html?userSession=[SESSION]";
    // Both templates already contain a query, so the addition can start with '&'.
    if (withClientType) t += L"&ctype=1";
    return FormatWebUrl(t, nullptr);
}

std::wstring CWebUrl::GetRYQOtherInfo(int vehicleId) {
    return FormatWebUrl(
        platform::Format(L"[HTTP]://[IP]:[PORT]/vorlan/ryqManagement/VehicleStaffInfo.html?vehiId=%d", vehicleId),
        nullptr);
}

std::wstring CWebUrl::GetSetting(CDevBase* device) {
    return FormatWebUrl(L"[HTTP]://[IP]:[PORT]/vorlan/deviceSetting/[FACTORYTYPE]/setting.html?lang=[LANG]&DevIDNO="
                        L"[DEVIDNO]&jsession=[SESSION]",
                        device);
}

std::wstring CWebUrl::GetResourceCatalog(int index) {
    // The template is configured text and may lead to any host, so the prefix check in
    // FormatWebUrl decides whether it gets a session. No device is passed, so device placeholders
    // in it stay unfilled.
    return FormatWebUrl(CConfigLumaraINI::GetInstance()->ReadIniStrEx(kItemCustomMenuUrl, index), nullptr);
}

std::wstring CWebUrl::GetSBQueryDevInfo(CDevBase* device) {
    std::wstring t = L"[HTTP]://[IP]:[PORT]/vorlan/deviceSetting/subiao/deviceInfo_shubiao.html?jsession=[SESSION]&"
                     L"lang=[LANG]&DevIDNO=[DEVIDNO]";
    // The extra parameter goes with extended protocol 2 only; a null device skips the test.
    if (device && device->GetExtendedProtocol() == 2) t += L"&extra=1";
    return FormatWebUrl(t, device);
}

std::wstring CWebUrl::GetSBParamerConf(CDevBase* device) {
    std::wstring t = L"[HTTP]://[IP]:[PORT]/vorlan/deviceSetting/subiao/setting.html?jsession=[SESSION]&lang=[LANG]&"
                     L"DevIDNO=[DEVIDNO]";
    if (device && device->GetExtendedProtocol() == 2) t += L"&extra=1";
    return FormatWebUrl(t, device);
}

std::wstring CWebUrl::GetSBAlarmFileMgr() {
    return FormatWebUrl(
        L"[HTTP]://[IP]:[PORT]/vorlan/ServerManagement/alarmAttachment.html?userSession=[SESSION]&lang=[LANG]", nullptr);
}

std::wstring CWebUrl::GetEvidenceCenter(const _GPSVehicleAlarm* a) {
    if (!a) return std::wstring();
    // Guid and time are encoded here, before they become template text. Their percent signs do no
    // harm later, because Fill looks at brackets only and doesn't treat the template as a format
    // string.
    const std::wstring t = platform::Format(
        L"[HTTP]://[IP]:[PORT]/vorlan/EvidenceManagement/index.html?guid=%s&alarmType=%d&armStartTime=%s&lang=[LANG]",
        Enc(Text(a->Guid, sizeof(a->Guid))).c_str(), static_cast<int>(a->AlarmType),
        Enc(FormatGpsTime(a->AlarmTime)).c_str());
    return FormatWebUrl(t, nullptr);
}

std::wstring CWebUrl::GetDriverIdentification(const _GPSVehicleAlarm* a) {
    if (!a) return std::wstring();
    // The arguments must keep the order of the format's specifiers, which isn't the order of the
    // fields: driverId takes Param[3], while param1 and param2 take Param[0] and Param[1].
    const std::wstring t = platform::Format(
        L"[HTTP]://[IP]:[PORT]/vorlan/EvidenceManagement/driver_identification.html?files=%s&alarmInfo=%d&"
        L"armStartTime=%s&driverId=%d&param1=%d&param2=%d&devIdno=%s&jsession=[SESSION]&lang=[LANG]&status=%d&"
        L"time=%s&user=%s&content=%s",
        Enc(Text(a->Text2, sizeof(a->Text2))).c_str(), static_cast<int>(a->AlarmInfo),
        Enc(FormatGpsTime(a->AlarmTime)).c_str(), a->Param[3], a->Param[0], a->Param[1],
        Enc(Text(a->DevIDNO, sizeof(a->DevIDNO))).c_str(), static_cast<int>(a->AlarmStatus),
        Enc(FormatGpsTime(a->AlarmTime2)).c_str(), Enc(CMgrAppInfo::GetInstance()->GetLoginUsr()).c_str(),
        Enc(Text(a->Text1, sizeof(a->Text1))).c_str());
    // The encoded values hold no brackets, so filling cannot meet a placeholder in them.
    return FormatWebUrl(t, nullptr);
}

std::wstring CWebUrl::GetSvrLogoURL() {
    // The base comes from GetWebUrl and the path is fixed, so this address skips the placeholder
    // step and carries no session.
    return platform::Format(L"%sproduct/quelvo/install/logo.png", CMgrAppInfo::GetInstance()->GetWebUrl().c_str());
}
