// Replays the frame fuzz target without libFuzzer (any compiler): seeds made
// of real H.264 and H.265 clips, media and audio heads and audio frames, and
// seeded random mutations of them, plus the files named on the command line.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "framekit/framekit.h"
#include "sim/media/FakeMediaServer.h"
#include "tests/fuzz/FuzzReplay.h"

namespace {

std::string Record(uint8_t op, const std::string& bytes) {
    std::string r(3, '\0');
    const size_t n = bytes.size() > 0xFFFF ? 0xFFFF : bytes.size();
    r[0] = static_cast<char>(op);
    r[1] = static_cast<char>(n & 0xFF);
    r[2] = static_cast<char>(n >> 8);
    return r + bytes.substr(0, n);
}

std::vector<std::string> Seeds() {
    std::vector<std::string> out;
    for (const char* enc : {"libx264", "libx265"}) {
        std::string s = Record(0, sim::MakeMediaHead(enc[5] == '5' ? 2 : 1, FRAMEKIT_AUDIO_G711A, 1));
        for (const auto& au : sim::EncodeVideoClip(enc, 64, 64, 4, 2)) s += Record(sim::IsKeyAccessUnit(au) ? 1 : 2, au);
        s += Record(3, std::string("\x00\x01\x50\x00", 4) + std::string(160, '\xD5'));
        out.push_back(s);
    }
    for (int type : {FRAMEKIT_AUDIO_G711U, FRAMEKIT_AUDIO_G726_40, FRAMEKIT_AUDIO_G726, FRAMEKIT_AUDIO_IMA_ADPCM}) {
        std::string head(512, '\0');
        const uint32_t magic = FRAMEKIT_AUDIO_HEAD_MAGIC;
        memcpy(&head[0], &magic, 4);
        head[4] = static_cast<char>(type);
        std::string s = Record(4, head);
        for (int i = 0; i < 3; ++i) s += Record(5, std::string("\x00\x01\x32\x00", 4) + std::string(100, char(0x10 + i)));
        out.push_back(s);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) { return fuzz_replay::RunReplay(argc, argv, Seeds(), 264, 150, 3); }
