#include "basekit/model/VMgrMyMapInfomation.h"

#include <cstdint>
#include <cstring>

#include "basekit/foundation/storage/LocalDatabaseMgr.h"
#include "basekit/model/ModelEnv.h"

CVMgrMyMapInfomation* CVMgrMyMapInfomation::GetInstance() {
    static CVMgrMyMapInfomation instance;
    return &instance;
}

int CVMgrMyMapInfomation::AddMapMarker(const _tagGPSMapMarker& marker) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    _tagGPSMapMarker copy = marker;
    std::memset(copy.OwnedTexts, 0, sizeof(copy.OwnedTexts));
    m_markers[marker.MarkerID] = copy;
    return 1;
}

void CVMgrMyMapInfomation::DeleteAllMarker() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_markers.clear();
}

int CVMgrMyMapInfomation::FindMapMarkerEx(int id, _tagGPSMapMarkerEx** out) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    auto it = m_markers.find(static_cast<uint32_t>(id));
    if (it == m_markers.end()) return 0;
    if (out) *out = &it->second;
    return 1;
}

std::wstring CVMgrMyMapInfomation::GetMarkerName(int id) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    auto it = m_markers.find(static_cast<uint32_t>(id));
    if (it != m_markers.end()) return GetMarkerName(it->second);
    std::wstring name;
    GetAdminRegionAreaName(id, name);
    return name;
}

std::wstring CVMgrMyMapInfomation::GetMarkerName(const _tagGPSMapMarker& marker) {
    const std::string_view name(marker.Name, strnlen(marker.Name, sizeof(marker.Name)));
    return GetFormatUtf8() ? model::Utf8ToWide(name) : model::AnsiToWide(name);
}

std::wstring CVMgrMyMapInfomation::GetMarkerType(const _tagGPSMapMarker& marker) {
    return GetMarkerTypeFromTypeID(marker.MarkerType);
}

std::wstring CVMgrMyMapInfomation::GetMarkerTypeFromTypeID(int type) {
    switch (type) {
    case 1: return model::LangText(69109);
    case 2: return model::LangText(84125);
    case 3: return model::LangText(84126);
    case 4: return model::LangText(69110);
    case 10: return model::LangText(84124);
    default: return L"";
    }
}

int CVMgrMyMapInfomation::GetAdminRegionAreaName(int id, std::wstring& name) {
    name.clear();
    const int64_t code = int64_t{100000} - id;  // an id from a peer may be any value
    if (code < INT32_MIN || code > INT32_MAX) return 0;
    CLocalDatabaseMgr::GetInstance()->AR_GetName(static_cast<int>(code), name);
    return name.empty() ? 0 : 1;
}

int CVMgrMyMapInfomation::GetFormatUtf8() {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_utf8;
}

void CVMgrMyMapInfomation::SetFormatUtf8(int utf8) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_utf8 = utf8;
}
