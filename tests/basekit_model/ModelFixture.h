// Shared fixture of the vehicle-model tests: the real English language fragment,
// a fixed time zone and clock, record builders, and a small device-number index
// that answers the model's owner lookups in place of the registry (the fixture's
// peers, ModelPeers.h).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include <fstream>
#include <unistd.h>

#include "basekit/model/DevFunc.h"
#include "LanguageFixture.h"
#include "basekit/model/Factory.h"
#include "basekit/foundation/records/GPSRecords.h"
#include "basekit/foundation/text/Language.h"
#include "basekit/model/ModelEnv.h"
#include "basekit/model/ModelPeers.h"
#include "basekit/model/VehicleBase.h"
#include "basekit/model/VehicleFunc.h"
#include "platform/core/Tick.h"
#include "platform/core/Time.h"
#include "tests/common/ModelSettings.h"

namespace modeltest {

// Device number -> vehicle, as the registry's FindVehicleFromDev answers it.
class OwnerIndex {
public:
    static OwnerIndex& Get() {
        static OwnerIndex index;
        return index;
    }
    void Add(const std::string& idno, CVehicleBase* v) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_map[idno] = v;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_map.clear();
    }
    CVehicleFunc Find(const char* idno) {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = idno ? m_map.find(idno) : m_map.end();
        return it == m_map.end() ? CVehicleFunc() : CVehicleFunc(it->second);
    }

private:
    std::mutex m_mutex;
    std::map<std::string, CVehicleBase*> m_map;
};

// The fixture's peers: owner lookups from the OwnerIndex, everything else the
// library's. A test that replaces more derives from it.
class FixturePeers : public CModelPeers {
public:
    CVehicleFunc FindVehicleFromDev(const char* idno) override { return OwnerIndex::Get().Find(idno); }
    CVehicleFunc FindOwnerOfDevice(const CDevBase* dev) override {
        return dev ? FindVehicleFromDev(dev->GetDevIDNOForChar()) : CVehicleFunc();
    }
};

// Hands the model the given peers for the life of this object.
class UsePeers {
public:
    explicit UsePeers(CModelPeers& peers) : m_previous(model::ReplacePeers(&peers)) {}
    ~UsePeers() { model::ReplacePeers(m_previous); }
    UsePeers(const UsePeers&) = delete;
    UsePeers& operator=(const UsePeers&) = delete;

private:
    CModelPeers* m_previous;
};

// Server generation, age and person mode, on the foundation's managers.
using modelsettings::SetPeopleMode;
using modelsettings::SetServer;

inline std::string SourceDir() {
    if (const char* src = std::getenv("FLEET_SOURCE_DIR")) return src;
    return MODEL_TEST_SOURCE_DIR;
}

// The real English fragment of the model, as a language file of its own (section
// "STRING") in a private temporary folder, loaded into the foundation's table.
inline std::wstring ModelLanguageFile() {
    static const basekit_test::TempLanguageFile temp("basekit_model_lang", {"/lang/english/20-model.ini"},
                                                     SourceDir());
    return temp.WidePath();
}

inline void SetText(char* field, std::size_t width, const char* text) {
    std::memset(field, 0, width);
    std::memcpy(field, text, std::min(width, std::strlen(text)));
}

inline _tagGPSVehiDevRelation DevRecord(const char* idno, int id, const char* channels = "1,2,3,4") {
    _tagGPSVehiDevRelation r;
    std::memset(&r, 0, sizeof(r));
    r.DevID = id;
    SetText(r.DevIDNO, sizeof(r.DevIDNO), idno);
    SetText(r.ChnList, sizeof(r.ChnList), channels);
    r.DevKind = 1;
    return r;
}

inline _GPSVehicleState State(const char* idno, _tagGPSTime t, bool valid = true, int lng = 114000000,
                              int lat = 22000000) {
    _GPSVehicleState s;
    std::memset(&s, 0, sizeof(s));
    SetText(s.DevIDNO, sizeof(s.DevIDNO), idno);
    s.Gps.Time = t;
    s.Gps.Status1 = valid ? 1u : 0u;
    s.Gps.Longitude = lng;
    s.Gps.Latitude = lat;
    return s;
}

inline _tagGPSTime T(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return gpsrec::MakeTime(y, mo, d, h, mi, s);
}

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC0", 1);
        tzset();
        modelsettings::Reset();
        SetServer(false, true);
        SetPeopleMode(false, false);
        CLanguage::GetInstance()->LoadLangFile(ModelLanguageFile());
        ASSERT_EQ(CLanguage::GetInstance()->GetCurrentFile(), ModelLanguageFile());
        m_previousPeers = model::ReplacePeers(&m_peers);
        OwnerIndex::Get().Clear();
        SetNow(2026, 6, 15, 12, 0, 0);
    }
    void TearDown() override {
        for (CVehicleBase* v : m_vehicles) CFactory::GetInstance()->DeleteVehicleObject(v);
        m_vehicles.clear();
        OwnerIndex::Get().Clear();
        model::ReplacePeers(m_previousPeers);
        platform::testclock::Reset();
    }

    static void SetNow(int y, int mo, int d, int h, int mi, int s) {
        basekit_test::SetFixedLocalTime(y, mo, d, h, mi, s);
    }

    // A vehicle owned by the fixture, with devices made from the records (each
    // device's creation reference passes to the vehicle's list).
    CVehicleBase* MakeVehicle(const char* number, std::initializer_list<_tagGPSVehiDevRelation> devices,
                              int devType = 1) {
        CVehicleBase* v = CFactory::GetInstance()->CreateVehicleObject();
        _tagGPSDevInfo info;
        std::memset(&info, 0, sizeof(info));
        info.VehiID = static_cast<int>(m_vehicles.size()) + 100;
        SetText(info.VehiIDNO, sizeof(info.VehiIDNO), number);
        info.LayoutKind = 1;
        info.ChnCount = 4;
        v->SetDevInfo(&info);
        for (const auto& rec : devices) {
            CDevBase* d = CFactory::GetInstance()->CreateDeviceObject(devType);
            d->SetDevRelationInfo(&rec);
            d->SetDevVehicleHandle(v);
            v->AddDevice(d);
            OwnerIndex::Get().Add(gpsrec::FieldText(rec.DevIDNO), v);
        }
        m_vehicles.push_back(v);
        return v;
    }

    std::vector<CVehicleBase*> m_vehicles;
    FixturePeers m_peers;
    CModelPeers* m_previousPeers = nullptr;
};

}  // namespace modeltest
