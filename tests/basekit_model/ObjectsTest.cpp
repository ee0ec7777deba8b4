// Factory and release rule, the running-state holder and the service period.
#include "ModelFixture.h"

using namespace modeltest;

class FactoryTest : public ModelTest {};

TEST_F(FactoryTest, DeviceClassByTypeAndFirstReference) {
    for (int type : {0, 1, 2, 3, 4, 99, -1}) {
        CDevBase* d = CFactory::GetInstance()->CreateDeviceObject(type);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->GetRefCount(), 1);
        EXPECT_TRUE(d->IsClassName(type == 3 ? "CDevDvs" : "CDevMDVR")) << type;
        CFactory::GetInstance()->DeleteDeviceObject(d);
        EXPECT_EQ(d, nullptr);
    }
    CVehicleBase* v = CFactory::GetInstance()->CreateVehicleObject();
    EXPECT_EQ(v->GetRefCount(), 1);
    EXPECT_TRUE(v->IsClassName("CVehicleBase"));
    EXPECT_EQ(v->GetVehiState(), 2);
    EXPECT_EQ(v->GetMonthOnlineStatus(), 0);  // -1 stored: falls back to "active today" (no device)
    CFactory::GetInstance()->DeleteVehicleObject(v);
    CVehicleBase none;
    EXPECT_EQ(none.GetRefCount(), 0);  // before the factory takes the first reference
}

TEST_F(FactoryTest, ReleaseRuleNullsOnlyTheDestroyingRelease) {
    const long before = CFactory::LiveObjects(CFactory::kDevice);
    CDevBase* d = CFactory::GetInstance()->CreateDeviceObject(1);
    d->AddRef();
    CDevBase* alias = d;
    CFactory::GetInstance()->DeleteDeviceObject(alias);
    EXPECT_EQ(alias, d);  // count 2 -> 1: the variable keeps its value
    EXPECT_EQ(d->GetRefCount(), 1);
    CFactory::GetInstance()->DeleteDeviceObject(d);
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(CFactory::LiveObjects(CFactory::kDevice), before);
    CDevBase* null = nullptr;
    CFactory::GetInstance()->DeleteDeviceObject(null);  // harmless
}

TEST_F(FactoryTest, CountGivenBackOnlyWhenItIsNotTheLast) {
    const struct {
        int32_t count;
        bool givenBack;
        int32_t after;
    } cases[] = {{0, false, 0}, {1, false, 1}, {2, true, 1}, {5, true, 4}};
    for (const auto& c : cases) {
        CVehicleBase v;
        for (int32_t i = 0; i < c.count; ++i) v.AddRef();
        EXPECT_EQ(v.DecRefUnlessLast(), c.givenBack) << c.count;
        EXPECT_EQ(v.GetRefCount(), c.after) << c.count;
    }
}

TEST_F(FactoryTest, VehicleHandleGivesBackSharedReferencesAndTheLastDestroys) {
    const long before = CFactory::LiveObjects(CFactory::kVehicle);
    CVehicleBase* v = CFactory::GetInstance()->CreateVehicleObject();
    {
        CVehicleFunc a(v);
        CVehicleFunc b(a);
        CVehicleFunc c(std::move(b));
        EXPECT_FALSE(b.IsValid());
        EXPECT_EQ(v->GetRefCount(), 3);
        b = c;
        c = nullptr;
        EXPECT_EQ(v->GetRefCount(), 3);
        a.ReleaseData();
        EXPECT_FALSE(a.IsValid());
        EXPECT_EQ(v->GetRefCount(), 2);
    }
    EXPECT_EQ(v->GetRefCount(), 1);  // the factory's reference is left
    CVehicleFunc last(v);
    CFactory::GetInstance()->DeleteVehicleObject(v);
    ASSERT_NE(v, nullptr);  // the handle still holds it
    EXPECT_EQ(CFactory::LiveObjects(CFactory::kVehicle), before + 1);
    last.ReleaseData();
    EXPECT_EQ(CFactory::LiveObjects(CFactory::kVehicle), before);
}

class DevStatusTest : public ModelTest {};

TEST_F(DevStatusTest, UpdateRule) {
    CDevStatus s;
    EXPECT_EQ(s.IsRealRunning(), 0);
    EXPECT_EQ(s.UpdateVehiRunning(nullptr, 1), 0);
    auto newer = State("D1", T(2026, 5, 1, 10, 0, 0));
    auto older = State("D1", T(2026, 4, 1, 10, 0, 0));
    EXPECT_EQ(s.UpdateVehiRunning(&newer, 1), 1);  // the first is always taken
    s.ClearChanged();
    EXPECT_EQ(s.UpdateVehiRunning(&older, 1), 0);
    EXPECT_EQ(s.IsChanged(), 0);
    EXPECT_EQ(s.UpdateVehiRunning(&newer, 1), 0);  // equal time is refused
    EXPECT_EQ(s.UpdateVehiRunning(&older, 0), 1);  // without comparison it is taken
    EXPECT_EQ(s.IsChanged(), 1);
    EXPECT_EQ(s.GetRecord()->Gps.Time.Month, 4u);

    // Empty states: zero position and words with a time set, or no year/month.
    auto empty = State("ANY", T(2026, 5, 1), false, 0, 0);
    EXPECT_TRUE(CDevStatus::IsEmptyState(empty));
    auto noMonth = State("ANY", T(2026, 5, 1));
    noMonth.Gps.Time.Month = 0;
    EXPECT_TRUE(CDevStatus::IsEmptyState(noMonth));
    EXPECT_FALSE(CDevStatus::IsEmptyState(State("ANY", T(2026, 5, 1))));
}

class ServicePeriodTest : public ModelTest {
protected:
    static _tagGPSDevInfo Info(int64_t start, int days, int months) {
        _tagGPSDevInfo info{};
        info.ServiceFlag = 1;
        info.ServiceStart = static_cast<uint32_t>(start);
        info.ServiceDays = static_cast<int8_t>(days);
        info.ServiceMonths = static_cast<int8_t>(months);
        return info;
    }
};

TEST_F(ServicePeriodTest, DaysLeftAndStatusTable) {
    SetServer(false, false);  // the period rule applies on servers that are not V7
    // Start 2026-06-01 00:00:00 UTC with 14 days: the period ends 2026-06-15 00:00:00.
    const int64_t start = 1780272000;  // 2026-06-01T00:00:00Z
    struct Row { int d, h, mi, s; int days; int status; };
    const Row rows[] = {
        {8, 0, 0, 1, 7, 16},      // 6 d 23 h 59 min 59 s left
        {8, 0, 0, 0, 8, 1},       // exactly 7 days left
        {15, 0, 0, 0, 0, 16},     // at the end
        {15, 0, 0, 1, -1, 256},   // one second past the end
    };
    for (const Row& r : rows) {
        SetNow(2026, 6, r.d, r.h, r.mi, r.s);
        CDevStatus s;
        const auto info = Info(start, 14, 0);
        s.UpdateConstsStatus(&info);
        int status = 0, days = 0;
        s.GetConstsStatus(status, days);
        EXPECT_EQ(days, r.days) << r.d << " " << r.s;
        EXPECT_EQ(status, r.status) << r.d << " " << r.s;
    }

    // 1 January 00:00 plus one month, evaluated on 31 January 00:00: two days, ending soon.
    SetNow(2026, 1, 31, 0, 0, 0);
    CDevStatus s;
    const auto jan = Info(1767225600, 0, 1);  // 2026-01-01T00:00:00Z
    s.UpdateConstsStatus(&jan);
    int status = 0, days = 0;
    s.GetConstsStatus(status, days);
    EXPECT_EQ(days, 2);
    EXPECT_EQ(status, 16);

    // 31 January plus one month ends on the last day of February.
    SetNow(2026, 2, 27, 0, 0, 0);
    const auto jan31 = Info(1769817600, 0, 1);  // 2026-01-31T00:00:00Z
    s.UpdateConstsStatus(&jan31);
    s.GetConstsStatus(status, days);
    EXPECT_EQ(days, 2);  // to 2026-02-28 00:00
}

TEST_F(ServicePeriodTest, V7ServiceEndedByteAndFlag) {
    CDevStatus s;
    _tagGPSDevInfo info{};
    SetServer(false, false);
    info.ServiceFlag = 1;
    info.ServiceStart = 1780272000;
    info.ServiceDays = 1;
    s.UpdateConstsStatus(&info);  // ends 2026-06-02: long over on 2026-06-15
    int status = 0, days = 0;
    s.GetConstsStatus(status, days);
    EXPECT_EQ(status, 256);
    const int before = days;

    SetServer(false, true);
    info.ServiceEnded = 1;
    s.UpdateConstsStatus(&info);
    s.GetConstsStatus(status, days);
    EXPECT_EQ(status, 256);
    EXPECT_EQ(days, before);  // days left untouched on V7
    info.ServiceEnded = 0;
    s.UpdateConstsStatus(&info);
    EXPECT_EQ(s.GetConstsStatus(), 1);

    SetServer(false, false);
    info.ServiceFlag = 0;
    s.UpdateConstsStatus(&info);
    EXPECT_EQ(s.GetConstsStatus(), 1);
}

TEST_F(ServicePeriodTest, ExpiredByPeriodMonths) {
    CVehicleBase* v = MakeVehicle("V1", {});
    _tagGPSDevInfo info = *v->GetDeviceInfo();
    info.ServiceStart = 1767225600;  // 2026-01-01
    info.PeriodMonths = 14;          // + 1 year 2 months = 2027-03-01
    v->SetDevInfo(&info);
    SetNow(2027, 2, 28, 23, 59, 59);
    EXPECT_EQ(v->IsServiceExpired(), 0);
    SetNow(2027, 3, 1, 0, 0, 1);
    EXPECT_EQ(v->IsServiceExpired(), 1);
    info.PeriodMonths = 0;
    v->SetDevInfo(&info);
    EXPECT_EQ(v->IsServiceExpired(), 0);
}

// The model's peers: a replacement answers what it overrides and nothing else,
// the objects ask the peers in use, and null hands the library's back.
class PeersTest : public ModelTest {};

TEST_F(PeersTest, AReplacementAnswersOnlyWhatItOverrides) {
    CVehicleBase* v = MakeVehicle("V1", {DevRecord("D1", 1)});
    CDevBase* dev = v->GetDevList().front();
    EXPECT_EQ(dev->FindOwnerVehicle().GetData(), v) << "the fixture's index";
    struct NoOwner : FixturePeers {
        CVehicleFunc FindOwnerOfDevice(const CDevBase*) override { return {}; }
    } none;
    CModelPeers* fixture = model::ReplacePeers(&none);
    EXPECT_EQ(fixture, &m_peers);
    EXPECT_EQ(dev->FindOwnerVehicle().GetData(), nullptr) << "the device asks the peers in use";
    EXPECT_EQ(model::Peers().FindVehicleFromDev("D1").GetData(), v) << "not overridden: the fixture's answer";
    EXPECT_EQ(model::ReplacePeers(nullptr), &none);
    EXPECT_NE(&model::Peers(), fixture);
    EXPECT_EQ(dev->FindOwnerVehicle().GetData(), nullptr) << "the library's: the registry holds no vehicle";
    EXPECT_FALSE(model::Peers().FindDvsDeviceByID(1).IsValid());
    model::ReplacePeers(fixture);
    EXPECT_EQ(dev->FindOwnerVehicle().GetData(), v);
}
