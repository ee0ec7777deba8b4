// CUserMapConfig: the user's map configuration. Load-time singleton of basekit; the members arrive with the
// issue that builds it. Reached through CUserMapConfig::GetInstance().
#pragma once

#include "BasekitExport.h"
#include "StaticObject.h"

class BASEKIT_API CUserMapConfig : public CStaticObject<CUserMapConfig> {
    friend class CStaticObject<CUserMapConfig>;

private:
    CUserMapConfig();
    ~CUserMapConfig();
};
template <> CUserMapConfig CStaticObject<CUserMapConfig>::m_Instance;
