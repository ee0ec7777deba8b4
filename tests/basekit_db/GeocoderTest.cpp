// The geocoder and address cache end to end: geokit asking the simulator's
// reverse-geocoding endpoint on 127.0.0.1, answers collected and written in batches
// into a real qlvAddress.db, under the scaled test clock.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "DbFixture.h"
#include "basekit/foundation/core/LogWriter.h"
#include "basekit/foundation/switches/ValueTexts.h"
#include "basekit/model/GPSAddreeParseManager.h"
#include "basekit/model/ModelEnv.h"
#include "platform/core/Tick.h"
#include "sim/geocode/GeocodeServer.h"

using namespace dbtest;

namespace {

std::wstring W(const std::string& s) { return platform::Utf8ToWide(s); }

template <typename F>
bool WaitUntil(F done, int ms = 5000) {
    for (int i = 0; i < ms / 5; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

struct Calls {
    std::mutex lock;
    std::vector<std::tuple<int, std::wstring, std::wstring, intptr_t, intptr_t>> seen;
    static Calls& Get() {
        static Calls c;
        return c;
    }
    static void Callback(int result, const wchar_t* address, const wchar_t* city, intptr_t p2, intptr_t p) {
        std::lock_guard<std::mutex> g(Get().lock);
        Get().seen.emplace_back(result, address, city, p2, p);
    }
};

}  // namespace

class GeocoderTest : public DbFixture {
protected:
    void SetUp() override {
        DbFixture::SetUp();
        Login();
        ASSERT_TRUE(sim.Start());
        Item(9, 0);  // map type 0: the geocoder is asked in system 1
        GeocoderServiceConfig c;
        c.url = sim.Url();
        c.requestsPerSecond = 0;
        c.timeoutMs = 2000;
        c.maxInFlight = 4;
        mgr()->SetGeocoderService(c);
        std::lock_guard<std::mutex> g(Calls::Get().lock);
        Calls::Get().seen.clear();
    }
    void TearDown() override {
        mgr()->Free();
        mgr()->SetServiceFailureHook(nullptr);
        mgr()->ClearGeocoderService();
        mgr()->SetMapType(-1);
        sim.Stop();
        platform::testclock::Reset();
        Item(9, 0);
        Item(203, -1);
        Item(345, 1);
        Item(351, 1);
        DbFixture::TearDown();
    }
    static void Item(int id, int value) { CConfigLumaraINI::GetInstance()->UpdateIniInt(id, value); }
    static CGPSAddreeParseManager* mgr() { return CGPSAddreeParseManager::GetInstance(); }
    static std::wstring Expected(int lng, int lat) {
        return W(fleetsim::GeocodeServer::ExpectedAddress(lng / 1e6, lat / 1e6));
    }
    fleetsim::GeocodeServer sim;
};

TEST_F(GeocoderTest, InitChoosesTheGeocoderTypeFromTheMapType) {
    struct Case {
        int item203, item9, override_, type, subType;
    };
    const Case cases[] = {{-1, 3, -1, 3, 4}, {-1, 5, -1, 0, 1}, {9, 3, -1, 9, 4}, {-1, 0, 12, 12, 4}, {5, 3, 12, 12, 4}};
    for (const auto& c : cases) {
        Item(203, c.item203);
        Item(9, c.item9);
        mgr()->SetMapType(c.override_);
        ASSERT_EQ(1, mgr()->Init());
        EXPECT_EQ(0, mgr()->Init()) << "a second Init opens nothing";
        int type = -1, sub = -1;
        mgr()->GetGeocoderType(type, sub);
        EXPECT_EQ(c.type, type) << c.item203 << "," << c.item9 << "," << c.override_;
        EXPECT_EQ(c.subType, sub);
        EXPECT_EQ(1, mgr()->Free());
        EXPECT_EQ(0, mgr()->Free());
    }
}

TEST_F(GeocoderTest, UnknownPositionIsAskedOnceAndCachedUnderItsOwnCoordinates) {
    ASSERT_EQ(1, mgr()->Init());
    const int lng = 113912310, lat = 22512320;
    std::wstring address;
    // Unknown: the position text comes back and one request goes out.
    EXPECT_EQ(1, mgr()->GetGPSAddressEx(lng, lat, address, 1, 0, 1));
    EXPECT_EQ(FormatGPSToStrEx(lng, lat), address);
    // Asked again while the answer is pending: no second request.
    EXPECT_EQ(0, mgr()->GetGPSAddressEx(lng, lat, address, 1, 0, 0));
    EXPECT_EQ(1, mgr()->AddGPSAddressParseEx(lng, lat, 0, 0));
    ASSERT_TRUE(WaitUntil([] { return mgr()->ResultCount() == 1; }));
    EXPECT_EQ(1u, sim.Requests());
    EXPECT_EQ(0u, mgr()->PendingCount());
    // geokit answers at once now (asked with the converted position).
    EXPECT_EQ(1, mgr()->GetGPSAddressEx(lng, lat, address, 0, 0, 0));
    EXPECT_EQ(Expected(lng, lat), address);
    std::wstring city;
    EXPECT_EQ(1, mgr()->GetGPSAddressCity(lng, lat, address, city, 0, 0, 0));
    EXPECT_EQ(W(fleetsim::GeocodeServer::ExpectedCity(lng / 1e6, lat / 1e6)), city);
    // 30 s after the list was last empty the worker writes it; the cache row is
    // keyed by the position as the terminal reported it.
    EXPECT_EQ(L"", db()->MA_FindAddress(lng, lat));
    platform::testclock::AdvanceTick(30000);
    ASSERT_TRUE(WaitUntil([] { return mgr()->ResultCount() == 0; }));
    EXPECT_EQ(Expected(lng, lat), db()->MA_FindAddress(lng, lat));
    // After Free geokit's knowledge is gone, the cache still answers.
    mgr()->Free();
    EXPECT_EQ(1, mgr()->GetGPSAddressEx(lng, lat, address, 0, 0, 0));
    EXPECT_EQ(Expected(lng, lat), address);
    EXPECT_EQ(1, mgr()->GetGPSCityEx(lng, lat, city));
}

TEST_F(GeocoderTest, AnswersAreWrittenInBatches) {
    ASSERT_EQ(1, mgr()->Init());
    auto ask = [](int first, int n) {
        for (int i = first; i < first + n; ++i) ASSERT_EQ(1, mgr()->AddGPSAddressParseEx(100500000 + i * 1000, 30500000, 0, 0));
    };
    // 100 answers wait for the 30 s mark, then go in one batch.
    ask(0, 100);
    ASSERT_TRUE(WaitUntil([] { return mgr()->ResultCount() == 100; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(100u, mgr()->ResultCount());
    platform::testclock::AdvanceTick(30000);
    ASSERT_TRUE(WaitUntil([] { return mgr()->ResultCount() == 0; }));
    EXPECT_EQ(Expected(100500000 + 99 * 1000, 30500000), db()->MA_FindAddress(100500000 + 99 * 1000, 30500000));
    // 101 answers are written at the next wake-up without waiting.
    ask(100, 101);
    ASSERT_TRUE(WaitUntil([] { return mgr()->PendingCount() == 0; }));
    ASSERT_TRUE(WaitUntil([] { return mgr()->ResultCount() == 0; }, 2000));
    for (int i = 100; i < 201; ++i)
        ASSERT_EQ(Expected(100500000 + i * 1000, 30500000), db()->MA_FindAddress(100500000 + i * 1000, 30500000)) << i;
}

TEST_F(GeocoderTest, RefusedRequestsAndSwitches) {
    // Not initialised, or no service: nothing is asked or kept.
    EXPECT_EQ(0, mgr()->AddGPSAddressParseEx(113000000, 22000000, 0, 0));
    mgr()->ClearGeocoderService();
    ASSERT_EQ(1, mgr()->Init());
    EXPECT_EQ(0, mgr()->AddGPSAddressParseEx(113000000, 22000000, 0, 0));
    EXPECT_EQ(0u, mgr()->PendingCount());
    mgr()->Free();
    mgr()->SetGeocoderService({sim.Url(), "", 0, 2000, 2});
    ASSERT_EQ(1, mgr()->Init());
    EXPECT_EQ(0, mgr()->AddGPSAddressParseEx(0, 22000000, 0, 0));
    EXPECT_EQ(0, mgr()->AddGPSAddressParseEx(113000000, 0, 0, 0));
    // Parsing switched off: no city (but success), no address, no request.
    Item(345, 0);
    std::wstring city = L"x", address;
    EXPECT_EQ(1, mgr()->GetGPSCity(113000000, 22000000, city));
    EXPECT_EQ(L"", city);
    EXPECT_EQ(0, mgr()->GetGPSAddress(113000000, 22000000, address));
    EXPECT_EQ(0, mgr()->AddGPSAddressParseEx(113000000, 22000000, 0, 0));
    EXPECT_EQ(0u, sim.Requests());
}

// Answers collected since the last batch are written when the geocoder is
// freed, so a run that ends within 30 s of its last batch keeps them; with the
// cache switched off (item 351) nothing is written.
TEST_F(GeocoderTest, FreeWritesTheAnswersCollectedSinceTheLastBatch) {
    for (const int cacheOn : {1, 0}) {
        Item(351, cacheOn);
        ASSERT_EQ(1, mgr()->Init());
        const int lat = 31500000 + cacheOn * 1000;
        for (int i = 0; i < 3; ++i) ASSERT_EQ(1, mgr()->AddGPSAddressParseEx(106500000 + i * 1000, lat, 0, 0));
        ASSERT_TRUE(WaitUntil([] { return mgr()->ResultCount() == 3; }));
        EXPECT_EQ(L"", db()->MA_FindAddress(106500000, lat)) << "not yet due";
        ASSERT_EQ(1, mgr()->Free());
        EXPECT_EQ(0u, mgr()->ResultCount());
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(cacheOn ? Expected(106500000 + i * 1000, lat) : L"",
                      db()->MA_FindAddress(106500000 + i * 1000, lat))
                << "cache " << cacheOn << ", answer " << i;
    }
}

TEST_F(GeocoderTest, FreeAnswersPooledRequestsOnceAndDropsTheRest) {
    sim.SetMode(fleetsim::GeocodeServer::Mode::kHang);
    ASSERT_EQ(1, mgr()->Init());
    for (int i = 0; i < 3; ++i) {
        _tagGPSAdressInfo* info = mgr()->TakeRequest();
        info->pfnCallback = &Calls::Callback;
        info->nParam = 10 + i;
        info->nParam2 = 20 + i;
        info->nJingDu = 101500000 + i * 1000;
        info->nWeiDu = 30500000;
        ASSERT_EQ(1, mgr()->AddGPSAddressParse(info));
    }
    ASSERT_EQ(1, mgr()->AddGPSAddressParseEx(102500000, 30500000, 0, 0));
    ASSERT_EQ(1, mgr()->AddGPSAddressParseEx(103500000, 30500000, 1, 0));
    ASSERT_TRUE(WaitUntil([&] { return sim.Requests() >= 4; }));
    ASSERT_EQ(1, mgr()->Free());
    EXPECT_EQ(0u, mgr()->PendingCount());
    EXPECT_EQ(0u, mgr()->ResultCount());
    std::lock_guard<std::mutex> g(Calls::Get().lock);
    ASSERT_EQ(3u, Calls::Get().seen.size());
    for (int i = 0; i < 3; ++i) {
        const auto& [result, address, city, p2, p] = Calls::Get().seen[static_cast<size_t>(i)];
        EXPECT_EQ(0, result);
        EXPECT_EQ(L"", address);
        EXPECT_EQ(L"", city);
        EXPECT_EQ(20 + i, p2);
        EXPECT_EQ(10 + i, p);
    }
}

TEST_F(GeocoderTest, PooledRequestAnsweredThroughItsCallback) {
    ASSERT_EQ(1, mgr()->Init());
    _tagGPSAdressInfo* info = mgr()->TakeRequest();
    info->pfnCallback = &Calls::Callback;
    info->nParam = 7;
    info->nParam2 = 8;
    info->nJingDu = 113500000;
    info->nWeiDu = 22500000;
    ASSERT_EQ(1, mgr()->AddGPSAddressParse(info));
    ASSERT_TRUE(WaitUntil([] {
        std::lock_guard<std::mutex> g(Calls::Get().lock);
        return !Calls::Get().seen.empty();
    }));
    std::lock_guard<std::mutex> g(Calls::Get().lock);
    ASSERT_EQ(1u, Calls::Get().seen.size());
    EXPECT_EQ(1, std::get<0>(Calls::Get().seen[0]));
    EXPECT_EQ(Expected(113500000, 22500000), std::get<1>(Calls::Get().seen[0]));
    EXPECT_EQ(8, std::get<3>(Calls::Get().seen[0]));
    EXPECT_EQ(7, std::get<4>(Calls::Get().seen[0]));
}

TEST_F(GeocoderTest, ManyThreadsAskingWhileAnswersArriveLoseNothing) {
    ASSERT_EQ(1, mgr()->Init());
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([t] {
            std::wstring address;
            for (int i = 0; i < 60; ++i) {
                // Threads share positions: each is asked by two threads.
                const int lng = 100500000 + ((t / 2) * 60 + i) * 1000;
                mgr()->GetGPSAddressEx(lng, 40500000, address, 1, i % 2, 1);
            }
        });
    }
    for (auto& th : threads) th.join();
    ASSERT_TRUE(WaitUntil([] { return mgr()->PendingCount() == 0; }));
    // 180 distinct positions: each asked once of the service, none lost.
    EXPECT_EQ(180u, sim.Requests());
    platform::testclock::AdvanceTick(30000);
    ASSERT_TRUE(WaitUntil([] { return mgr()->ResultCount() == 0; }));
    for (int k = 0; k < 180; k += 17)
        EXPECT_EQ(Expected(100500000 + k * 1000, 40500000), db()->MA_FindAddress(100500000 + k * 1000, 40500000));
}

TEST_F(GeocoderTest, ClearTrackPointDiscardsTrackRequests) {
    sim.SetDelayMs(300);
    ASSERT_EQ(1, mgr()->Init());
    ASSERT_EQ(1, mgr()->AddGPSAddressParseEx(104500000, 30500000, 1, 0));
    ASSERT_EQ(1, mgr()->AddGPSAddressParseEx(105500000, 30500000, 0, 0));
    mgr()->ClearTrackPoint();
    EXPECT_EQ(1u, mgr()->PendingCount());
    ASSERT_TRUE(WaitUntil([] { return mgr()->PendingCount() == 0 && mgr()->ResultCount() >= 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(1u, mgr()->ResultCount()) << "the late track answer is dropped";
}

// Lines of basekit's log folder that hold every one of the texts.
static size_t LogLinesWith(std::initializer_list<std::string> texts) {
    size_t n = 0;
    std::error_code ec;
    const std::string folder = platform::WideToUtf8(GetLogWriter()->GetLogFolder());
    for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        std::ifstream in(it->path());
        for (std::string line; std::getline(in, line);) {
            bool all = true;
            for (const auto& t : texts) all = all && line.find(t) != std::string::npos;
            n += all;
        }
    }
    return n;
}

// A service that fails every request the same way is told once per reason, not
// once per position: a redirect to another host names a different location for
// every position, and still makes one log line and one report. A new reason (the
// service gone) is told once more.
TEST_F(GeocoderTest, AFailingServiceIsToldOncePerReason) {
    std::mutex lock;
    std::vector<std::string> told;
    mgr()->SetServiceFailureHook([&](const std::string& text) {
        std::lock_guard<std::mutex> g(lock);
        told.push_back(text);
    });
    const std::string away = "127.0.0.2:" + std::to_string(sim.Port());  // in every redirect's location
    sim.SetMode(fleetsim::GeocodeServer::Mode::kRedirectAway);
    ASSERT_EQ(1, mgr()->Init());
    for (int i = 0; i < 50; ++i) ASSERT_EQ(1, mgr()->AddGPSAddressParseEx(106500000 + i * 1000, 30500000, 0, 0));
    ASSERT_TRUE(WaitUntil([&] { return sim.Requests() >= 50 && mgr()->PendingCount() == 0; }));
    EXPECT_EQ(50u, sim.Requests());
    {
        std::lock_guard<std::mutex> g(lock);
        ASSERT_EQ(1u, told.size());
        EXPECT_NE(std::string::npos, told[0].find("redirect to another service refused")) << told[0];
        EXPECT_NE(std::string::npos, told[0].find(away)) << told[0];
    }
    if (GetLogWriter()->GetLevel() <= 2) {
        EXPECT_EQ(1u, LogLinesWith({"LogServiceFailure", away}));
    }

    sim.Stop();
    for (int i = 0; i < 20; ++i) ASSERT_EQ(1, mgr()->AddGPSAddressParseEx(107500000 + i * 1000, 30500000, 0, 0));
    ASSERT_TRUE(WaitUntil([&] { return mgr()->PendingCount() == 0; }));
    std::lock_guard<std::mutex> g(lock);
    ASSERT_EQ(2u, told.size());
    EXPECT_NE(std::string::npos, told[1].find("no connection to the service")) << told[1];
}
