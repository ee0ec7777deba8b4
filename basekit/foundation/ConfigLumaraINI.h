// CConfigLumaraINI: the numbered configuration store. Load-time singleton of basekit; the members arrive with the
// issue that builds it. Reached through CConfigLumaraINI::GetInstance().
#pragma once

#include "BasekitExport.h"
#include "StaticObject.h"

class BASEKIT_API CConfigLumaraINI : public CStaticObject<CConfigLumaraINI> {
    friend class CStaticObject<CConfigLumaraINI>;

private:
    CConfigLumaraINI();
    ~CConfigLumaraINI();
};
template <> CConfigLumaraINI CStaticObject<CConfigLumaraINI>::m_Instance;
