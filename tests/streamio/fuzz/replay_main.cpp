// Replays the fuzz target without libFuzzer (any compiler): generated seeds
// (well-formed JT/T 1078 packets and "@@@" frames) and seeded random
// mutations of them, plus the files named on the command line.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "sim/media/FakeMediaServer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<std::string> Seeds() {
    using sim::FakeMediaServer;
    std::vector<std::string> out;
    std::string jt;
    sim::JTPacket p;
    for (uint8_t type = 0; type <= 4; ++type) {
        p.dataType = type;
        p.payloadType = type == 3 ? 6 : 98;
        jt += sim::MakeJTFrame(p, std::string("\x00\x00\x00\x01", 4) + std::string(1, char(type == 0 ? 0x67 : 0x41)) +
                                      std::string(2000, char('a' + type)), 700);
    }
    std::string head(48, '\0');
    head[0] = 0x23;
    head[1] = 0x08;
    head[8] = 48;
    const uint32_t st = 6;
    std::string at = head + FakeMediaServer::MakeFrame(5, std::string(reinterpret_cast<const char*>(&st), 4)) +
                     FakeMediaServer::MakeDataFrame(0, 23, "query") + FakeMediaServer::MakeDataFrame(3, 33, "port") +
                     FakeMediaServer::MakeFrame(14, "") + FakeMediaServer::MakeFrame(15, "") +
                     FakeMediaServer::MakeFrame(16, "abc") + FakeMediaServer::MakeFrame(6, "");
    for (char mode = 0; mode < 4; ++mode)
        for (char piece : {'\x01', '\x0d', '\x00'}) out.push_back(std::string{mode, piece} + (mode <= 1 ? jt : at));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--write-seeds") {
        // Seeds for a libFuzzer corpus folder.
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
    std::mt19937 rng(1078);
    for (const std::string& seed : Seeds()) {
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(seed.data()), seed.size());
        ++runs;
        for (int k = 0; k < 300; ++k) {
            std::string m = seed;
            const int edits = 1 + static_cast<int>(rng() % 8);
            for (int e = 0; e < edits && m.size() > 2; ++e) {
                const size_t at = 2 + rng() % (m.size() - 2);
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
