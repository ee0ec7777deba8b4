// The host's talkback and snapshot commands in-process against the built-in
// simulator: --snapshot writes the simulator's picture byte for byte, --talk
// sends a WAV file and saves the audio that came back as a WAV file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/HostApp.h"
#include "sim/media/FakeMediaServer.h"
#include "tests/common/HostRunDir.h"

namespace {

using fleettest::FileBytes;

// Runs the host inside the test process, one media command per test, and judges it by its exit
// code, the text it printed and the file it left. Each test fills a MediaCommand and hands it to
// Run, which wraps it in fresh options and starts the host on the fixture's run directory. Input
// and output files live in that directory too, so TearDown removes them with it.
class HostMedia : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_run.Make("fleethost_media"));
        m_dir = m_run.Dir();
    }
    void TearDown() override { m_run.Remove(); }
    int Run(const fleethost::MediaCommand& c, std::string* text) {
        fleethost::Options o;
        o.dataDir = m_dir;
        o.password = "media-secret";
        o.vehicles = 3;
        o.quiet = true;
        o.media = c;
        // The output buffer belongs to the fixture and keeps growing, so the length beforehand
        // marks where this run's text starts.
        const size_t before = m_run.Output().size();
        fleethost::Summary s;
        const int code = fleethost::Run(o, m_run.Out(), &s);
        *text += m_run.Output().substr(before);
        return code;
    }
    fleettest::HostRunDir m_run;
    std::string m_dir;
};

TEST_F(HostMedia, SnapshotIsTheSimulatorsPictureByteForByte) {
    fleethost::MediaCommand c;
    c.kind = fleethost::MediaCommand::Snapshot;
    c.vehicle = "FV-00002";
    c.channel = 1;
    c.to = m_dir + "/shot.jpg";
    std::string text;
    ASSERT_EQ(Run(c, &text), 0) << text;
    const std::string picture = sim::MakeJpegPicture(640, 480);
    // An empty picture would equal an empty file and let the comparison below pass with nothing
    // written.
    ASSERT_FALSE(picture.empty());
    EXPECT_EQ(FileBytes(c.to), picture);
    EXPECT_NE(text.find("bytes to " + c.to), std::string::npos) << text;
}

TEST_F(HostMedia, TalkSendsTheWavAndSavesWhatCameBack) {
    // One second of a 500 Hz tone.
    std::vector<int16_t> pcm(8000);
    // 500 Hz at 8000 samples a second is 16 samples a cycle: i = 4 gives the peak, 8000.
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 500 * i / 8000.0));
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
    const uint32_t bytes = static_cast<uint32_t>(pcm.size() * 2);
    // A 44-byte header, then 16000 bytes of mono 16-bit PCM. The RIFF size leaves out its own
    // first 8 bytes: 36 + 16000 = 16036.
    std::string wav = "RIFF" + u32(36 + bytes) + "WAVE" + "fmt " + u32(16) + u16(1) + u16(1) + u32(8000) +
                      u32(16000) + u16(2) + u16(16) + "data" + u32(bytes) +
                      std::string(reinterpret_cast<const char*>(pcm.data()), bytes);
    fleethost::MediaCommand c;
    c.kind = fleethost::MediaCommand::Talk;
    c.vehicle = "FV-00001";
    c.from = m_dir + "/in.wav";
    c.to = m_dir + "/back.wav";
    {
        // The inner scope closes the stream, so the samples are on disk before the host opens the
        // file.
        std::ofstream f(c.from, std::ios::binary);
        f << wav;
    }
    std::string text;
    ASSERT_EQ(Run(c, &text), 0) << text;
    const std::string back = FileBytes(c.to);
    // Guards the read of the length field at offset 40 below.
    ASSERT_GE(back.size(), 44u);
    uint32_t dataLen = 0;
    memcpy(&dataLen, &back[40], 4);
    EXPECT_EQ(dataLen, back.size() - 44);
    // Most of the second came back (the last frames may still be on their way).
    EXPECT_GE(dataLen, 2u * 6000);
    // The tone came back, not silence.
    double energy = 0;
    for (size_t i = 44; i + 1 < back.size(); i += 2) {
        int16_t v;
        memcpy(&v, &back[i], 2);
        energy += double(v) * v;
    }
    // Mean square per sample: a sine of peak 8000 has 8000² / 2 = 3.2e7, silence 0.
    EXPECT_GT(energy / (dataLen / 2), 1e6);
}

TEST_F(HostMedia, TalkRefusesAFileThatIsNotWav) {
    fleethost::MediaCommand c;
    c.kind = fleethost::MediaCommand::Talk;
    c.vehicle = "FV-00001";
    // Never created, so this covers a file that cannot be opened.
    c.from = m_dir + "/missing.wav";
    c.to = m_dir + "/back.wav";
    std::string text;
    EXPECT_EQ(Run(c, &text), 1);
    EXPECT_NE(text.find("is not a WAV file"), std::string::npos) << text;
}

}  // namespace
