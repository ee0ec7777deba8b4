// Replays the frame fuzz target without libFuzzer (any compiler): seeds made
// of real H.264 and H.265 clips, media and audio heads and audio frames, and
// seeded random mutations of them, plus the files named on the command line.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "framekit/framekit.h"
#include "sim/media/FakeMediaServer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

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

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--write-seeds") {
        int i = 0;
        for (const std::string& seed : Seeds()) {
            std::ofstream f(std::string(argv[2]) + "/seed" + std::to_string(i++), std::ios::binary);
            f << seed;
        }
        return 0;
    }
    size_t runs = 0;
    for (int i = 1; i < argc; ++i) {
        std::ifstream f(argv[i], std::ios::binary);
        std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
        ++runs;
    }
    std::mt19937 rng(264);
    for (const std::string& seed : Seeds()) {
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(seed.data()), seed.size());
        ++runs;
        for (int k = 0; k < 150; ++k) {
            std::string m = seed;
            const int edits = 1 + static_cast<int>(rng() % 8);
            for (int e = 0; e < edits && m.size() > 4; ++e) {
                const size_t at = 3 + rng() % (m.size() - 3);
                switch (rng() % 4) {
                    case 0: m[at] = static_cast<char>(rng()); break;
                    case 1: m.erase(at, rng() % 64); break;
                    case 2: m.insert(at, std::string(rng() % 64, static_cast<char>(rng()))); break;
                    default: m.resize(at); break;
                }
            }
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(m.data()), m.size());
            ++runs;
        }
    }
    std::printf("replayed %zu inputs\n", runs);
    return 0;
}
