// CUIManager: the UI theme colours. Load-time singleton of basekit; the members arrive with the
// issue that builds it. Reached through CUIManager::GetInstance().
#pragma once

#include "BasekitExport.h"
#include "StaticObject.h"

class BASEKIT_API CUIManager : public CStaticObject<CUIManager> {
    friend class CStaticObject<CUIManager>;

private:
    CUIManager();
    ~CUIManager();
};
template <> CUIManager CStaticObject<CUIManager>::m_Instance;
