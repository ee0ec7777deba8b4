// CUserMapConfig: the user's map settings as the server sends them (load-order
// object 34). No lock: the host sets them once on its UI thread after login.
//   SetUserMapConfig(valid, cfg)  valid non-zero (and cfg not null): copies the 144
//                                 bytes; always marks the configuration loaded.
//   GetCentreLong / GetCentreLat  "%lf" of the value / 1000000, empty while the
//                                 centre longitude is 0 (unset).
#pragma once

#include <cstdint>
#include <string>

#include "basekit/foundation/core/BasekitExport.h"
#include "basekit/foundation/core/StaticObject.h"

struct _tagUserMapConfig {
    int32_t nMapType;     // 0
    int32_t nCentreLong;  // 4, millionths of a degree
    int32_t nCentreLat;   // 8
    int32_t nZoom;        // 12
    uint8_t reserved[128];  // kept and handed back unread
};
static_assert(sizeof(_tagUserMapConfig) == 144);

class BASEKIT_API CUserMapConfig : public CStaticObject<CUserMapConfig> {
    friend class CStaticObject<CUserMapConfig>;

public:
    void SetUserMapConfig(int valid, const _tagUserMapConfig* config);
    _tagUserMapConfig GetUserMapConfig() const { return m_config; }
    int IsLoadUserMapConfigFinish() const { return m_nLoaded; }
    int GetMapType() const { return m_config.nMapType; }
    int GetMapZoom() const { return m_config.nZoom; }
    std::wstring GetCentreLong() const;
    std::wstring GetCentreLat() const;

private:
    CUserMapConfig();
    virtual ~CUserMapConfig();

    _tagUserMapConfig m_config;
    int32_t m_nLoaded = 0;
};
template <> CUserMapConfig CStaticObject<CUserMapConfig>::m_Instance;
