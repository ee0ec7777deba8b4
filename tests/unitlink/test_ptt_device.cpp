// The device program's push-to-talk end to end: fleetdevice (a separate
// process) takes the floor, sends AAC frames from libavcodec's encoder to the
// simulator's talk server, and decodes the audio the server sends back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "devicelink_sim.h"
#include "ptt_sim.h"

namespace {

TEST(PttDeviceProgram, TalksWithAacAudioAndPlaysWhatItReceives) {
    devsim::DeviceLinkSim main;
    ASSERT_TRUE(main.Start());
    pttsim::TalkServer talk;
    ASSERT_TRUE(talk.Start(main.Port()));
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    std::string port = std::to_string(main.Port());
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        execl(FLEETDEVICE_PATH, FLEETDEVICE_PATH, "127.0.0.1", port.c_str(), "--id", "PTT7", "--seconds", "60",
              "--scale", "10", "--ptt-cycle", "2", static_cast<char *>(nullptr));
        _exit(127);
    }
    close(out[1]);
    ASSERT_TRUE(talk.WaitFor([&] { return talk.Count(803) >= 6; }, 20000));
    // Every frame in the device's packets is an ADTS AAC frame at 8 kHz.
    auto audio = talk.PacketsOf(803);
    for (auto &p : audio) {
        ASSERT_GE(p.fields.size(), 8u);
        size_t body = p.raw.find("," + p.fields[5] + "," + p.fields[6] + ",");
        ASSERT_NE(body, std::string::npos);
        size_t at = body + p.fields[5].size() + p.fields[6].size() + 3;
        const unsigned char *q = reinterpret_cast<const unsigned char *>(p.raw.data() + at);
        EXPECT_EQ(q[12], 0xFF);
        EXPECT_EQ(q[13] & 0xF0, 0xF0);
        EXPECT_EQ((q[14] >> 2) & 0x0F, 11);
        // Echo the audio back as the platform's talk notices.
        std::string frames = p.raw.substr(at, size_t(atoi(p.fields[6].c_str())));
        static int seq = 100;
        if (seq == 100) talk.SendNotice(851, seq++, ",1,2,1,0,0,");
        talk.SendNotice(853, seq++, "," + p.fields[5] + "," + std::to_string(frames.size()) + "," + frames);
    }
    talk.SendNotice(851, 999, ",1,2,0,0,0,");
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof(buf))) > 0) text.append(buf, size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_NE(text.find("talk link logged in"), std::string::npos) << text;
    size_t at = text.find("push-to-talk ");
    ASSERT_NE(at, std::string::npos) << text;
    unsigned long long talks = 0, sent = 0, played = 0, samples = 0;
    ASSERT_EQ(sscanf(text.c_str() + at, "push-to-talk %llu talks, %llu AAC frames sent, %llu frames (%llu samples)",
                     &talks, &sent, &played, &samples),
              4);
    EXPECT_GE(talks, 2u);
    EXPECT_GE(sent, 12u);
    EXPECT_GE(played, 12u);
    EXPECT_GE(samples, 1024u * 10);
    talk.Stop();
    main.Stop();
}

}  // namespace
