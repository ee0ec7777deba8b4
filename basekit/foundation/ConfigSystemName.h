// CConfigSystemName: the product title of logo.ini. Load-time singleton of basekit; the members arrive with the
// issue that builds it. Reached through CConfigSystemName::GetInstance().
#pragma once

#include "BasekitExport.h"
#include "StaticObject.h"

class BASEKIT_API CConfigSystemName : public CStaticObject<CConfigSystemName> {
    friend class CStaticObject<CConfigSystemName>;

private:
    CConfigSystemName();
    ~CConfigSystemName();
};
template <> CConfigSystemName CStaticObject<CConfigSystemName>::m_Instance;
