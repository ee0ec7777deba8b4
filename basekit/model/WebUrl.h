// CWebUrl: the addresses of the platform's web pages the host opens (web client,
// device settings, evidence centre, driver identification, server logo), built from
// templates with bracketed placeholders matched without regard to case:
// [HTTP] [IP] [PORT] [SESSION] [LANG] [MAPTYPE], and with a device [PROTOCOL]
// [FACTORYTYPE] [DEVIDNO] [VEHINAME] [VEHIIDNO]. Scheme, host and port come from the
// login's web server information (CMgrAppInfo); nothing is built in.
// Every value placed into a link is URL-encoded (UTF-8, spaces as '+'), so a name
// holding '&', '#' or '?' stays one value. The session is filled in only for links
// to the configured web server: a template (the custom menu's) that leads anywhere
// else gets an empty session.
// The session is the server client's (HUBWIRE_GetSession, which basekit imports);
// empty until a login gave one. SetSessionSource stands in for it where a test
// sets one; null asks the server client again.
// Process-wide singleton (load-order object 15) without state: any thread may call.
#pragma once

#include <string>

#include "basekit/foundation/core/StaticObject.h"
#include "basekit/foundation/records/GPSRecords.h"
#include "basekit/model/ModelExport.h"

class CDevBase;

class BASEKIT_API CWebUrl : public CStaticObject<CWebUrl> {
    friend class CStaticObject<CWebUrl>;

public:
    typedef int (*SessionSource)(char* buffer, int length);
    static void SetSessionSource(SessionSource source);

    virtual ~CWebUrl() = default;

    std::wstring FormatWebUrl(const std::wstring& templ, CDevBase* device);
    std::wstring GetWebInfoManager(int withClientType);
    std::wstring GetRYQOtherInfo(int vehicleId);
    std::wstring GetSetting(CDevBase* device);
    std::wstring GetResourceCatalog(int index);
    std::wstring GetSBQueryDevInfo(CDevBase* device);
    std::wstring GetSBParamerConf(CDevBase* device);
    std::wstring GetSBAlarmFileMgr();
    std::wstring GetEvidenceCenter(const _GPSVehicleAlarm* alarm);
    std::wstring GetDriverIdentification(const _GPSVehicleAlarm* alarm);
    std::wstring GetSvrLogoURL();

private:
    CWebUrl() = default;
    std::wstring Fill(const std::wstring& templ, CDevBase* device, bool withSession);
    std::wstring Value(const std::wstring& name, CDevBase* device, bool withSession, bool& known);
    std::wstring WebServerPrefix();
};
template <> CWebUrl CStaticObject<CWebUrl>::m_Instance;
