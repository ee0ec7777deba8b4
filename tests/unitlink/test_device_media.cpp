// The device program's media end to end: fleetdevice (a separate process)
// logs in to the simulator, which asks for live video, live audio and
// talkback; what reaches the simulated media server decodes with libavcodec.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "devicelink_sim.h"
#include "frame_source.h"
#include "media_sim.h"
#include "tests/common/KeptLogs.h"

namespace {

std::string ReadAll(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

TEST(KvoDeviceProgramMedia, LiveVideoAudioAndTalkback) {
    devsim::DeviceLinkSim link;
    devsim::MediaServerSim media;
    ASSERT_TRUE(link.Start());
    ASSERT_TRUE(media.Start());
    char tmpl[] = "/tmp/unitlink_devmedia_XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string out = dir + "/stdout.txt";
    std::string port = std::to_string(link.Port()), mport = std::to_string(media.Port());
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) dup2(fd, 1);
        execl(FLEETDEVICE_PATH, FLEETDEVICE_PATH, "127.0.0.1", port.c_str(), "--id", "CAR7", "--seconds", "60",
              static_cast<char *>(nullptr));
        _exit(127);
    }
    ASSERT_TRUE(link.WaitFor([&] { return link.Count(101) >= 1 && link.Connections() >= 1; }, 10000));

    // Sent again while not every session has logged in (the first round may
    // reach the device before its login is through); a running slot keeps
    // its session.
    for (int round = 0; round < 4 && media.Logins().size() < 3; ++round) {
        link.SendCommand(508, {"LIVE", "1", "0", "0", "0", "127.0.0.1", mport}, "CAR7");
        link.SendCommand(551, {"AUD", "1", "1", "1", "0", "127.0.0.1", mport}, "CAR7");
        link.SendCommand(550, {"TALK", "1", "0", "0", "0", "127.0.0.1", mport}, "CAR7");
        media.WaitFor([&] { return media.Logins().size() >= 3; }, 5000);
    }
    ASSERT_EQ(media.Logins().size(), 3u);
    int videoConn = 0, talkConn = 0;
    for (const devsim::MediaLogin &l : media.Logins()) {
        if (l.raw.find(",LIVE,") != std::string::npos) videoConn = l.conn;
        if (l.raw.find(",TALK,") != std::string::npos) talkConn = l.conn;
    }
    ASSERT_NE(videoConn, 0);
    ASSERT_NE(talkConn, 0);
    // The platform talks: a second of A-law audio to the device's speaker.
    for (int i = 0; i < 25; ++i) {
        std::string a = fleetdev::AlawFrame(i);
        std::string ts(8, '\0');
        ts[0] = char(i * 40);
        media.SendFrame(talkConn, 0x6411, ts + a);
    }
    ASSERT_TRUE(media.WaitFor([&] { return media.CountOf(0x6011, videoConn) + media.CountOf(0x6012, videoConn) >= 40; },
                              15000));
    ASSERT_TRUE(media.WaitFor([&] { return media.CountOf(0x6411) >= 20; }, 10000));
    link.SendCommand(508, {"LIVE", "0", "0", "0", "0", "127.0.0.1", mport}, "CAR7");
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::vector<std::string> video;
    bool first = true;
    uint64_t lastTs = 0;
    for (const devsim::MediaFrame &f : media.Frames(videoConn)) {
        if (f.type == 0x6015) continue;
        if (f.type != 0x6011 && f.type != 0x6012) continue;
        if (first) {
            EXPECT_EQ(f.type, 0x6011) << "the first frame is a key frame";
        }
        first = false;
        uint64_t ts = devsim::LE32(f.payload, 0) | (uint64_t(devsim::LE32(f.payload, 4)) << 32);
        EXPECT_GE(ts, lastTs);
        lastTs = ts;
        video.push_back(f.payload.substr(8));
    }
    fleetdev::VideoEncoder probe;
    ASSERT_TRUE(probe.Open(64, 48, 25, 25));
    int pictures = fleetdev::DecodeVideo(probe.CodecId(), video);
    EXPECT_EQ(pictures, int(video.size())) << probe.CodecName();
    // Live audio: 40 ms A-law frames behind the time stamp.
    size_t audio = 0;
    for (const devsim::MediaFrame &f : media.Frames())
        if (f.type == 0x6411 && f.conn != talkConn) {
            EXPECT_EQ(f.payload.size(), 8u + 320u);
            ++audio;
        }
    EXPECT_GE(audio, 10u);
    std::string text = ReadAll(out);
    EXPECT_NE(text.find("talkback bytes played"), std::string::npos) << text;
    EXPECT_EQ(text.find(" 0 talkback bytes played"), std::string::npos) << text;
    fleettest::KeepLogs(dir);
    std::string cmd = "rm -rf '" + dir + "'";
    (void)!system(cmd.c_str());
    media.Stop();
    link.Stop();
}

}  // namespace
