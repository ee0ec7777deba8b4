// CMgrLogo: the logo pictures. Load-time singleton of basekit; the members arrive with the
// issue that builds it. Reached through CMgrLogo::GetInstance().
#pragma once

#include "BasekitExport.h"
#include "StaticObject.h"

class BASEKIT_API CMgrLogo : public CStaticObject<CMgrLogo> {
    friend class CStaticObject<CMgrLogo>;

private:
    CMgrLogo();
    ~CMgrLogo();
};
template <> CMgrLogo CStaticObject<CMgrLogo>::m_Instance;
