// CMgrConfig: application folders, per-login folders and their start-up sequence. Load-time singleton of basekit; the members arrive with the
// issue that builds it. Reached through CMgrConfig::GetInstance().
#pragma once

#include "BasekitExport.h"
#include "StaticObject.h"

class BASEKIT_API CMgrConfig : public CStaticObject<CMgrConfig> {
    friend class CStaticObject<CMgrConfig>;

private:
    CMgrConfig();
    ~CMgrConfig();
};
template <> CMgrConfig CStaticObject<CMgrConfig>::m_Instance;
