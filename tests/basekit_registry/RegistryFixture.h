// Shared fixture of the registry tests: the real English fragments of the model
// and the registry as one language file, a fixed time zone and clock, and builders
// of the caller's lists (vehicles with devices, groups) that a merge copies from.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "basekit/model/Factory.h"
#include "basekit/foundation/core/HostCallbacks.h"
#include "LanguageFixture.h"
#include "basekit/foundation/text/Language.h"
#include "basekit/model/ModelEnv.h"
#include "basekit/model/ModelPeers.h"
#include "basekit/model/RequestTalkbackMgr.h"
#include "basekit/model/VehicleBaseMgr.h"
#include "platform/core/Tick.h"
#include "platform/core/Time.h"
#include "tests/common/ModelSettings.h"

namespace regtest {

// Zeroes the whole field, then copies at most width bytes. The field ends in a zero only when text
// is shorter than width, because a longer text is cut and fills every byte.
inline void SetText(char* field, std::size_t width, const std::string& text) {
    std::memset(field, 0, width);
    std::memcpy(field, text.data(), std::min(width, text.size()));
}

// The model and registry fragments joined under [STRING] in a private folder.
inline std::wstring LanguageFile() {
    // Built on the first call and kept until the process ends, so the same path stays good for the
    // load in each later SetUp.
    static const basekit_test::TempLanguageFile temp(
        "basekit_registry_lang", {"/lang/english/20-model.ini", "/lang/english/21-registry.ini"}, FLEET_SOURCE_DIR);
    return temp.WidePath();
}

inline _tagGPSTime T(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return gpsrec::MakeTime(y, mo, d, h, mi, s);
}

struct DevSpec {
    int id;
    std::string idno;
    bool online = false;
    // All zeros means the device has no running state: AddDevice feeds one only when Year or Month
    // is set.
    _tagGPSTime time{};
};

// The caller's side of a merge: objects made with the factory, released by the
// destructor (the registry keeps copies, never these).
class Lists {
public:
    Lists() = default;
    // A copy would hold the same pointers, and both destructors would then release each object.
    Lists(const Lists&) = delete;
    ~Lists() {
        for (CVehicleBase* v : vehicles) CFactory::GetInstance()->DeleteVehicleObject(v);
        for (CDevGroup* g : groups) CFactory::GetInstance()->DeleteGroupObject(g);
    }

    CDevGroup* Group(int id, int parent, const std::string& name, int level = 1) {
        CDevGroup* g = CFactory::GetInstance()->CreateGroupObject();
        _tagGPSDEVGroup rec;
        // Fields not set below must read as zero, not as stack garbage.
        std::memset(&rec, 0, sizeof(rec));
        rec.GroupID = id;
        SetText(rec.GroupName, sizeof(rec.GroupName), name);
        rec.ParentID = parent;
        rec.Level = static_cast<int8_t>(level);
        g->SetGroupInfo(&rec);
        groups.push_back(g);
        return g;
    }

    CVehicleBase* Vehicle(int id, const std::string& idno, int group, std::initializer_list<DevSpec> devs = {},
                          int layoutKind = 1) {
        CVehicleBase* v = CFactory::GetInstance()->CreateVehicleObject();
        _tagGPSDevInfo info;
        std::memset(&info, 0, sizeof(info));
        info.VehiID = id;
        SetText(info.VehiIDNO, sizeof(info.VehiIDNO), idno);
        // Name and number start out equal; a test that needs them to differ changes one through
        // Edit.
        SetText(info.VehiName, sizeof(info.VehiName), idno);
        info.LayoutKind = layoutKind;
        info.GroupID = group;
        info.ChnCount = 4;
        v->SetDevInfo(&info);
        for (const DevSpec& d : devs) AddDevice(v, d);
        vehicles.push_back(v);
        return v;
    }

    static void AddDevice(CVehicleBase* v, const DevSpec& d) {
        _tagGPSVehiDevRelation rec;
        std::memset(&rec, 0, sizeof(rec));
        rec.DevID = d.id;
        SetText(rec.DevIDNO, sizeof(rec.DevIDNO), d.idno);
        // Four channels, in step with the ChnCount of 4 that Vehicle writes.
        SetText(rec.ChnList, sizeof(rec.ChnList), "1,2,3,4");
        rec.DevKind = 1;
        rec.Capability = 0xFFFF;
        rec.MainFlag = 1;
        rec.Online = d.online ? 1 : 0;
        CDevBase* dev = CFactory::GetInstance()->CreateDeviceObject(1);
        dev->SetDevRelationInfo(&rec);
        dev->SetDevVehicleHandle(v);
        // T(2026, 6, 15, 8) passes this test and feeds a state, while a DevSpec without a time
        // skips the block.
        if (d.time.Year != 0 || d.time.Month != 0) {
            _GPSVehicleState s;
            std::memset(&s, 0, sizeof(s));
            // The state carries the same device number as the relation record above.
            SetText(s.DevIDNO, sizeof(s.DevIDNO), d.idno);
            s.Gps.Time = d.time;
            s.Gps.Status1 = 1;
            s.Gps.Longitude = 114000000;
            s.Gps.Latitude = 22000000;
            dev->UpdateVehiRunning(&s, 0);
        }
        v->AddDevice(dev);
    }

    // Rewrites a record field of a caller's vehicle.
    template <class F>
    static void Edit(CVehicleBase* v, F f) {
        // Works on a copy and hands it back through SetDevInfo, so the change takes the same way
        // in as the first record. The callback must take the record by reference, or its change is
        // lost.
        _tagGPSDevInfo info = *v->GetDeviceInfo();
        f(info);
        v->SetDevInfo(&info);
    }

    // An empty list gives null with a count of 0. The pointer goes stale when a later Vehicle call
    // makes the vector grow, so fetch it just before use.
    CVehicleBase** V() { return vehicles.empty() ? nullptr : vehicles.data(); }
    int VN() const { return static_cast<int>(vehicles.size()); }
    CDevGroup** G() { return groups.empty() ? nullptr : groups.data(); }
    int GN() const { return static_cast<int>(groups.size()); }

    std::vector<CVehicleBase*> vehicles;
    std::vector<CDevGroup*> groups;
};

inline CVehicleBaseMgr* Registry() { return CVehicleBaseMgr::GetInstance(); }

inline void MergeNormal(Lists& l) { Registry()->UpdateVehiAndGroupInfo(l.V(), l.VN(), l.G(), l.GN()); }

// Ids of a copied-out vehicle array, freed here.
inline std::vector<int> IdsOf(CVehicleBase** array, int count) {
    // The ids are read before the array is released. Only the array is freed here, not the
    // vehicles it points to. A count of 0 skips the loop and gives an empty list.
    std::vector<int> ids;
    for (int i = 0; i < count; ++i) ids.push_back(array[i]->GetID());
    BASEKIT_Release(array);
    return ids;
}

inline std::vector<std::pair<uint32_t, int>> ChangeList() {
    _tagChangeInfo_S* out = nullptr;
    // An impossible count, to show whether a failed call wrote to it: untouched, the failure comes
    // back as the single pair {0xFFFFFFFF, -7}, which cannot be mistaken for an empty change list.
    int count = -7;
    std::vector<std::pair<uint32_t, int>> list;
    if (!Registry()->GetChangeInfo(&out, count)) return {{0xFFFFFFFFu, count}};
    for (int i = 0; i < count; ++i) list.emplace_back(out[i].nFlags, out[i].nID);
    BASEKIT_Release(out);
    return list;
}

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // setenv alone does not change the C library's zone; tzset makes it read TZ again.
        setenv("TZ", "UTC0", 1);
        tzset();
        modelsettings::Reset();
        modelsettings::SetConfigItem(140, 0);  // names without the plate colour
        CLanguage::GetInstance()->LoadLangFile(LanguageFile());
        SetNow(2026, 6, 15, 12, 0, 0);
        // The registry and the talk queue are singletons that outlive a test, so both are emptied
        // before the live objects are counted. Counted earlier, leftovers released here would make
        // LiveSinceSetUp too low.
        Registry()->FreeDevInfo();
        CRequestTalkbackMgr::GetInstance()->Clear();
        // The kind's value is also its index in m_live, which therefore has room for kinds 0 to 2
        // only.
        for (int k = 0; k < 3; ++k) m_live[k] = CFactory::LiveObjects(static_cast<CFactory::Kind>(k));
    }
    void TearDown() override {
        Registry()->FreeDevInfo();
        CRequestTalkbackMgr::GetInstance()->Clear();
        // The clock is shared by the whole process, so the fixed time must not reach the next
        // test.
        platform::testclock::Reset();
    }
    // Objects made since SetUp that are still alive (the registry's and the caller's).
    long LiveSinceSetUp(CFactory::Kind kind) const { return CFactory::LiveObjects(kind) - m_live[kind]; }

    static void SetNow(int y, int mo, int d, int h, int mi, int s) {
        basekit_test::SetFixedLocalTime(y, mo, d, h, mi, s);
    }

    long m_live[3] = {0, 0, 0};
};

}  // namespace regtest
