// CGPSAddreeParseManager: turns GPS positions into address and city texts. Sources,
// asked in this order: geokit's immediate answer (what its geocoder has learnt), the
// local address cache (qlvAddress.db through CLocalDatabaseMgr), and, when asked
// for, the position as text. Unknown positions are sent to geokit's geocoder as
// asynchronous requests; their answers are collected and written to the cache in
// batches (more than 100 answers, or 30000 ms after the list was last seen empty)
// by the manager's worker, which wakes every 500 ms.
//
// Positions are millionths of a degree in the system terminals report (0); the
// geocoder is asked with positions converted into the current map's system, the
// cache is keyed by the unconverted ones.
//
// Process-wide singleton (load-order object 16). Init (after login) opens the
// geocoder and starts the worker; Free stops both, answers every pooled request
// once with result 0 and empty texts and discards pending address and track
// requests; answers already collected are written to the cache before it returns.
// Requests carry counter-issued identities (never a pointer value), entered in
// their table before geokit is asked, so an answer that comes at once is not lost
// and a late answer for a discarded request finds nothing. A position already
// waiting for an answer is not asked again.
//
// The geocoding service comes from section "Geocoder" of the map INI file (keys
// "ServiceUrl", "Language", "RatePerSecond", "TimeoutMs", "MaxInFlight") unless
// SetGeocoderService named one; without a URL every request is refused.
//
// A failing service is told once per reason (geokit's reason, which leaves out
// the address and whatever else differs between requests failing the same way),
// not once per position: the first failure of each reason since Init is logged
// and handed to the failure hook, if one is set.
//
// Threads: any thread may call; geokit answers on its own threads. The request lock
// guards the pooled table, the result lock the address and track tables, the
// pending set and the result list; the two are never held together and neither is
// held while a caller's callback runs or the cache is written. Init and Free run
// on one controlling thread.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "basekit/foundation/core/MutexLock.h"
#include "basekit/foundation/core/StaticObject.h"
#include "basekit/foundation/core/ThreadBase.h"
#include "basekit/foundation/storage/LocalDatabaseRecords.h"
#include "basekit/model/GPSAddressRecords.h"
#include "basekit/model/ModelExport.h"

class CObjPool;

struct GeocoderServiceConfig {
    std::string url;       // "http[s]://host:port/path"
    std::string language;  // accept-language; empty: none
    int requestsPerSecond = 1;
    int timeoutMs = 10000;
    int maxInFlight = 2;
    std::string caFile;    // CAs trusted for https (PEM); empty: the system's store
};

class BASEKIT_API CGPSAddreeParseManager : public CThreadBase, public CStaticObject<CGPSAddreeParseManager> {
    friend class CStaticObject<CGPSAddreeParseManager>;

public:
    ~CGPSAddreeParseManager() override;

    int Init();
    int Free();
    int IsInit() const { return m_hGeocoder.load() != 0 ? 1 : 0; }
    void SetMapType(int type) { m_mapTypeOverride = type; }
    // The service used by the next Init (overrides the map INI file's section).
    void SetGeocoderService(const GeocoderServiceConfig& config);
    void ClearGeocoderService();
    // Called with the text of the first failure of each reason (UTF-8), on a
    // geokit thread, without a lock of the manager held. Empty: none.
    using ServiceFailureHook = std::function<void(const std::string& text)>;
    void SetServiceFailureHook(ServiceFailureHook hook);

    int GetGPSAddress(int lng, int lat, std::wstring& address);
    int GetGPSCity(int lng, int lat, std::wstring& city);
    int AddGPSAddressParseEx(int lng, int lat, int track, int checkFirst);
    int GetGPSAddressEx(int lng, int lat, std::wstring& address, int addIfMissing, int track, int positionFallback);
    int GetGPSAddressCity(int lng, int lat, std::wstring& address, std::wstring& city, int addIfMissing, int track,
                          int positionFallback);
    int GetGPSCityEx(int lng, int lat, std::wstring& city);
    void ClearTrackPoint();

    // A caller's request with its own callback. The record comes from TakeRequest
    // (or from the caller) and is handed back to the pool after its answer.
    int AddGPSAddressParse(_tagGPSAdressInfo* info);
    _tagGPSAdressInfo* TakeRequest();

    // What the last Init passed to the geocoder (type, sub-type), and the sizes of
    // the tables (tests); ResultCount includes a batch being written.
    void GetGeocoderType(int& type, int& subType) const;
    size_t PendingCount();
    size_t ResultCount();
    uint32_t GetGeocoderHandle() const { return m_hGeocoder.load(); }

protected:
    static void FUNParseAddressCB(int result, const wchar_t* address, const wchar_t* city, long request, int extra,
                                  void* user);
    void DoParseAddressCB(int result, const wchar_t* address, const wchar_t* city, long request, int extra);
    void LogServiceFailure();
    void CallBackParseAddress(_tagGPSAdressInfo* info, int result, const wchar_t* address, const wchar_t* city);
    uint32_t ThreadRun() override;

private:
    CGPSAddreeParseManager();
    using PendingKey = std::tuple<int, int, int>;  // lng, lat, track
    // Writes the collected answers to the cache: when due (more than 100, or
    // 30 s after the list was last seen empty), or at once (now).
    void Flush(bool now);

    std::atomic<uint32_t> m_hGeocoder{0};
    CMutexLock m_requestLock;
    std::map<long, _tagGPSAdressInfo*> m_pooled;
    std::unique_ptr<CObjPool> m_pool;
    int m_accept = 1;
    int m_mapTypeOverride = -1;
    CMutexLock m_resultLock;
    std::map<long, _tagGPSAddressInfoEx_S*> m_addressRequests;
    std::map<long, _tagGPSAddressInfoEx_S*> m_trackRequests;
    std::set<PendingKey> m_pendingPositions;
    std::vector<_tagGPSAddressInfoEx_S*> m_results;
    size_t m_inWrite = 0;  // answers of the batch being written
    std::atomic<long> m_nextRequest{1};
    int m_geocoderType = 0, m_geocoderSubType = 1;
    bool m_serviceSet = false;
    GeocoderServiceConfig m_service;
    std::set<std::string> m_toldReasons;  // under m_requestLock: service failures told since Init
    ServiceFailureHook m_failureHook;      // under m_requestLock
};
template <> CGPSAddreeParseManager CStaticObject<CGPSAddreeParseManager>::m_Instance;
