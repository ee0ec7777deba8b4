// CConfigSystemName: the product title shown by the client, from logo.ini.
//   application folder logo.ini: [NAME] NAME the local title (when set it wins),
//                                [LOGO] NAME the installation's title,
//                                [LOGO] LEFTRIGHT title position with a local title.
//   per-login logo.ini (the server's copy): [NAME] NAME, [LOGO] LEFTRIGHT.
// CheckQlvClientIni(per-login folder, application folder) copies the application's
// logo.ini to the per-login folder when the per-login copy is missing; an existing
// copy is never overwritten. Only these keys are read from either file (texts up to
// 259 characters).
// GetSvrConfigURL: CMgrAppInfo::GetWebUrl() + "product/quelvo/install/logo.ini"
// (empty without a valid web address); downloading it is the host's business.
#pragma once

#include <mutex>
#include <string>

#include "basekit/foundation/core/BasekitExport.h"
#include "basekit/foundation/core/StaticObject.h"

class BASEKIT_API CConfigSystemName : public CStaticObject<CConfigSystemName> {
    friend class CStaticObject<CConfigSystemName>;

public:
    void CheckQlvClientIni(const std::wstring& loginFolder, const std::wstring& appFolder);
    std::wstring GetLogoText();
    std::wstring GetDefineLogoText();
    int IsUpdateLogoText();
    int GetLogoShowRect();
    void SetLogoShowRect(int position);
    std::wstring GetSvrConfigURL();
    std::wstring GetConfigPath();

private:
    CConfigSystemName();
    virtual ~CConfigSystemName();
    std::wstring AppIni();
    std::wstring LocalTitle();

    std::wstring m_strConfigPath;
    std::wstring m_strAppIni;
    std::mutex m_lock;
};
template <> CConfigSystemName CStaticObject<CConfigSystemName>::m_Instance;
