/*
 * Turns positions into addresses and cities through geokit's geocoder and keeps the answers in the
 * local database. Init opens the geocoder and starts the worker thread; Free undoes both and
 * settles what is still open. Requests take one of two paths: a pooled request gets its answer
 * through its own callback, while a position asked through AddGPSAddressParseEx is recorded, and
 * its answer waits in m_results until Flush writes a batch. Lookups ask geokit first and the
 * database second. m_requestLock guards pooled requests and failure reporting, m_resultLock the
 * recorded positions and results; the two are never held together.
 */
#include "basekit/model/GPSAddreeParseManager.h"

#include <algorithm>

#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "basekit/foundation/core/AutoLock.h"
#include "basekit/foundation/core/LogWriter.h"
#include "basekit/foundation/core/TimeUtils.h"
#include "basekit/foundation/storage/LocalDatabaseMgr.h"
#include "basekit/foundation/switches/ValueTexts.h"
#include "basekit/model/GPSAdressPool.h"
#include "basekit/model/GpsConvert.h"
#include "basekit/model/ModelEnv.h"
#include "outside/geokit/geokit.h"
#include "platform/core/Codec.h"
#include "platform/core/Ini.h"
#include "platform/core/Tick.h"

namespace {

constexpr int kItemMapType = 9;
constexpr int kItemGeocoderMapType = 203;
constexpr int kItemParseAddress = 345;
constexpr int kItemEnableSqlite = 351;
constexpr int kBufferChars = 260;
// A batch goes out early only above this count: 100 waiting results still wait for the time limit,
// 101 do not.
constexpr size_t kBatchAbove = 100;
constexpr uint32_t kFlushAfterMs = 30000;
constexpr uint32_t kWakeMs = 500;

// One flush time per process.
uint32_t g_flushTick = platform::GetTickCount();

bool ParseOn() { return model::ReadIniInt(kItemParseAddress) != 0; }
bool CacheOn() { return model::ReadIniInt(kItemEnableSqlite) != 0; }

// The position converted from the terminals' system into the current map's.
void ToMapSystem(int& lng, int& lat) { CGpsConvert::GetInstance()->GPSConvert(0, lng, lat, -1); }

// A missing key gives an empty string. The text becomes UTF-8 because geokit's service
// configuration takes narrow strings.
std::string IniText(const std::wstring& file, const wchar_t* key) {
    wchar_t buffer[1024] = {};
    platform::GetProfileString(L"Geocoder", key, L"", buffer, 1024, file.c_str());
    return platform::WideToUtf8(buffer);
}

}  // namespace

CGPSAddreeParseManager::CGPSAddreeParseManager() : m_pool(std::make_unique<CObjPool>(10, 1024)) {}

CGPSAddreeParseManager::~CGPSAddreeParseManager() {
    // The worker must end before this object goes (it runs ThreadRun of it).
    Free();
    {
        CAutoLock lock(&m_requestLock);
        for (auto& [id, info] : m_pooled) m_pool->Release(info);
        m_pooled.clear();
    }
    CAutoLock lock(&m_resultLock);
    for (auto* r : m_results) delete r;
    m_results.clear();
}

// Only Init reads these settings, so a geocoder that is already open keeps its old ones until Free
// and the next Init. While they are set, the map configuration file is not consulted.
void CGPSAddreeParseManager::SetGeocoderService(const GeocoderServiceConfig& config) {
    m_service = config;
    m_serviceSet = true;
}

void CGPSAddreeParseManager::ClearGeocoderService() {
    m_service = GeocoderServiceConfig{};
    m_serviceSet = false;
}

void CGPSAddreeParseManager::GetGeocoderType(int& type, int& subType) const {
    type = m_geocoderType;
    subType = m_geocoderSubType;
}

// Returns 1 when it opened the geocoder and 0 when it was already open. A service that cannot be
// used is only logged; the geocoder stays open and the worker still starts.
int CGPSAddreeParseManager::Init() {
    if (IsInit()) return 0;
    {
        CAutoLock lock(&m_requestLock);
        m_toldReasons.clear();  // a new session tells each failure again
    }
    // The geocoder type comes from item 203, or from the map type in item 9 when that is -1; an
    // override other than -1 beats both. Types 3, 9 and 12 are kept with subtype 4, and the rest
    // become type 0 with subtype 1. So 203 = -1 with item 9 = 12 opens type 12, subtype 4.
    int mapType = model::ReadIniInt(kItemGeocoderMapType);
    if (mapType == -1) mapType = model::ReadIniInt(kItemMapType);
    if (m_mapTypeOverride != -1) mapType = m_mapTypeOverride;
    if (mapType == 3 || mapType == 9 || mapType == 12) {
        m_geocoderType = mapType;
        m_geocoderSubType = 4;
    } else {
        m_geocoderType = 0;
        m_geocoderSubType = 1;
    }
    uint32_t handle = 0;
    MAP_OpenGeocoder(m_geocoderType, 100000, m_geocoderSubType, &handle);
    GeocoderServiceConfig service = m_service;
    if (!m_serviceSet) {
        const std::wstring file = CConfigLumaraINI::GetInstance()->GetFilePath(CFGFILE_MAP);
        if (!file.empty()) {
            service.url = IniText(file, L"ServiceUrl");
            service.language = IniText(file, L"Language");
            service.requestsPerSecond = platform::GetProfileInt(L"Geocoder", L"RatePerSecond", 1, file.c_str());
            service.timeoutMs = platform::GetProfileInt(L"Geocoder", L"TimeoutMs", 10000, file.c_str());
            service.maxInFlight = platform::GetProfileInt(L"Geocoder", L"MaxInFlight", 2, file.c_str());
            service.caFile = IniText(file, L"CaFile");
        }
    }
    // Requests go out in the current map's system (see ToMapSystem); the service
    // is asked in WGS-84, so geokit converts back.
    const int inputSystem = CGpsConvert::GetInstance()->MapType2MapGPSType(model::ReadIniInt(kItemMapType));
    // The configuration points into the strings of the local service copy, which must therefore
    // live until the call below has returned.
    MAP_GeocoderConfig config{service.url.c_str(), service.language.c_str(), service.requestsPerSecond,
                              service.timeoutMs, service.maxInFlight, 0, inputSystem, service.caFile.c_str()};
    if (MAP_SetGeocoderService(handle, &config) != 0)
        GetLogWriter()->Log(2, L"CGPSAddreeParseManager::Init geocoding service \"%s\" not usable",
                            platform::Utf8ToWide(service.url).c_str());
    MAP_SetGeocoderCBEx(handle, this, &CGPSAddreeParseManager::FUNParseAddressCB);
    // The handle is published after the service and the callback are set, so a thread that reads
    // it finds a configured geocoder.
    m_hGeocoder.store(handle);
    {
        CAutoLock lock(&m_resultLock);
        // With nothing waiting, the flush interval starts now and not at process start; otherwise
        // the first answer could go out alone as a batch.
        if (m_results.empty()) g_flushTick = platform::GetTickCount();
    }
    StartThread();
    return 1;
}

// The order matters: the worker stops first, then the geocoder closes, and only then are the open
// requests settled and the last results written.
int CGPSAddreeParseManager::Free() {
    if (!IsInit()) return 0;
    StopThread(0xFFFFFFFF);
    MAP_CloseGeocoder(m_hGeocoder.load());
    m_hGeocoder.store(0);
    std::map<long, _tagGPSAdressInfo*> pooled;
    {
        CAutoLock lock(&m_requestLock);
        pooled.swap(m_pooled);
    }
    // Requests still open are answered with result 0 and empty texts, so their callers do not wait
    // for good. The map was swapped out first, so the callbacks run without the lock.
    for (auto& [id, info] : pooled) {
        CallBackParseAddress(info, 0, L"", L"");
        m_pool->Release(info);
    }
    // The answers collected since the last batch go to the cache now: the
    // worker that would have written them is stopped, and a process that ends
    // after Free would lose up to 30 s of addresses.
    Flush(true);
    CAutoLock lock(&m_resultLock);
    // Recorded positions have no callback to tell, so their records are just deleted. Clearing the
    // pending set lets the same positions be asked again after the next Init.
    for (auto& [id, r] : m_addressRequests) delete r;
    for (auto& [id, r] : m_trackRequests) delete r;
    m_addressRequests.clear();
    m_trackRequests.clear();
    m_pendingPositions.clear();
    return 1;
}

// Expects coordinates already in the current map's system; the Ex variants convert before calling.
// On failure the address keeps its old value, which is why those callers clear it first.
int CGPSAddreeParseManager::GetGPSAddress(int lng, int lat, std::wstring& address) {
    if (!ParseOn()) return 0;
    wchar_t buffer[kBufferChars] = {};
    // Passing one less than the buffer size leaves the last zeroed element as terminator.
    if (MAP_GetCeoAddress(m_hGeocoder.load(), GetLang(lng).c_str(), GetLat(lat).c_str(), buffer, kBufferChars - 1) != 0)
        return 0;
    address = buffer;
    return 1;
}

// Unlike GetGPSAddress, this succeeds with an empty city when address parsing is switched off.
int CGPSAddreeParseManager::GetGPSCity(int lng, int lat, std::wstring& city) {
    if (!ParseOn()) {
        city.clear();
        return 1;
    }
    wchar_t buffer[kBufferChars] = {};
    if (MAP_GetCeoCity(m_hGeocoder.load(), GetLang(lng).c_str(), GetLat(lat).c_str(), buffer, kBufferChars - 1) != 0)
        return 0;
    city = buffer;
    return 1;
}

_tagGPSAdressInfo* CGPSAddreeParseManager::TakeRequest() { return m_pool->Take(); }

// Without a callback the position goes out as a track request with id 0, whose answer
// DoParseAddressCB ignores. With one, an accepted request belongs to this manager until its
// callback has run and it returns to the pool.
int CGPSAddreeParseManager::AddGPSAddressParse(_tagGPSAdressInfo* info) {
    if (!IsInit() || !info || m_accept == 0) return 0;
    // Like every request, asked in the current map's system (geokit converts back).
    int x = info->nJingDu, y = info->nWeiDu;
    ToMapSystem(x, y);
    const std::wstring lng = GetLang(x), lat = GetLat(y);
    if (!info->pfnCallback)
        return MAP_GeocoderTrackAddress(m_hGeocoder.load(), lng.c_str(), lat.c_str(), 0) == 0 ? 1 : 0;
    const long id = m_nextRequest.fetch_add(1);
    {
        // The request is entered before it is sent, because the answer may arrive on another
        // thread before the call returns and would then find no entry.
        CAutoLock lock(&m_requestLock);
        m_pooled[id] = info;
    }
    if (MAP_GeocoderAddress(m_hGeocoder.load(), lng.c_str(), lat.c_str(), id) == 0) return 1;
    CAutoLock lock(&m_requestLock);
    // A refused request leaves the map, so neither a late answer nor Free runs its callback.
    m_pooled.erase(id);
    return 0;
}

// Returns 1 when the position is known, already pending or newly sent, and 0 when it is refused; a
// zero in either coordinate is refused. Keys and records hold the unconverted coordinates, and the
// track flag is part of the key, so one position can be pending once for each kind.
int CGPSAddreeParseManager::AddGPSAddressParseEx(int lng, int lat, int track, int checkFirst) {
    if (!ParseOn() || !IsInit() || m_accept == 0 || lng == 0 || lat == 0) return 0;
    const PendingKey key{lng, lat, track ? 1 : 0};
    {
        // A position already asked is answered as asked without looking it up again.
        CAutoLock lock(&m_resultLock);
        if (m_pendingPositions.count(key)) return 1;
    }
    if (checkFirst) {
        std::wstring scratch;
        // The zero arguments matter: adding a missing position would lead back into this method,
        // and the position fallback would pass for a found address.
        GetGPSAddressEx(lng, lat, scratch, 0, 0, 0);
        if (!scratch.empty()) return 1;
    }
    const long id = m_nextRequest.fetch_add(1);
    {
        CAutoLock lock(&m_resultLock);
        // The lock was free during the lookup, so another thread may have asked for the same
        // position since the first check. The insert decides which of them sends.
        if (!m_pendingPositions.insert(key).second) return 1;  // already asked, answer pending
        auto* record = new _tagGPSAddressInfoEx_S{lng, lat, {}, {}};
        (track ? m_trackRequests : m_addressRequests)[id] = record;
    }
    int x = lng, y = lat;
    ToMapSystem(x, y);
    const std::wstring lngText = GetLang(x), latText = GetLat(y);
    const int r = track ? MAP_GeocoderTrackAddress(m_hGeocoder.load(), lngText.c_str(), latText.c_str(), id)
                        : MAP_GeocoderAddress(m_hGeocoder.load(), lngText.c_str(), latText.c_str(), id);
    if (r == 0) return 1;
    CAutoLock lock(&m_resultLock);
    auto& table = track ? m_trackRequests : m_addressRequests;
    // The record is looked up again because DoParseAddressCB may already have taken it, and with
    // it the pending key. Only a record still in the table is deleted here.
    const auto it = table.find(id);
    if (it != table.end()) {
        delete it->second;
        table.erase(it);
        m_pendingPositions.erase(key);
    }
    return 0;
}

// Returns 1 whenever the address text is not empty, which includes the formatted position when
// positionFallback is set, so 1 does not prove that an address was found.
int CGPSAddreeParseManager::GetGPSAddressEx(int lng, int lat, std::wstring& address, int addIfMissing, int track,
                                            int positionFallback) {
    address.clear();
    if (ParseOn()) {
        int x = lng, y = lat;
        ToMapSystem(x, y);
        GetGPSAddress(x, y, address);
        // geokit is asked in the map's system, the database with the original coordinates, because
        // records are stored under those.
        if (address.empty() && CacheOn()) address = CLocalDatabaseMgr::GetInstance()->MA_FindAddress(lng, lat);
    }
    if (address.empty()) {
        if (addIfMissing) AddGPSAddressParseEx(lng, lat, track, 1);
        if (positionFallback) address = FormatGPSToStrEx(lng, lat);
    }
    return address.empty() ? 0 : 1;
}

int CGPSAddreeParseManager::GetGPSAddressCity(int lng, int lat, std::wstring& address, std::wstring& city,
                                              int addIfMissing, int track, int positionFallback) {
    address.clear();
    city.clear();
    if (ParseOn()) {
        int x = lng, y = lat;
        ToMapSystem(x, y);
        GetGPSAddress(x, y, address);
        GetGPSCity(x, y, city);
        // The database is asked only when the address is missing: a known address with an empty
        // city keeps the city empty.
        if (address.empty() && CacheOn()) CLocalDatabaseMgr::GetInstance()->MA_FindAddressCity(lng, lat, address, city);
    }
    if (address.empty()) {
        if (addIfMissing) AddGPSAddressParseEx(lng, lat, track, 1);
        if (positionFallback) address = FormatGPSToStrEx(lng, lat);
    }
    return address.empty() ? 0 : 1;
}

// Reads only what is already known; a missing city starts no request.
int CGPSAddreeParseManager::GetGPSCityEx(int lng, int lat, std::wstring& city) {
    city.clear();
    if (ParseOn()) {
        int x = lng, y = lat;
        ToMapSystem(x, y);
        GetGPSCity(x, y, city);
        if (city.empty() && CacheOn()) city = CLocalDatabaseMgr::GetInstance()->MA_FindCity(lng, lat);
    }
    return city.empty() ? 0 : 1;
}

void CGPSAddreeParseManager::ClearTrackPoint() {
    MAP_ClearTrackPoint(m_hGeocoder.load());
    CAutoLock lock(&m_resultLock);
    for (auto& [id, r] : m_trackRequests) {
        // Without this the position would count as pending for good and AddGPSAddressParseEx would
        // never send it again. An answer that still arrives finds no record and is dropped.
        m_pendingPositions.erase(PendingKey{r->nJingDu, r->nWeiDu, 1});
        delete r;
    }
    m_trackRequests.clear();
}

void CGPSAddreeParseManager::FUNParseAddressCB(int result, const wchar_t* address, const wchar_t* city, long request,
                                               int extra, void* user) {
    if (user) static_cast<CGPSAddreeParseManager*>(user)->DoParseAddressCB(result, address, city, request, extra);
}

// A failing service (certificate, CA file, name, time-out, refused redirect, ...)
// is told once per reason, not once per position: the reason is geokit's, without
// the address or anything else that varies from request to request.
void CGPSAddreeParseManager::LogServiceFailure() {
    char reason[256];
    char text[512];
    if (MAP_GeocoderLastFailure(m_hGeocoder.load(), reason, sizeof(reason), text, sizeof(text)) != 0) return;
    ServiceFailureHook hook;
    {
        CAutoLock lock(&m_requestLock);
        // Only the first report of a reason gets past this line until Init clears the set. The
        // hook is copied under the lock and called after it is released, so a slow hook does not
        // hold up requests.
        if (!m_toldReasons.insert(reason).second) return;
        hook = m_failureHook;
    }
    GetLogWriter()->Log(2, L"CGPSAddreeParseManager::LogServiceFailure geocoding service: %S", text);
    if (hook) hook(text);
}

void CGPSAddreeParseManager::SetServiceFailureHook(ServiceFailureHook hook) {
    CAutoLock lock(&m_requestLock);
    m_failureHook = std::move(hook);
}

// Receives every geocoder answer and matches it by request id. Pooled and recorded requests draw
// their ids from one counter, so an id is found in at most one of the tables.
void CGPSAddreeParseManager::DoParseAddressCB(int result, const wchar_t* address, const wchar_t* city, long request,
                                              int) {
    if (request == 0) return;
    if (!address) address = L"";
    if (!city) city = L"";
    if (result == 0) LogServiceFailure();
    _tagGPSAdressInfo* info = nullptr;
    {
        // Taking the entry out under the lock makes this call its only owner; Free swaps the same
        // map and so cannot answer or release it a second time. The callback then runs without the
        // lock.
        CAutoLock lock(&m_requestLock);
        const auto it = m_pooled.find(request);
        if (it != m_pooled.end()) {
            info = it->second;
            m_pooled.erase(it);
        }
    }
    if (info) {
        CallBackParseAddress(info, result, address, city);
        m_pool->Release(info);
    }
    CAutoLock lock(&m_resultLock);
    _tagGPSAddressInfoEx_S* record = nullptr;
    int track = 0;
    if (auto it = m_addressRequests.find(request); it != m_addressRequests.end()) {
        record = it->second;
        m_addressRequests.erase(it);
    } else if (auto t = m_trackRequests.find(request); t != m_trackRequests.end()) {
        record = t->second;
        track = 1;
        m_trackRequests.erase(t);
    }
    if (!record) return;
    // The key goes whatever the result, so a position whose request failed can be asked again.
    m_pendingPositions.erase(PendingKey{record->nJingDu, record->nWeiDu, track});
    if (result != 0 && *address) {
        // A usable answer passes the record on to m_results, where Flush later writes and deletes
        // it; a failed or empty one ends here.
        record->strAddress = address;
        record->strCity = city;
        m_results.push_back(record);
    } else {
        delete record;
    }
}

void CGPSAddreeParseManager::CallBackParseAddress(_tagGPSAdressInfo* info, int result, const wchar_t* address,
                                                  const wchar_t* city) {
    if (info && info->pfnCallback) info->pfnCallback(result, address, city, info->nParam2, info->nParam);
}

// Writes the waiting results when there are more than 100, when the interval has passed, or at
// once when now is set. An empty queue restarts the interval, so a first answer waits for others
// to join its batch.
void CGPSAddreeParseManager::Flush(bool now) {
    std::vector<_tagGPSAddressInfoEx_S*> batch;
    {
        CAutoLock lock(&m_resultLock);
        if (m_results.empty()) {
            g_flushTick = platform::GetTickCount();
            return;
        }
        if (!now && m_results.size() <= kBatchAbove && !IsTickElapsed(&g_flushTick, kFlushAfterMs)) return;
        // Swapping the results out keeps the lock short: new answers can queue while the database
        // writes. m_inWrite keeps the batch visible to ResultCount meanwhile.
        batch.swap(m_results);
        m_inWrite = batch.size();
    }
    if (CacheOn()) {
        const int r = CLocalDatabaseMgr::GetInstance()->MA_BetchInsert(batch.data(), static_cast<int>(batch.size()));
        if (r != 0)
            GetLogWriter()->Log(2, L"CGPSAddreeParseManager::Flush %d addresses not cached (result %d)",
                                static_cast<int>(batch.size()), r);
    }
    // The batch is freed whether or not it was written: a failed insert is logged and not retried,
    // and with the cache switched off nothing is stored.
    for (auto* r : batch) delete r;
    g_flushTick = platform::GetTickCount();
    CAutoLock lock(&m_resultLock);
    m_inWrite = 0;
}

// Looks every 500 ms whether a batch is due. The loop ends without a last write, which Free does
// after stopping the thread.
uint32_t CGPSAddreeParseManager::ThreadRun() {
    while (!WaitForStop(kWakeMs)) Flush(false);
    return 0;
}

// Counts recorded positions only; pooled requests with a callback are not included.
size_t CGPSAddreeParseManager::PendingCount() {
    CAutoLock lock(&m_resultLock);
    return m_addressRequests.size() + m_trackRequests.size();
}

// Includes the batch being written, so the count reaches zero only once Flush has finished with
// it.
size_t CGPSAddreeParseManager::ResultCount() {
    CAutoLock lock(&m_resultLock);
    return m_results.size() + m_inWrite;
}
