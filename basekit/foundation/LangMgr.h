// CLangMgr: the language list of Lang.ini. Load-time singleton of basekit; the members arrive with the
// issue that builds it. Reached through CLangMgr::GetInstance().
#pragma once

#include "BasekitExport.h"
#include "StaticObject.h"

class BASEKIT_API CLangMgr : public CStaticObject<CLangMgr> {
    friend class CStaticObject<CLangMgr>;

private:
    CLangMgr();
    ~CLangMgr();
};
template <> CLangMgr CStaticObject<CLangMgr>::m_Instance;
