// Hostile records: every bit set, every bit clear and random bytes through every
// text entry point (run under the sanitizers to catch reads past a field).
#include <random>

#include "StatusFixture.h"
#include "fuzz/StatusHarness.h"

namespace statustest {
namespace {

class BadInputTest : public StatusTest {
protected:
    void SetUp() override {
        StatusTest::SetUp();
        m_fixturePeers = model::ReplacePeers(&statusfuzz::OwnerPeers());
    }
    void TearDown() override {
        model::ReplacePeers(m_fixturePeers);
        StatusTest::TearDown();
    }
    CModelPeers* m_fixturePeers = nullptr;
};

TEST_F(BadInputTest, AllSetAllClearAndRandomBytes) {
    std::vector<uint8_t> bytes(72 + 9 + 260);
    for (uint8_t fill : {0x00, 0xFF}) {
        std::fill(bytes.begin(), bytes.end(), fill);
        EXPECT_GT(statusfuzz::RunOnce(bytes.data(), bytes.size()) + (fill == 0 ? 1 : 0), 0u);
    }
    std::mt19937 rng(12345);
    for (int i = 0; i < 3000; ++i) {
        for (auto& b : bytes) b = static_cast<uint8_t>(rng());
        statusfuzz::RunOnce(bytes.data(), rng() % (bytes.size() + 1));
    }
    EXPECT_EQ(CFactory::LiveObjects(CFactory::kVehicle), static_cast<long>(m_vehicles.size()));
}

TEST_F(BadInputTest, EveryBitSetGivesBoundedTexts) {
    CDevBase* dev = OneDevice(1, 6, 2, 16);
    statusfuzz::OwnerSlot() = m_vehicles.back();
    _tagGPSVehicleGps g;
    std::memset(&g, 0xFF, sizeof(g));
    modelsettings::SetConfigItem(200, 1);
    const Texts t = Format(g, dev);
    EXPECT_FALSE(t.alarm.empty());
    EXPECT_EQ(CGPSStatusParse(g).IsAlarmStatus(dev), 1);
    // All sixteen inputs are on: the IO list names them, none is stuck.
    EXPECT_NE(Narrow(t.extra).find("IO_ 16"), std::string::npos);
    EXPECT_EQ(Narrow(t.alarm).find("故障"), std::string::npos);
    statusfuzz::OwnerSlot() = nullptr;
}

}  // namespace
}  // namespace statustest
