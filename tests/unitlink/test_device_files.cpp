// The device program's recordings end to end: fleetdevice (a separate
// process) writes its recordings, serves them to a local client through the
// local service (record search, download) and to the platform (playback).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "devicelink_sim.h"
#include "local_client.h"
#include "media_sim.h"
#include "sim_net.h"
#include "tests/common/KeptLogs.h"

namespace {

std::string ReadAll(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

TEST(KvoDeviceRecordings, SearchDownloadAndPlaybackOfTheDevicesOwnRecordings) {
    devsim::DeviceLinkSim sim;
    devsim::MediaServerSim media;
    ASSERT_TRUE(sim.Start());
    ASSERT_TRUE(media.Start());
    char tmpl[] = "/tmp/unitlink_devrec_XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string port = std::to_string(sim.Port());
    int lport = devsim::FreeLoopbackPort();
    std::string listen = "127.0.0.1:" + std::to_string(lport);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl(FLEETDEVICE_PATH, FLEETDEVICE_PATH, "127.0.0.1", port.c_str(), "--id", "ID1", "--seconds", "60",
              "--scale", "10", "--data", dir.c_str(), "--listen", listen.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    ASSERT_TRUE(sim.WaitFor([&] { return sim.Count(101) >= 1; }, 10000));
    usleep(200000);
    // Record search on channel 0: one recording, then the end mark.
    devsim::LocalTcpClient s;
    ASSERT_TRUE(s.Connect(lport));
    s.Send(devsim::LocalRequest(701, {"", "20260101 000000", "235959", "1", "0"}));
    devsim::Packet reply;
    ASSERT_TRUE(s.ReadReply(reply, 3000));
    auto &recs = s.ReadFrames([](const std::vector<devsim::MediaFrame> &f) {
        return !f.empty() && f.back().payload == std::string(272, '\0');
    }, 5000);
    ASSERT_EQ(recs.size(), 2u);
    std::string name = recs[0].payload.substr(0, recs[0].payload.find('\0'));
    EXPECT_EQ(name, "ch0_00.rec");
    // Download: the bytes of the file.
    devsim::LocalTcpClient d;
    ASSERT_TRUE(d.Connect(lport));
    d.Send(devsim::LocalRequest(702, {"1", "0", "0", "", "", "", name}));
    ASSERT_TRUE(d.ReadReply(reply, 3000));
    auto &blocks = d.ReadFrames([](const std::vector<devsim::MediaFrame> &f) {
        return !f.empty() && f.back().payload.size() == 8;
    }, 10000);
    std::string got;
    for (const auto &f : blocks) got += f.payload.substr(8);
    EXPECT_EQ(got, ReadAll(dir + "/recordings/" + name));
    // Playback from the platform: the head, then frames.
    sim.SendCommand(703, {"P", name, "0", "0", "1", "0", "127.0.0.1", std::to_string(media.Port())});
    ASSERT_TRUE(media.WaitFor([&] { return media.CountOf(0x6707) >= 1; }, 10000));
    auto frames = media.Frames();
    ASSERT_GT(frames.size(), 20u);
    EXPECT_EQ(frames[0].type, 0x6701);
    EXPECT_EQ(frames[1].type, 0x6702);   // a key frame first
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    fleettest::KeepLogs(dir);
    std::string cmd = "rm -rf '" + dir + "'";
    (void)!system(cmd.c_str());
    media.Stop();
    sim.Stop();
}

}  // namespace
