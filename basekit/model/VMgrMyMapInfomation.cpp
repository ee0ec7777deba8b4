/*
 * Puts marker lookups, text decoding, listings and coordinate conversion in front of a
 * CMyMapMarkerStore, and manages the coordinate strings of _tagGPSMapMarkerEx records.
 * IsLongTextMarker decides where a record keeps its coordinates: in two heap strings the record
 * owns, or in the fixed fields of its base part. Listings take a snapshot from the store and hand
 * the caller a newly allocated array. Names and remarks are decoded when they are read, by the
 * store's UTF-8 setting.
 */
#include "basekit/model/VMgrMyMapInfomation.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/text/TextConvert.h"
#include "basekit/model/AdministrativeRegion.h"
#include "basekit/model/GpsConvert.h"
#include "basekit/model/ModelEnv.h"
#include "basekit/model/MyMapMarkerStore.h"

namespace {

// Gives an empty string, not null, for null text, and cuts longer text to GPS_MARKER_LONG_TEXT - 1
// characters. The new[] here pairs with the delete[] in ReleaseGPSMarkerEx.
char* OwnedCopy(const char* text) {
    const size_t n = text ? strnlen(text, GPS_MARKER_LONG_TEXT - 1) : 0;
    char* out = new char[n + 1];
    if (n) std::memcpy(out, text, n);
    out[n] = 0;
    return out;
}

// Clearing the whole field first leaves no old bytes behind and guarantees the terminator: a text
// of 300 characters keeps its first 255.
void FieldCopy(char (&field)[256], const char* text) {
    std::memset(field, 0, sizeof(field));
    if (text) std::memcpy(field, text, strnlen(text, sizeof(field) - 1));
}

// count is set even when out is null, so a caller can ask for the number alone. With a count of 0,
// *out is left untouched. The bytes are copied with memcpy, so T must be a plain record without
// owned pointers. After a failed allocation *out is null while count still holds the size, so
// callers must test the pointer.
template <typename T>
int HandOut(const std::vector<T>& items, T** out, int& count) {
    count = static_cast<int>(items.size());
    if (count == 0 || !out) return 1;
    *out = static_cast<T*>(BasekitAllocArray(items.size() * sizeof(T)));
    if (*out) std::memcpy(static_cast<void*>(*out), items.data(), items.size() * sizeof(T));
    return 1;
}

// This filter and IsPoint share no type, so a marker passes at most one of them; type 4 passes
// neither.
bool IsMarkerOrArea(int t) { return t == 2 || t == 3 || t == 10 || t == -3; }
bool IsPoint(int t) { return t == 1; }

}  // namespace

// Frees the strings but not the record itself. Both pointers must be null or come from new[]
// before the call; setting them to null afterwards makes a repeated call harmless.
void ReleaseGPSMarkerEx(_tagGPSMapMarkerEx* m) {
    if (!m) return;
    delete[] m->LongitudeText;
    delete[] m->LatitudeText;
    m->LongitudeText = nullptr;
    m->LatitudeText = nullptr;
}

// dst must be initialised, because its old strings are freed first, even when src is null. src and
// dst must be different records, since src's strings are read after that release.
void CopyGPSMarkerEx(const _tagGPSMapMarkerEx* src, _tagGPSMapMarkerEx* dst) {
    ReleaseGPSMarkerEx(dst);
    if (!src || !dst) return;
    // Assigns only the base part, so the owned pointers are not copied; two records sharing them
    // would free the same strings twice.
    static_cast<_tagGPSMapMarker&>(*dst) = static_cast<const _tagGPSMapMarker&>(*src);
    if (IsLongTextMarker(src->MarkerType)) {
        dst->LongitudeText = OwnedCopy(src->LongitudeText);
        dst->LatitudeText = OwnedCopy(src->LatitudeText);
    }
}

// m->MarkerType must be set before the call, because it selects the storage. The texts must not
// point into m's own heap strings, which are freed before the copy.
void CopyGPSMarkerEx(const char* longitudes, const char* latitudes, _tagGPSMapMarkerEx* m) {
    if (!m) return;
    ReleaseGPSMarkerEx(m);
    if (IsLongTextMarker(m->MarkerType)) {
        m->LongitudeText = OwnedCopy(longitudes);
        m->LatitudeText = OwnedCopy(latitudes);
    } else {
        FieldCopy(m->Longitude, longitudes);
        FieldCopy(m->Latitude, latitudes);
    }
}

void CopyGPSMarkerEx(const wchar_t* longitudes, const wchar_t* latitudes, _tagGPSMapMarkerEx* m) {
    const std::string x = WideToAnsiStr(longitudes ? longitudes : L""), y = WideToAnsiStr(latitudes ? latitudes : L"");
    CopyGPSMarkerEx(x.c_str(), y.c_str(), m);
}

CVMgrMyMapInfomation::CVMgrMyMapInfomation() : m_store(std::make_unique<CMyMapMarkerStore>()) {}

CVMgrMyMapInfomation::~CVMgrMyMapInfomation() { DeleteAllMarker(); }

int CVMgrMyMapInfomation::AddMapMarker(const _tagGPSMapMarker& m) { return m_store->Add(m); }
int CVMgrMyMapInfomation::AddMapMarkerEx(const _tagGPSMapMarkerEx& m) { return m_store->AddEx(m); }
int CVMgrMyMapInfomation::AddMapLine(const _tagGPSMapLine& l) { return m_store->AddLine(l); }
void CVMgrMyMapInfomation::DelMapMarkerEx(int id) { m_store->Delete(id); }
void CVMgrMyMapInfomation::DeleteAllMarker() { m_store->DeleteAll(); }
int CVMgrMyMapInfomation::FindMapMarker(int id, _tagGPSMapMarker& out) { return m_store->Find(id, out); }
int CVMgrMyMapInfomation::FindMapMarkerEx(int id, _tagGPSMapMarkerEx** out) { return m_store->FindEx(id, out); }
int CVMgrMyMapInfomation::FindMapMarkerEx(const char* name, _tagGPSMapMarkerEx** out) {
    return m_store->FindEx(name, out);
}
int CVMgrMyMapInfomation::FindMapMarkerType(int id, int& type) { return m_store->FindType(id, type); }
int CVMgrMyMapInfomation::FindMapLine(int id, _tagGPSMapLine& out) { return m_store->FindLine(id, out); }

// Accepts only type 4 and leaves out untouched for other types. Coordinate text longer than the
// line's fields is cut to fit with its terminator.
int CVMgrMyMapInfomation::MarkerExToLine(const _tagGPSMapMarkerEx& m, _tagGPSMapLine& out) {
    if (m.MarkerType != 4) return 0;
    out.Marker = m;
    std::memset(out.Longitude, 0, sizeof(out.Longitude));
    std::memset(out.Latitude, 0, sizeof(out.Latitude));
    if (m.LongitudeText) std::memcpy(out.Longitude, m.LongitudeText, strnlen(m.LongitudeText, sizeof(out.Longitude) - 1));
    if (m.LatitudeText) std::memcpy(out.Latitude, m.LatitudeText, strnlen(m.LatitudeText, sizeof(out.Latitude) - 1));
    return 1;
}

// The length is bounded by width because a full fixed field may have no terminator.
std::wstring CVMgrMyMapInfomation::DecodeText(const char* text, size_t width) {
    const int n = static_cast<int>(strnlen(text, width));
    return m_store->GetFormatUtf8() ? Utf8ToWide(text, n) : AnsiToWide(text, n);
}

// The store is asked first; an id it does not know is then tried as an administrative region, and
// the name stays empty if that fails too.
std::wstring CVMgrMyMapInfomation::GetMarkerName(int id) {
    _tagGPSMapMarker m;
    if (m_store->Find(id, m)) return GetMarkerName(m);
    std::wstring name;
    GetAdminRegionName(id, name);
    return name;
}

std::wstring CVMgrMyMapInfomation::GetMarkerName(const _tagGPSMapMarker& m) {
    return DecodeText(m.Name, sizeof(m.Name));
}

// Unlike GetMarkerName, an unknown id gives an empty string with no region lookup.
std::wstring CVMgrMyMapInfomation::GetMarkerRemark(int id) {
    _tagGPSMapMarker m;
    return m_store->Find(id, m) ? GetMarkerRemark(m) : std::wstring();
}

std::wstring CVMgrMyMapInfomation::GetMarkerRemark(const _tagGPSMapMarker& m) {
    return DecodeText(m.Remark, sizeof(m.Remark));
}

std::wstring CVMgrMyMapInfomation::GetMarkerType(int id) {
    int type = 0;
    return m_store->FindType(id, type) ? GetMarkerTypeFromTypeID(type) : std::wstring();
}

std::wstring CVMgrMyMapInfomation::GetMarkerType(const _tagGPSMapMarker& m) { return GetMarkerTypeFromTypeID(m.MarkerType); }

std::wstring CVMgrMyMapInfomation::GetMarkerTypeFromTypeID(int type) {
    switch (type) {
        case 1: return model::LangText(69109);
        case 2: return model::LangText(84125);
        case 3: return model::LangText(84126);
        case 4: return model::LangText(69110);
        case 10: return model::LangText(84124);
        // Types without a case, -3 among them, have no display text.
        default: return std::wstring();
    }
}

int CVMgrMyMapInfomation::GetMarkerTypeCount(int type) { return m_store->TypeCount(type); }
int CVMgrMyMapInfomation::GetMarkerTypeCount(const _tagGPSMapMarker& m) { return m_store->TypeCount(m.MarkerType); }

int CVMgrMyMapInfomation::GetAllMyMapMarker(_tagGPSMapMarker** out, int& count) {
    return HandOut(m_store->Markers(&IsMarkerOrArea), out, count);
}

int CVMgrMyMapInfomation::GetAllMyMapPoint(_tagGPSMapMarker** out, int& count) {
    return HandOut(m_store->Markers(&IsPoint), out, count);
}

int CVMgrMyMapInfomation::GetAllMyMapLine(_tagGPSMapLine** out, int& count) {
    const std::vector<int> ids = m_store->Lines();
    count = static_cast<int>(ids.size());
    if (count == 0 || !out) return 1;
    auto* lines = static_cast<_tagGPSMapLine*>(BasekitAllocArray(ids.size() * sizeof(_tagGPSMapLine)));
    *out = lines;
    if (!lines) return 1;
    int filled = 0;
    // filled advances only on success, so the next line found takes the slot of a missing one: of
    // 3 ids with the second deleted, slots 0 and 1 are filled and count becomes 2. If all are
    // gone, count is 0 but *out still holds an array the caller must free.
    for (int id : ids)
        if (m_store->FindLine(id, lines[filled])) ++filled;
    count = filled;  // a line deleted meanwhile is left out
    return 1;
}

int CVMgrMyMapInfomation::GetAllMyMapMarkerEx(int** ids, int& count, int excludeMask) {
    return HandOut(m_store->Ids(excludeMask), ids, count);
}

// A null types lists the ids with nothing excluded, while an empty list (n of 0 or less) selects
// none and leaves ids untouched.
int CVMgrMyMapInfomation::GetAllMyMapMarkerExFormType(int** ids, int& count, const int* types, int n) {
    if (!types) return GetAllMyMapMarkerEx(ids, count, 0);
    if (n <= 0) {
        count = 0;
        return 1;
    }
    int keep = 0;
    // Each type sets the bit of its low five bits: types 2 and 10 give 0x404, and the inverted
    // mask excludes every other bit. Type -3 maps to bit 29, which it shares with type 29.
    for (int i = 0; i < n; ++i) keep |= 1 << (types[i] & 31);
    return GetAllMyMapMarkerEx(ids, count, ~keep);
}

// Returns 0 only for a null marker, leaving both outputs untouched.
int CVMgrMyMapInfomation::GetCurMapJingWeiDu(const _tagGPSMapMarkerEx* m, std::wstring& longitudes,
                                             std::wstring& latitudes) {
    if (!m) return 0;
    CGpsConvert* c = CGpsConvert::GetInstance();
    const int current = c->GetCurMapType();
    const int drawn = m->MapType;
    // Both stay 0 when the marker was drawn on the current map type. For a drawn type outside the
    // four listed below, source equals target, so the pair asks for no change of system.
    int source = 0, target = 0;
    if (current != drawn) {
        target = c->MapType2MapGPSType(current);
        // The system of the map the marker was drawn on (the same rule as MarkerConvert).
        source = (drawn == 0 || drawn == 3 || drawn == 9 || drawn == 12) ? c->MapType2MapGPSType(drawn) : target;
    }
    // ConvertStr takes C strings, so the fixed fields are copied up to their bounded length into
    // terminated strings; a null owned string counts as empty.
    const bool owned = IsLongTextMarker(m->MarkerType);
    const std::string lngs = owned ? std::string(m->LongitudeText ? m->LongitudeText : "")
                                   : std::string(m->Longitude, strnlen(m->Longitude, sizeof(m->Longitude)));
    const std::string lats = owned ? std::string(m->LatitudeText ? m->LatitudeText : "")
                                   : std::string(m->Latitude, strnlen(m->Latitude, sizeof(m->Latitude)));
    c->ConvertStr(source, lngs.c_str(), lats.c_str(), target, longitudes, latitudes);
    return 1;
}

int CVMgrMyMapInfomation::GetAdminRegionName(int id, std::wstring& name) {
    name.clear();
    // Region ids count down from 100000: id -10000 gives code 110000. The subtraction is done in
    // 64 bits because the lowest int id gives 2147583648, which is above INT32_MAX and is rejected
    // below.
    const int64_t code = int64_t{100000} - id;  // an id from a peer may be any value
    if (code < INT32_MIN || code > INT32_MAX) return 0;
    name = CAdministrativeRegion::GetInstance()->GetName(static_cast<int>(code));
    return name.empty() ? 0 : 1;
}

int CVMgrMyMapInfomation::GetAdminRegionAreaName(int id, std::wstring& name) { return GetAdminRegionName(id, name); }

int CVMgrMyMapInfomation::GetFormatUtf8() { return m_store->GetFormatUtf8(); }
void CVMgrMyMapInfomation::SetFormatUtf8(int utf8) { m_store->SetFormatUtf8(utf8); }
