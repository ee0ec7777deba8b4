// CMgrLogo: which logo picture the client shows (load-order object).
//   Init(per-login folder)  logo folder = folder + "/logo/" (created); server logo =
//                           logo folder + "logo.png"; download temp file = logo
//                           folder + "svrlogo.png.tmp".
//   GetLogoFilePath         the server logo when it exists (level 1), else the
//                           theme's "logo_ex.png" (level 2), else logo folder +
//                           "svrlogo.png" (level 3, whether or not it exists).
//   GetLevel                level of the last GetLogoFilePath (0 before the first).
//   GetSvrLogoURL           CMgrAppInfo::GetWebUrl() + "product/quelvo/install/logo.png";
//                           empty when the login has no valid web address.
//   Get/SetLogoShowRect     [LOGO] LEFTRIGHT of the theme logo folder's logo.ini.
// Downloading the server's picture is the host's business.
#pragma once

#include <mutex>
#include <string>

#include "basekit/foundation/core/BasekitExport.h"
#include "basekit/foundation/core/StaticObject.h"

class BASEKIT_API CMgrLogo : public CStaticObject<CMgrLogo> {
    friend class CStaticObject<CMgrLogo>;

public:
    CMgrLogo();
    virtual ~CMgrLogo();

    void Init(const std::wstring& loginFolder);
    std::wstring GetLogoFilePath();
    int GetLevel();
    std::wstring GetDefineLogoPath();
    std::wstring GetLogoFloderPath();
    std::wstring GetTmpLogoFile();
    std::wstring GetLocalLogoPath();
    std::wstring GetSvrLogoURL();
    int GetLogoShowRect();
    void SetLogoShowRect(int position);

private:
    std::wstring m_strDefineLogo;
    std::wstring m_strLogoFolder;
    std::wstring m_strTmpFile;
    int m_nLevel = 0;
    std::mutex m_lock;
};
template <> CMgrLogo CStaticObject<CMgrLogo>::m_Instance;
