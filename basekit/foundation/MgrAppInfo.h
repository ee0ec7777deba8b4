// CMgrAppInfo: login and server information. Load-time singleton of basekit; the members arrive with the
// issue that builds it. Reached through CMgrAppInfo::GetInstance().
#pragma once

#include "BasekitExport.h"
#include "StaticObject.h"

class BASEKIT_API CMgrAppInfo : public CStaticObject<CMgrAppInfo> {
    friend class CStaticObject<CMgrAppInfo>;

private:
    CMgrAppInfo();
    ~CMgrAppInfo();
};
template <> CMgrAppInfo CStaticObject<CMgrAppInfo>::m_Instance;
