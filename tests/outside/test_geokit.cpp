// geokit: conversions against published reference points, and the geocoder against
// the simulator's reverse-geocoding endpoint on 127.0.0.1 (answers, de-duplication,
// bounds on bad answers, close while requests run).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

#include "outside/geokit/geokit.h"
#include "sim/geocode/GeocodeServer.h"
#include "tests/outside/TestHttpsServer.h"

namespace {

// Systems are numbered as MAP_ConvertGps() takes them: 0 is WGS-84, 1 is GCJ-02 and 2 is BD-09.
struct RefPoint {
    int from, to;
    double lng, lat, wantLng, wantLat;
};

TEST(GeokitConvert, PublishedReferencePoints) {
    // A position in Beijing (values published with the formulas): WGS-84 to GCJ-02
    // and BD-09 to GCJ-02 exactly; the ways back are inverses, within 0.2 m.
    struct Case {
        RefPoint p;
        // In degrees. 2e-6 degrees of latitude is about 0.2 m; the 0 for a conversion into the
        // same system demands the unchanged value.
        double tolerance;
    };
    const Case table[] = {
        {{0, 1, 116.404, 39.915, 116.41024449916938, 39.91640428150164}, 1e-9},
        {{2, 1, 116.404, 39.915, 116.39762729119315, 39.90865673957631}, 1e-9},
        {{1, 0, 116.41024449916938, 39.91640428150164, 116.404, 39.915}, 1e-8},
        {{1, 2, 116.39762729119315, 39.90865673957631, 116.404, 39.915}, 2e-6},
        {{0, 0, 116.404, 39.915, 116.404, 39.915}, 0},
    };
    for (const auto& [p, tolerance] : table) {
        double lng = 0, lat = 0;
        ASSERT_EQ(0, MAP_ConvertGps(p.from, p.lng, p.lat, p.to, &lng, &lat)) << p.from << "->" << p.to;
        EXPECT_NEAR(p.wantLng, lng, tolerance) << p.from << "->" << p.to;
        EXPECT_NEAR(p.wantLat, lat, tolerance) << p.from << "->" << p.to;
    }
}

TEST(GeokitConvert, RoundTripsAndBounds) {
    // WGS-84 -> BD-09 -> WGS-84 comes back within half a metre (the BD-09 inverse is
    // closed-form and approximate).
    for (double lng = 73.5; lng < 135; lng += 7.3) {
        // The steps give 9 longitudes (73.5 to 131.9) and 7 latitudes (18.2 to 48.8), 63 positions
        // in all.
        for (double lat = 18.2; lat < 53; lat += 5.1) {
            double bl, bt, wl, wt;
            ASSERT_EQ(0, MAP_ConvertGps(0, lng, lat, 2, &bl, &bt));
            ASSERT_EQ(0, MAP_ConvertGps(2, bl, bt, 0, &wl, &wt));
            EXPECT_NEAR(lng, wl, 5e-6);
            EXPECT_NEAR(lat, wt, 5e-6);
        }
    }
    // Outside China the GCJ-02 offset does not apply.
    double lng = 0, lat = 0;
    ASSERT_EQ(0, MAP_ConvertGps(0, 2.2945, 48.8584, 1, &lng, &lat));
    // Compared exactly, not within a tolerance: the input has to come back unchanged.
    EXPECT_EQ(2.2945, lng);
    EXPECT_EQ(48.8584, lat);
    // Unknown systems, non-finite or impossible positions fail and write nothing.
    lng = lat = 7;
    // The 7s are markers that none of the failing calls may overwrite, so one check after the last
    // call covers them all. In the call with a null longitude pointer the latitude must stay
    // untouched too.
    EXPECT_NE(0, MAP_ConvertGps(3, 116, 39, 1, &lng, &lat));
    EXPECT_NE(0, MAP_ConvertGps(0, 116, 39, -1, &lng, &lat));
    EXPECT_NE(0, MAP_ConvertGps(0, NAN, 39, 1, &lng, &lat));
    EXPECT_NE(0, MAP_ConvertGps(0, 181, 39, 1, &lng, &lat));
    EXPECT_NE(0, MAP_ConvertGps(0, 116, 39, 1, nullptr, &lat));
    EXPECT_EQ(7, lng);
    EXPECT_EQ(7, lat);
}

// Collects the answers of one handle.
struct Answers {
    // Guards the maps, which a callback may fill on another thread while the test waits. Tests
    // read them without the lock only once the answers they expect have arrived.
    std::mutex lock;
    std::condition_variable cv;
    std::map<long, int> calls;       // request -> number of callbacks
    std::map<long, std::wstring> address, city;
    std::map<long, int> result;

    // The user pointer is the Answers object given to MAP_SetGeocoderCBEx(). Both texts are copied
    // here, so they need to live only during the call, but they must not be null, even for a
    // failed request.
    static void Callback(int result, const wchar_t* address, const wchar_t* city, long request, int, void* user) {
        auto* self = static_cast<Answers*>(user);
        std::lock_guard<std::mutex> g(self->lock);
        // A new entry starts at 0, so a second callback for the same request shows up as 2.
        self->calls[request]++;
        self->result[request] = result;
        self->address[request] = address;
        self->city[request] = city;
        self->cv.notify_all();
    }
    // Counts distinct request numbers, not callbacks, and the map is not emptied between steps. n
    // is therefore the total since the start of the test: after two answered requests, waiting for
    // a third means WaitFor(3). Returns false when the time runs out.
    bool WaitFor(size_t n, int ms = 5000) {
        std::unique_lock<std::mutex> g(lock);
        return cv.wait_for(g, std::chrono::milliseconds(ms), [&] { return calls.size() >= n; });
    }
};

// Gives each test its own simulator, handle and answers. The service address is not set here, so a
// test can first choose the simulator's delay or mode and then call Configure().
class GeokitGeocoder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.Start());
        ASSERT_EQ(0, MAP_OpenGeocoder(0, 100000, 1, &handle));
        ASSERT_NE(0u, handle);
        ASSERT_EQ(0, MAP_SetGeocoderCBEx(handle, &answers, &Answers::Callback));
    }
    void TearDown() override {
        // The handle is closed while the simulator and the Answers object still exist, since a
        // callback may run until then. It is 0 when SetUp() failed early, for gtest runs
        // TearDown() even so, or when the test closed it itself.
        if (handle) MAP_CloseGeocoder(handle);
        sim.Stop();
    }
    // A failed ASSERT in here leaves only this helper; the failure is recorded, but the calling
    // test goes on.
    void Configure(int timeoutMs = 2000, int inFlight = 2, int rate = 0, const char* lang = "de") {
        // Held in the fixture so that the pointer put into the configuration outlives this call.
        url = sim.Url() + "/api";
        MAP_GeocoderConfig c{url.c_str(), lang, rate, timeoutMs, inFlight, 0, 0, nullptr};
        ASSERT_EQ(0, MAP_SetGeocoderService(handle, &c));
    }
    // Widens byte by byte, which is right for ASCII text only.
    static std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }

    fleetsim::GeocodeServer sim;
    uint32_t handle = 0;
    Answers answers;
    std::string url;
};

TEST_F(GeokitGeocoder, AnswersThroughCallbackAndLearnsTheCell) {
    wchar_t buf[260];
    // No service configured: refused, nothing asked.
    EXPECT_NE(0, MAP_GeocoderAddress(handle, L"113.9", L"22.5", 1));
    Configure();
    // The service is configured but nothing has been asked yet, so the immediate lookup has to
    // fail. This shows that its later success comes from the answered request.
    EXPECT_NE(0, MAP_GetCeoAddress(handle, L"113.912345", L"22.512345", buf, 259));
    ASSERT_EQ(0, MAP_GeocoderAddress(handle, L"113.912345", L"22.512345", 1));
    ASSERT_TRUE(answers.WaitFor(1));
    const std::wstring want = W(fleetsim::GeocodeServer::ExpectedAddress(113.912345, 22.512345));
    EXPECT_EQ(1, answers.result[1]);
    EXPECT_EQ(want, answers.address[1]);
    EXPECT_EQ(W(fleetsim::GeocodeServer::ExpectedCity(113.912345, 22.512345)), answers.city[1]);
    // The request carried the position and the configured language.
    EXPECT_NE(std::string::npos, sim.LastQuery().find("lat=22.5123450&lon=113.9123450"));
    EXPECT_NE(std::string::npos, sim.LastQuery().find("accept-language=de"));
    // The immediate answer knows the cell now (a nearby position in the same cell too),
    // and is cut to the capacity given.
    ASSERT_EQ(0, MAP_GetCeoAddress(handle, L"113.91231", L"22.51232", buf, 259));
    EXPECT_EQ(want, buf);
    ASSERT_EQ(0, MAP_GetCeoCity(handle, L"113.912345", L"22.512345", buf, 259));
    EXPECT_EQ(answers.city[1], buf);
    // The capacity leaves out the terminating zero: with 4, four characters and the zero are
    // written. That is why the 260-element buffer is passed as 259.
    ASSERT_EQ(0, MAP_GetCeoAddress(handle, L"113.912345", L"22.512345", buf, 4));
    EXPECT_EQ(want.substr(0, 4), buf);
    // Bad coordinates and bad handles are refused.
    EXPECT_NE(0, MAP_GeocoderAddress(handle, L"east", L"22.5", 2));
    EXPECT_NE(0, MAP_GeocoderAddress(handle, L"190", L"22.5", 2));
    EXPECT_NE(0, MAP_GeocoderAddress(handle + 1000, L"113.9", L"22.5", 2));
    // Addresses: http and https; never user info, a query, or another scheme.
    const struct {
        const char* url;
        // The exact return value expected: 0 for an accepted address, 1 for a refused one.
        int want;
    } urls[] = {{"https://127.0.0.1/", 0},          {"HTTPS://geo.example:8443/api", 0}, {"http://geo.example", 0},
                {"https://user:pw@geo.example/", 1}, {"https://geo.example/?q=1", 1},       {"ftp://geo.example/", 1},
                {"https://geo.example:0/", 1},       {"https://geo example/", 1},           {"file:///etc/passwd", 1}};
    for (const auto& u : urls) {
        MAP_GeocoderConfig c{u.url, nullptr, 0, 0, 0, 0, 0, nullptr};
        EXPECT_EQ(u.want, MAP_SetGeocoderService(handle, &c)) << u.url;
    }
}

TEST_F(GeokitGeocoder, OneHttpRequestPerCellAndEachCallerAnsweredOnce) {
    // The delay has to outlast the loop below, so that the later requests find the first one still
    // running.
    sim.SetDelayMs(200);
    Configure();
    // 1000 requests within one cell while the first is in flight: one HTTP request.
    for (long i = 0; i < 1000; ++i) {
        // Only the sixth decimal changes, from 114.057120 to 114.057129 and from 22.543210 to
        // 22.543216. The texts differ, yet the positions stay in one cell.
        const std::wstring lng = L"114.05712" + std::to_wstring(i % 10), lat = L"22.54321" + std::to_wstring(i % 7);
        ASSERT_EQ(0, MAP_GeocoderAddress(handle, lng.c_str(), lat.c_str(), 100 + i));
    }
    ASSERT_TRUE(answers.WaitFor(1000));
    // Leaves time for a surplus HTTP request or a second callback to show itself before the counts
    // are checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(1u, sim.Requests());
    EXPECT_EQ(1u, MAP_GeocoderHttpCount(handle));
    for (const auto& [id, n] : answers.calls) EXPECT_EQ(1, n) << id;
}

TEST_F(GeokitGeocoder, InFlightBoundAndRateLimit) {
    sim.SetDelayMs(100);
    Configure(2000, 3, 0);
    for (long i = 0; i < 12; ++i) {
        // The positions lie a whole degree apart (100.5, 101.5 and so on), so no two share a cell
        // and each needs its own HTTP request.
        const std::wstring lng = std::to_wstring(100 + i) + L".5";
        ASSERT_EQ(0, MAP_GeocoderAddress(handle, lng.c_str(), L"30.5", i + 1));
    }
    ASSERT_TRUE(answers.WaitFor(12));
    EXPECT_EQ(12u, sim.Requests());
    EXPECT_LE(sim.MaxConcurrent(), 3);
    // Shows that requests really overlap; without it a geocoder that sends one at a time would
    // pass. The full 3 is not demanded because reaching it depends on timing.
    EXPECT_GE(sim.MaxConcurrent(), 2);
}

TEST_F(GeokitGeocoder, RateLimitSpacesRequestStarts) {
    Configure(2000, 4, 20);  // 20 per second: 5 requests take at least 200 ms
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < 5; ++i) {
        const std::wstring lng = std::to_wstring(100 + i) + L".5";
        ASSERT_EQ(0, MAP_GeocoderAddress(handle, lng.c_str(), L"30.5", i + 1));
    }
    ASSERT_TRUE(answers.WaitFor(5));
    // Five starts have four gaps of 50 ms between them, 200 ms in all; 10 ms are allowed for timer
    // inaccuracy.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(190));
}

TEST_F(GeokitGeocoder, BadAnswersAreNotFoundAndBounded) {
    using Mode = fleetsim::GeocodeServer::Mode;
    const Mode modes[] = {Mode::kNotJson, Mode::kNotObject, Mode::kHuge, Mode::kRefuse, Mode::kHang};
    long id = 1;
    for (Mode mode : modes) {
        sim.SetMode(mode);
        // The short time-out is what ends the hanging mode, well within the 2 s checked below.
        Configure(300);
        // Each mode gets a cell of its own (91.25, 92.25 and so on), so nothing from an earlier
        // round can answer for it.
        const std::wstring lng = std::to_wstring(90 + id) + L".25";
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(0, MAP_GeocoderAddress(handle, lng.c_str(), L"30.5", id));
        // Requests are numbered from 1 without gaps, so the id is also the total number of answers
        // due by now.
        ASSERT_TRUE(answers.WaitFor(static_cast<size_t>(id))) << static_cast<int>(mode);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
        // A failure is still reported through the callback, with result 0 and an empty address, so
        // the caller is not left waiting.
        EXPECT_EQ(0, answers.result[id]) << static_cast<int>(mode);
        EXPECT_EQ(L"", answers.address[id]);
        wchar_t buf[260];
        EXPECT_NE(0, MAP_GetCeoAddress(handle, lng.c_str(), L"30.5", buf, 259)) << "nothing learnt";
        ++id;
    }
    // The API's own error answer (a position in the sea) is "not found" too.
    sim.SetMode(Mode::kNormal);
    ASSERT_EQ(0, MAP_GeocoderAddress(handle, L"10.5", L"-70.5", id));
    ASSERT_TRUE(answers.WaitFor(static_cast<size_t>(id)));
    EXPECT_EQ(0, answers.result[id]);
}

TEST_F(GeokitGeocoder, ControlCharactersBecomeBlanksAndChunkedRepliesJoin) {
    sim.SetMode(fleetsim::GeocodeServer::Mode::kControlChars);
    Configure();
    ASSERT_EQ(0, MAP_GeocoderAddress(handle, L"113.5", L"22.5", 1));
    ASSERT_TRUE(answers.WaitFor(1));
    EXPECT_EQ(L"Line one Line two " + W(fleetsim::GeocodeServer::ExpectedAddress(113.5, 22.5)), answers.address[1]);
    sim.SetMode(fleetsim::GeocodeServer::Mode::kChunked);
    // Another cell than before; the first one is already known and might be answered without a
    // chunked reply.
    ASSERT_EQ(0, MAP_GeocoderAddress(handle, L"114.5", L"22.5", 2));
    ASSERT_TRUE(answers.WaitFor(2));
    EXPECT_EQ(W(fleetsim::GeocodeServer::ExpectedAddress(114.5, 22.5)), answers.address[2]);
}

TEST_F(GeokitGeocoder, ClearTrackPointDropsTrackRequestsOnly) {
    sim.SetDelayMs(300);
    // With one request allowed in flight, the first holds the only slot and the other two have to
    // wait in the queue.
    Configure(2000, 1);
    ASSERT_EQ(0, MAP_GeocoderAddress(handle, L"100.5", L"30.5", 1));          // in flight
    ASSERT_EQ(0, MAP_GeocoderTrackAddress(handle, L"101.5", L"30.5", 2));     // waiting
    ASSERT_EQ(0, MAP_GeocoderAddress(handle, L"102.5", L"30.5", 3));          // waiting
    // Long enough for the first request to start, yet well inside its 300 ms delay, so the queue
    // is still full when it is cleared.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(0, MAP_ClearTrackPoint(handle));
    ASSERT_TRUE(answers.WaitFor(2));
    // Requests 1 and 3 satisfy the wait above. A track request that was wrongly kept would need
    // another 300 ms, so this pause would let its answer arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    std::lock_guard<std::mutex> g(answers.lock);
    EXPECT_EQ(1u, answers.calls.count(1));
    EXPECT_EQ(0u, answers.calls.count(2));
    EXPECT_EQ(1u, answers.calls.count(3));
    EXPECT_EQ(2u, sim.Requests());
}

TEST_F(GeokitGeocoder, CloseWhileRequestsHangEndsSoonAndNoCallbackAfter) {
    sim.SetMode(fleetsim::GeocodeServer::Mode::kHang);
    // The 10 s time-out is far beyond the 1 s allowed for closing, so the close has to break off
    // the 4 running requests and drop the 46 waiting ones rather than wait for them.
    Configure(10000, 4);
    for (long i = 0; i < 50; ++i) {
        const std::wstring lng = std::to_wstring(100 + i) + L".5";
        ASSERT_EQ(0, MAP_GeocoderAddress(handle, lng.c_str(), L"30.5", i + 1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(0, MAP_CloseGeocoder(handle));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    const uint32_t closed = handle;
    // Keeps TearDown() from closing the same handle a second time.
    handle = 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The pause before gives a late callback its chance; not one of the 50 requests may have been
    // answered.
    std::lock_guard<std::mutex> g(answers.lock);
    EXPECT_TRUE(answers.calls.empty());
    EXPECT_NE(0, MAP_GeocoderAddress(closed, L"100.5", L"30.5", 99));
}

TEST_F(GeokitGeocoder, CloseFromInsideTheCallbackIsRefused) {
    struct Ctx {
        uint32_t handle;
        // -1 means that the callback has not run yet; the loop below polls for the change.
        std::atomic<int> closeResult{-1};
    } ctx{handle};
    // Replaces the callback that SetUp() registered, so the Answers object gets nothing in this
    // test and WaitFor() cannot be used. The lambda captures nothing, as a plain function pointer
    // is needed, and reaches the context through the user pointer.
    ASSERT_EQ(0, MAP_SetGeocoderCBEx(handle, &ctx, [](int, const wchar_t*, const wchar_t*, long, int, void* user) {
                  auto* c = static_cast<Ctx*>(user);
                  c->closeResult = MAP_CloseGeocoder(c->handle);
              }));
    Configure();
    ASSERT_EQ(0, MAP_GeocoderAddress(handle, L"113.5", L"22.5", 1));
    // Gives up after 200 rounds of 10 ms, about 2 s; the check below then fails with -1.
    for (int i = 0; i < 200 && ctx.closeResult.load() < 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The refused close leaves the handle open, and TearDown() closes it from the test's own
    // thread.
    EXPECT_EQ(1, ctx.closeResult.load());
}

}  // namespace

// HTTPS through a server made in the test, with certificate authorities made in the
// test: the CA file names the only CA trusted.
class GeokitHttps : public ::testing::Test {
protected:
    // Runs once for all tests of the fixture, so the keys and certificates are made only once. The
    // process id in the file name keeps test runs in parallel from overwriting each other's CA
    // file.
    static void SetUpTestSuite() {
        trusted = new geotest::Credentials(geotest::MakeCredentials("Fleet Test CA"));
        rogue = new geotest::Credentials(geotest::MakeCredentials("Unknown CA"));
        caFile = new std::string((std::filesystem::temp_directory_path() /
                                  ("geokit-ca-" + std::to_string(::getpid()) + ".pem")).string());
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before a test names it.
        std::ofstream(*caFile) << trusted->caPem;
    }
    static void TearDownTestSuite() {
        std::remove(caFile->c_str());
        delete trusted;
        delete rogue;
        delete caFile;
    }
    // The server is not started here, because each test chooses the credentials, the mode and
    // whether to use TLS.
    void SetUp() override {
        ASSERT_EQ(0, MAP_OpenGeocoder(0, 100000, 1, &handle));
        ASSERT_EQ(0, MAP_SetGeocoderCBEx(handle, &answers, &Answers::Callback));
    }
    void TearDown() override {
        if (handle) MAP_CloseGeocoder(handle);
        server.Stop();
    }
    // Without ca the file of the trusted CA is used. The default of one request in flight keeps
    // the number of connections predictable.
    void Configure(const std::string& url, int timeoutMs = 3000, int inFlight = 1, const std::string* ca = nullptr) {
        this->url = url;
        MAP_GeocoderConfig c{this->url.c_str(), nullptr, 0, timeoutMs, inFlight, 0, 0, (ca ? ca : caFile)->c_str()};
        ASSERT_EQ(0, MAP_SetGeocoderService(handle, &c));
    }
    std::string LastError() {
        char text[512];
        return MAP_GeocoderLastError(handle, text, sizeof(text)) == 0 ? std::string(text) : std::string();
    }
    // The latest failure's reason and text ("" and "" when none).
    std::pair<std::string, std::string> LastFailure() {
        // The reason is the general class of the failure, the text its details;
        // EachFailureHasAReasonWithoutItsDetails compares the two.
        char reason[256], text[512];
        if (MAP_GeocoderLastFailure(handle, reason, sizeof(reason), text, sizeof(text)) != 0) return {};
        return {reason, text};
    }
    static std::wstring W(const std::string& s) { return std::wstring(s.begin(), s.end()); }
    // Coordinates are passed as text with seven decimals, the form in which the request carries
    // them, because the server repeats them unchanged. The result has to match
    // TestHttpsServer::AddressFor().
    static std::wstring Expected(const char* lat, const char* lon) {
        return W(std::string("Test Street ") + lat + "," + lon);
    }

    static geotest::Credentials* trusted;
    static geotest::Credentials* rogue;
    static std::string* caFile;
    geotest::TestHttpsServer server;
    uint32_t handle = 0;
    Answers answers;
    std::string url;
};
geotest::Credentials* GeokitHttps::trusted = nullptr;
geotest::Credentials* GeokitHttps::rogue = nullptr;
std::string* GeokitHttps::caFile = nullptr;

TEST_F(GeokitHttps, AnswersOverOneReusedConnection) {
    ASSERT_TRUE(server.Start(*trusted));
    Configure(server.Url());
    ASSERT_EQ(0, MAP_GeocoderAddress(handle, L"113.5", L"22.5", 1));
    ASSERT_TRUE(answers.WaitFor(1));
    // Asked only after the first answer, so these two requests find a connection that is open and
    // idle.
    ASSERT_EQ(0, MAP_GeocoderAddress(handle, L"114.5", L"23.5", 2));
    ASSERT_EQ(0, MAP_GeocoderAddress(handle, L"115.5", L"24.5", 3));
    ASSERT_TRUE(answers.WaitFor(3));
    EXPECT_EQ(1, answers.result[1]);
    EXPECT_EQ(Expected("22.5000000", "113.5000000"), answers.address[1]);
    EXPECT_EQ(L"Test City", answers.city[1]);
    EXPECT_EQ(Expected("24.5000000", "115.5000000"), answers.address[3]);
    EXPECT_EQ(3, server.Requests());
    EXPECT_EQ(1, server.Connections());  // the worker kept its connection to the service
    EXPECT_EQ("", LastError());
    // A position of 0 means that the target begins with this text, not merely that it contains it.
    EXPECT_EQ(0u, server.Targets()[0].find("/api/reverse?format=jsonv2&lat=22.5000000&lon=113.5000000"));
}

TEST_F(GeokitHttps, CertificateOfAnotherCaIsRefusedAndSaid) {
    // The server's certificate is signed by a CA that is not in the configured file, so the
    // handshake has to fail on the client's side.
    ASSERT_TRUE(server.Start(*rogue));
    Configure(server.Url());
    ASSERT_EQ(0, MAP_GeocoderAddress(handle, L"113.5", L"22.5", 1));
    ASSERT_TRUE(answers.WaitFor(1));
    EXPECT_EQ(0, answers.result[1]);
    EXPECT_EQ(L"", answers.address[1]);
    EXPECT_EQ(0, server.Requests());  // nothing was sent to the untrusted server
    EXPECT_NE(std::string::npos, LastError().find("certificate is not trusted")) << LastError();
}

TEST_F(GeokitHttps, SlowServerEndsAtTheTimeOut) {
    ASSERT_TRUE(server.Start(*trusted));
    server.SetMode(geotest::TestHttpsServer::Mode::kSlow);
    // 400 ms against a server that waits 3 s: an answer within the 2.5 s checked below can only
    // come from the time-out.
    Configure(server.Url(), 400);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(0, MAP_GeocoderAddress(handle, L"113.5", L"22.5", 1));
    ASSERT_TRUE(answers.WaitFor(1));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(0, answers.result[1]);
    EXPECT_LT(took, std::chrono::milliseconds(2500));
    EXPECT_NE(std::string::npos, LastError().find("time-out")) << LastError();
}

TEST_F(GeokitHttps, RedirectsAreFollowedWithinTheServiceOnly) {
    ASSERT_TRUE(server.Start(*trusted));
    server.SetMode(geotest::TestHttpsServer::Mode::kRedirect);
    Configure(server.Url());
    ASSERT_EQ(0, MAP_GeocoderAddress(handle, L"113.5", L"22.5", 1));
    ASSERT_TRUE(answers.WaitFor(1));
    EXPECT_EQ(1, answers.result[1]);
    EXPECT_EQ(Expected("22.5000000", "113.5000000"), answers.address[1]);
    // The original target and the one it was redirected to, both on the same host and port.
    ASSERT_EQ(2u, server.Targets().size());
    EXPECT_EQ(0u, server.Targets()[1].find("/moved/reverse?"));

    server.SetMode(geotest::TestHttpsServer::Mode::kRedirectAway);
    // A new cell, so the request really goes out and meets the second kind of redirect.
    ASSERT_EQ(0, MAP_GeocoderAddress(handle, L"114.5", L"22.5", 2));
    ASSERT_TRUE(answers.WaitFor(2));
    EXPECT_EQ(0, answers.result[2]);
    EXPECT_EQ(3u, server.Targets().size());  // the other host was never asked
    EXPECT_NE(std::string::npos, LastError().find("redirect to another service refused")) << LastError();
}

// Every way a service can fail has a reason of its own, the same for every
// request that fails that way: without the address, host, port or times that
// libcurl's text carries (that text stays in the details). A CA file that is
// not there is said as such, not as an untrusted certificate.
TEST_F(GeokitHttps, EachFailureHasAReasonWithoutItsDetails) {
    const std::string missingCa = *caFile + ".missing";
    uint16_t deadPort = 0;
    {
        // Borrows a port from a server that is destroyed at the end of this block, so connecting
        // to that number afterwards finds no listener.
        geotest::TestHttpsServer gone;
        ASSERT_TRUE(gone.Start(*trusted));
        deadPort = static_cast<uint16_t>(gone.Port());
    }
    // A DNS label may have at most 63 characters, so this name cannot resolve on whatever network
    // the test runs.
    const std::string longLabel = std::string(64, 'n') + ".invalid";
    struct Case {
        const char* name;
        const geotest::Credentials* server;  // null: no server
        geotest::TestHttpsServer::Mode mode;
        std::string url;                     // empty: the server's
        const std::string* ca;               // null: the trusted CA's file
        std::string reason;
        std::string detail;                  // a part of the text
    };
    const Case cases[] = {
        {"untrusted certificate", rogue, geotest::TestHttpsServer::Mode::kAnswer, "", nullptr,
         "the service's certificate is not trusted", ""},
        {"CA file not there", trusted, geotest::TestHttpsServer::Mode::kAnswer, "", &missingCa,
         "the CA file does not exist", missingCa},
        {"name that does not resolve", nullptr, geotest::TestHttpsServer::Mode::kAnswer,
         "https://" + longLabel + ":443/api", nullptr, "the service's name does not resolve", longLabel},
        {"nothing listening", nullptr, geotest::TestHttpsServer::Mode::kAnswer,
         "https://127.0.0.1:" + std::to_string(deadPort) + "/api", nullptr, "no connection to the service",
         std::to_string(deadPort)},
        {"redirect to another host", trusted, geotest::TestHttpsServer::Mode::kRedirectAway, "", nullptr,
         "redirect to another service refused", "to http"},
    };
    long request = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One server object serves all the cases. It has to be stopped before it can start with
        // other credentials, and each start takes a new port, which is why the service is
        // configured anew in every round.
        server.Stop();
        if (c.server) {
            ASSERT_TRUE(server.Start(*c.server));
            server.SetMode(c.mode);
        }
        Configure(c.url.empty() ? server.Url() : c.url, 3000, 1, c.ca);
        // Two positions: the same reason for both, the texts may differ.
        std::string texts[2];
        for (int i = 0; i < 2; ++i) {
            // Runs on across the cases, as WaitFor() counts all answers so far: the third case
            // uses numbers 5 and 6.
            ++request;
            ASSERT_EQ(0, MAP_GeocoderAddress(handle, i ? L"114.5" : L"113.5", L"22.5", request));
            ASSERT_TRUE(answers.WaitFor(static_cast<size_t>(request)));
            EXPECT_EQ(0, answers.result[request]);
            const auto [reason, text] = LastFailure();
            EXPECT_EQ(c.reason, reason);
            EXPECT_EQ(LastError(), text);
            EXPECT_NE(std::string::npos, text.find(c.detail)) << text;
            texts[i] = text;
        }
        // The redirect's location repeats the query, so it holds 113.5 the first time and 114.5
        // the second, while the reason stays the same.
        if (c.mode == geotest::TestHttpsServer::Mode::kRedirectAway) {
            EXPECT_NE(texts[0], texts[1]);  // each names its own location
        }
    }
    // A success clears it.
    server.Stop();
    ASSERT_TRUE(server.Start(*trusted));
    server.SetMode(geotest::TestHttpsServer::Mode::kAnswer);
    Configure(server.Url());
    // Request 11, after the ten failed ones. It uses a cell that has not been asked before.
    ASSERT_EQ(0, MAP_GeocoderAddress(handle, L"115.5", L"22.5", ++request));
    ASSERT_TRUE(answers.WaitFor(static_cast<size_t>(request)));
    EXPECT_EQ(1, answers.result[request]);
    EXPECT_EQ(LastFailure(), (std::pair<std::string, std::string>{}));
}

TEST_F(GeokitHttps, GzipAnswerIsDecoded) {
    ASSERT_TRUE(server.Start(*trusted));
    server.SetMode(geotest::TestHttpsServer::Mode::kGzip);
    Configure(server.Url());
    ASSERT_EQ(0, MAP_GeocoderAddress(handle, L"113.5", L"22.5", 1));
    ASSERT_TRUE(answers.WaitFor(1));
    EXPECT_EQ(1, answers.result[1]);
    // The server sends this JSON only in compressed form here, so a matching address shows that
    // the client unpacked it.
    EXPECT_EQ(Expected("22.5000000", "113.5000000"), answers.address[1]);
}

TEST_F(GeokitHttps, ProxyOfTheEnvironmentIsUsed) {
    ASSERT_TRUE(server.Start(*trusted, false));  // plain HTTP, answering as a forward proxy
    const std::string proxy = "http://127.0.0.1:" + std::to_string(server.Port());
    ::setenv("http_proxy", proxy.c_str(), 1);
    ::unsetenv("no_proxy");
    ::unsetenv("NO_PROXY");
    // A name no resolver would find (a label over 63 characters): only the
    // proxy can answer for it.
    const std::string name = std::string(64, 'g') + ".invalid";
    Configure("http://" + name + "/api");
    ASSERT_EQ(0, MAP_GeocoderAddress(handle, L"113.5", L"22.5", 1));
    // Kept in a variable so that the proxy setting is removed before an assertion can leave the
    // test; otherwise it would stay in force for later tests in this process.
    const bool answered = answers.WaitFor(1);
    ::unsetenv("http_proxy");
    ASSERT_TRUE(answered);
    EXPECT_EQ(1, answers.result[1]);
    ASSERT_EQ(1u, server.Targets().size());
    const std::string target = server.Targets()[0];  // the absolute form a proxy is sent
    // A proxy gets the full address in the request line, whereas a server asked directly gets only
    // the path.
    EXPECT_EQ(0u, target.find("http://" + name)) << target;
    EXPECT_NE(std::string::npos, target.find("/api/reverse?format=jsonv2&")) << target;
}
