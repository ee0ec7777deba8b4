// The simulator's tooling, which the soak, hostile and load runs lean on: the
// device-link simulator closes and forgets the connections it drops or the
// peer ends (descriptors stay flat through outages), the geocoding endpoint
// serves any number of connections from a fixed pool (no thread or stack per
// connection is left behind, a hanging answer ends when its client goes), and
// the simulated fleet raises every one of its alarm types whatever the alarm
// period.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "devicelink_sim.h"
#include "sim/fleet/SimFleet.h"
#include "sim/geocode/GeocodeServer.h"
#include "sim/platform/PlatformServer.h"
#include "tests/common/ProcessProbes.h"

namespace {

using fleettest::OpenDescriptors;

int Mappings() {
    std::ifstream f("/proc/self/maps");
    std::string line;
    int n = 0;
    while (std::getline(f, line)) ++n;
    return n;
}

int Connect(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

// What the peer sends until `done` holds for it, it closes or 5 s pass.
std::string ReadUntil(int fd, const std::function<bool(const std::string&)>& done) {
    timeval t{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof(t));
    std::string all;
    char buf[4096];
    while (!done(all)) {
        const ssize_t n = recv(fd, buf, sizeof(buf), 0);
        if (n <= 0) break;
        all.append(buf, size_t(n));
    }
    return all;
}

// Everything the peer sends until it closes (or 5 s pass).
std::string ReadToEnd(int fd) {
    return ReadUntil(fd, [](const std::string&) { return false; });
}

bool WaitUntil(const std::function<bool()>& condition, int ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(DeviceLinkSimTool, OutagesAndPeerClosesLeaveNoDescriptorBehind) {
    devsim::DeviceLinkSim sim;
    ASSERT_TRUE(sim.Start());
    // One round first, so that what a first connection opens once is counted before.
    auto outage = [&] {
        const int fd = Connect(sim.Port());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(sim.WaitFor([&] { return sim.OpenConnections() == 1; }, 5000));
        sim.CloseClients();
        EXPECT_EQ(sim.OpenConnections(), 0);
        EXPECT_EQ(ReadToEnd(fd), "") << "the client sees the end of the stream";
        close(fd);
    };
    outage();
    const int before = OpenDescriptors();
    for (int i = 0; i < 40; ++i) outage();
    EXPECT_EQ(OpenDescriptors(), before) << "CloseClients closes the sockets it drops";

    // Connections the device ends itself are forgotten too.
    for (int i = 0; i < 40; ++i) {
        const int fd = Connect(sim.Port());
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(sim.WaitFor([&] { return sim.Connections() == 42 + i; }, 5000));
        close(fd);
    }
    EXPECT_TRUE(WaitUntil([&] { return OpenDescriptors() == before; })) << OpenDescriptors() << " for " << before;
    EXPECT_EQ(sim.OpenConnections(), 0);
    EXPECT_EQ(sim.Connections(), 81);
    sim.Stop();
}

std::string Ask(int port, double lng, double lat) {
    const int fd = Connect(port);
    if (fd < 0) return "no connection";
    const std::string request = "GET /reverse?format=jsonv2&lat=" + std::to_string(lat) +
                                "&lon=" + std::to_string(lng) + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string answer = ReadToEnd(fd);
    close(fd);
    return answer;
}

TEST(GeocodeServerTool, ManyConnectionsAreServedFromAFixedPool) {
    fleetsim::GeocodeServer sim;
    ASSERT_TRUE(sim.Start());
    ASSERT_NE(Ask(sim.Port(), 113.9, 22.5).find("200 OK"), std::string::npos);
    const int mappingsBefore = Mappings();
    // A thread per connection kept its stack until Stop: two mappings each.
    const int rounds = 400;
    for (int i = 0; i < rounds; ++i) {
        const std::string answer = Ask(sim.Port(), 113.0 + i * 0.001, 22.5);
        ASSERT_NE(answer.find(fleetsim::GeocodeServer::ExpectedAddress(113.0 + i * 0.001, 22.5)), std::string::npos)
            << i << ": " << answer;
    }
    EXPECT_LT(Mappings() - mappingsBefore, 20) << "stacks or buffers held per connection";
    EXPECT_EQ(sim.Requests(), uint64_t(rounds + 1));

    // Clients at once, more than the pool holds, are all answered.
    std::vector<std::thread> clients;
    std::vector<std::string> answers(3 * fleetsim::GeocodeServer::kWorkers);
    sim.SetDelayMs(30);
    for (size_t i = 0; i < answers.size(); ++i)
        clients.emplace_back([&, i] { answers[i] = Ask(sim.Port(), 100.0 + double(i), 30.5); });
    for (auto& t : clients) t.join();
    for (const std::string& a : answers) EXPECT_NE(a.find("200 OK"), std::string::npos) << a;
    EXPECT_LE(sim.MaxConcurrent(), fleetsim::GeocodeServer::kWorkers);
    sim.Stop();
}

// One answer of a kept connection: its head and the Content-Length bytes after it.
std::string ReadOneAnswer(int fd) {
    return ReadUntil(fd, [](const std::string& all) {
        const size_t head = all.find("\r\n\r\n");
        const size_t length = all.find("Content-Length: ");
        return head != std::string::npos &&
               (length == std::string::npos || all.size() >= head + 4 + std::stoul(all.substr(length + 16)));
    });
}

TEST(GeocodeServerTool, AnHttp11ClientAsksAgainOnItsConnection) {
    fleetsim::GeocodeServer sim;
    ASSERT_TRUE(sim.Start());
    auto request = [](double lng, const char* extra) {
        return "GET /reverse?format=jsonv2&lat=22.5&lon=" + std::to_string(lng) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
               extra + "\r\n";
    };
    // More kept connections than the pool has workers: idle ones hold none.
    std::vector<int> fds;
    for (int i = 0; i < 2 * fleetsim::GeocodeServer::kWorkers; ++i) {
        const int fd = Connect(sim.Port());
        ASSERT_GE(fd, 0);
        fds.push_back(fd);
        for (int round = 0; round < 3; ++round) {
            const double lng = 113.0 + i * 0.01 + round * 0.001;
            const std::string q = request(lng, "");
            send(fd, q.data(), q.size(), MSG_NOSIGNAL);
            const std::string answer = ReadOneAnswer(fd);
            ASSERT_NE(answer.find(fleetsim::GeocodeServer::ExpectedAddress(lng, 22.5)), std::string::npos)
                << i << "/" << round << ": " << answer;
            EXPECT_EQ(answer.find("Connection: close"), std::string::npos) << answer;
        }
    }
    EXPECT_EQ(sim.Connections(), uint64_t(fds.size()));
    EXPECT_EQ(sim.Requests(), uint64_t(3 * fds.size()));
    // A request that asks for the end is answered and then the connection ends;
    // so does one of HTTP/1.0.
    const std::string last = request(114.0, "Connection: close\r\n");
    send(fds[0], last.data(), last.size(), MSG_NOSIGNAL);
    const std::string closing = ReadToEnd(fds[0]);
    EXPECT_NE(closing.find(fleetsim::GeocodeServer::ExpectedAddress(114.0, 22.5)), std::string::npos) << closing;
    EXPECT_NE(closing.find("Connection: close"), std::string::npos);
    std::string old = "GET /reverse?lat=22.5&lon=114.5 HTTP/1.0\r\n\r\n";
    send(fds[1], old.data(), old.size(), MSG_NOSIGNAL);
    EXPECT_NE(ReadToEnd(fds[1]).find(fleetsim::GeocodeServer::ExpectedAddress(114.5, 22.5)), std::string::npos);
    for (int fd : fds) close(fd);
    // Kept connections the clients closed are let go: Stop is at once.
    const auto start = std::chrono::steady_clock::now();
    sim.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
}

TEST(GeocodeServerTool, AHangingAnswerEndsWhenItsClientLeaves) {
    fleetsim::GeocodeServer sim;
    ASSERT_TRUE(sim.Start());
    sim.SetMode(fleetsim::GeocodeServer::Mode::kHang);
    // Twice the pool: the second half is read only once workers of the first
    // half see their clients go.
    const int clients = 2 * fleetsim::GeocodeServer::kWorkers;
    const std::string request = "GET /reverse?lat=22.5&lon=113.9 HTTP/1.1\r\n\r\n";
    std::vector<int> fds;
    for (int i = 0; i < clients; ++i) {
        const int fd = Connect(sim.Port());
        ASSERT_GE(fd, 0);
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        fds.push_back(fd);
    }
    ASSERT_TRUE(WaitUntil([&] { return sim.Requests() == uint64_t(fleetsim::GeocodeServer::kWorkers); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(sim.Requests(), uint64_t(fleetsim::GeocodeServer::kWorkers)) << "every worker holds a hanging answer";
    for (int fd : fds) close(fd);
    EXPECT_TRUE(WaitUntil([&] { return sim.Requests() == uint64_t(clients); })) << sim.Requests();
    // Stop ends whatever still hangs, at once.
    const int fd = Connect(sim.Port());
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    ASSERT_TRUE(WaitUntil([&] { return sim.Requests() == uint64_t(clients + 1); }));
    const auto start = std::chrono::steady_clock::now();
    sim.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    close(fd);
}

TEST(SimFleetTool, EveryAlarmTypeIsRaisedWhateverThePeriod) {
    fleetsim::PlatformServer server;
    const std::set<int> all(fleetsim::SimFleet::AlarmTypes().begin(), fleetsim::SimFleet::AlarmTypes().end());
    ASSERT_EQ(all.size(), 7u);
    {
        fleetsim::SimFleet fleet(server, {});
        bool areaMark = false;
        for (const fleetsim::FleetMark& m : fleet.Marks()) areaMark |= m.id == fleet.AreaAlarmMarkId() && m.type == 10;
        EXPECT_TRUE(areaMark) << "the area alarm names one of the user's circles";
    }
    for (int every : {1, 2, 3, 6, 7, 10, 14, 15, 30}) {
        SCOPED_TRACE(every);
        fleetsim::FleetOptions o;
        o.vehicles = 3;
        o.alarmEverySteps = every;
        fleetsim::SimFleet fleet(server, o);
        // Each vehicle on its own goes through every type within 7 of its alarms.
        for (int v = 0; v < o.vehicles; ++v) {
            std::set<int> seen;
            int raised = 0;
            for (uint64_t step = 0; raised < 7; ++step) {
                if (!fleet.RaisesAlarmAt(v, step)) continue;
                const _GPSVehicleAlarm a = fleet.AlarmAt(v, step);
                seen.insert(a.AlarmType);
                ++raised;
                if (a.AlarmType == 27) {
                    EXPECT_EQ(uint32_t(a.Param[0]), fleet.AreaAlarmMarkId());
                }
            }
            EXPECT_EQ(seen, all) << "vehicle " << v;
        }
    }
}

}  // namespace
