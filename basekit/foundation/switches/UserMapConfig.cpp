/*
 * Holds one copy of the user's map settings and formats its centre as text, with a zero longitude
 * marking both halves unset.
 */
#include "basekit/foundation/switches/UserMapConfig.h"

#include <cstring>

#include "basekit/foundation/switches/ValueTexts.h"

CUserMapConfig::CUserMapConfig() { std::memset(&m_config, 0, sizeof(m_config)); }
CUserMapConfig::~CUserMapConfig() = default;

void CUserMapConfig::SetUserMapConfig(int valid, const _tagUserMapConfig* config) {
    if (valid && config) std::memcpy(&m_config, config, sizeof(m_config));
    // Set even when nothing was copied, so the wait for settings ends.
    m_nLoaded = 1;
}

std::wstring CUserMapConfig::GetCentreLong() const {
    return m_config.nCentreLong != 0 ? GetLat(m_config.nCentreLong) : std::wstring();
}

std::wstring CUserMapConfig::GetCentreLat() const {
    return m_config.nCentreLong != 0 ? GetLat(m_config.nCentreLat) : std::wstring();
}
