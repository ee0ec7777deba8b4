// The stuck-IO watch under the test clock: an input counts as stuck only when
// its last recorded change is more than the configured hours ago.
#include "StatusFixture.h"
#include "basekit/model/VESKAbnormalIO.h"
#include "platform/core/Tick.h"

namespace statustest {
namespace {

class StuckIOTest : public StatusTest {
protected:
    void SetUp() override {
        StatusTest::SetUp();
        SetNow(2026, 6, 15, 12, 0, 0);
        modelsettings::SetConfigItem(200, 1);
    }
    CVESKAbnormalIO* watch = CVESKAbnormalIO::GetInstance();
};

TEST_F(StuckIOTest, ElapsedHoursDecide) {
    watch->UpdateAlarmStatus(501, 3, modeltest::T(2026, 6, 12, 12, 0, 0));  // 72 h before now
    EXPECT_EQ(watch->IsAlarmStatusAbnormal(501, 3), 0);
    platform::testclock::AdvanceTick(1000);
    EXPECT_EQ(watch->IsAlarmStatusAbnormal(501, 3), 1);
    // A newer change replaces the old one.
    watch->UpdateAlarmStatus(501, 3, modeltest::T(2026, 6, 15, 11, 0, 1));  // now is 12:00:01
    EXPECT_EQ(watch->IsAlarmStatusAbnormal(501, 3), 0);
    // The configured hours are read at each call.
    modelsettings::SetConfigItem(201, 1);
    EXPECT_EQ(watch->IsAlarmStatusAbnormal(501, 3), 0);
    platform::testclock::AdvanceTick(1000);
    EXPECT_EQ(watch->IsAlarmStatusAbnormal(501, 3), 1);
}

TEST_F(StuckIOTest, OffNeverRecordedAndInvalidTimes) {
    watch->UpdateAlarmStatus(502, 0, modeltest::T(2026, 1, 1));
    EXPECT_EQ(watch->IsAlarmStatusAbnormal(502, 0), 1);
    EXPECT_EQ(watch->IsAlarmStatusAbnormal(502, 1), 0);  // never recorded
    modelsettings::SetConfigItem(201, 0);
    EXPECT_EQ(watch->IsAlarmStatusAbnormal(502, 0), 0);
    modelsettings::SetConfigItem(201, 72);
    modelsettings::SetConfigItem(200, 0);
    EXPECT_EQ(watch->IsAlarmStatusAbnormal(502, 0), 0);
    modelsettings::SetConfigItem(200, 1);
    // An all-zero or impossible stored time is no date and never stuck.
    watch->UpdateAlarmStatus(503, 0, _tagGPSTime{});
    EXPECT_EQ(watch->IsAlarmStatusAbnormal(503, 0), 0);
    _tagGPSTime bad = modeltest::T(2026, 2, 1);
    bad.Day = 31;
    watch->UpdateAlarmStatus(503, 1, bad);
    EXPECT_EQ(watch->IsAlarmStatusAbnormal(503, 1), 0);
}

TEST_F(StuckIOTest, KeysCutVehicleIdsAndWrapInputs) {
    watch->UpdateAlarmStatus(504, 0, modeltest::T(2026, 1, 1));
    EXPECT_EQ(watch->IsAlarmStatusAbnormal(504 | (1u << 28), 0), 1);  // ids differing above bit 27 share
    EXPECT_EQ(watch->IsAlarmStatusAbnormal(504, 16), 1);              // input 16 is input 0
    EXPECT_EQ(watch->IsAlarmStatusAbnormal(504, 15), 0);
}

TEST_F(StuckIOTest, UpdateTimeIsKeptForItsUser) {
    platform::SystemTime t;
    t.wYear = 2026;
    t.wMonth = 7;
    t.wDay = 9;
    watch->SetUpdateTime(t);
    EXPECT_EQ(watch->GetUpdateTime().wYear, 2026);
    EXPECT_EQ(watch->GetUpdateTime().wDay, 9);
}

// Recording and asking from several threads at once.
TEST_F(StuckIOTest, ConcurrentUpdatesAndQueries) {
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k)
        threads.emplace_back([this, k] {
            for (unsigned i = 0; i < 2000; ++i) {
                watch->UpdateAlarmStatus(600 + k, i % 16, modeltest::T(2026, 1, 1));
                watch->IsAlarmStatusAbnormal(600 + (k + 1) % 4, i % 16);
            }
        });
    for (auto& t : threads) t.join();
    for (unsigned k = 0; k < 4; ++k) EXPECT_EQ(watch->IsAlarmStatusAbnormal(600 + k, 15), 1);
}

}  // namespace
}  // namespace statustest
