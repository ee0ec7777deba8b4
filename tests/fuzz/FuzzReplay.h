// The main of a fuzz target's replay program (any compiler, no libFuzzer):
// `--write-seeds DIR` writes the seeds for a libFuzzer corpus; otherwise it
// runs the files named on the command line, then every seed and `mutations`
// seeded random mutations of each (byte changes, cuts, inserts, truncation
// behind the first `keep` bytes).
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fuzz_replay {

inline int RunReplay(int argc, char** argv, const std::vector<std::string>& seeds, uint32_t rngSeed, int mutations,
                     size_t keep) {
    if (argc == 3 && std::string(argv[1]) == "--write-seeds") {
        int i = 0;
        for (const std::string& seed : seeds) {
            std::ofstream f(std::string(argv[2]) + "/seed" + std::to_string(i++), std::ios::binary);
            f << seed;
        }
        return 0;
    }
    auto run = [](const std::string& s) { LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size()); };
    size_t runs = 0;
    for (int i = 1; i < argc; ++i) {
        std::ifstream f(argv[i], std::ios::binary);
        run(std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>()));
        ++runs;
    }
    std::mt19937 rng(rngSeed);
    for (const std::string& seed : seeds) {
        run(seed);
        ++runs;
        for (int k = 0; k < mutations; ++k) {
            std::string m = seed;
            const int edits = 1 + static_cast<int>(rng() % 8);
            for (int e = 0; e < edits && m.size() > keep; ++e) {
                const size_t at = keep + rng() % (m.size() - keep);
                switch (rng() % 4) {
                    case 0: m[at] = static_cast<char>(rng()); break;
                    case 1: m.erase(at, rng() % 64); break;
                    case 2: m.insert(at, std::string(rng() % 64, static_cast<char>(rng()))); break;
                    default: m.resize(at); break;
                }
            }
            run(m);
            ++runs;
        }
    }
    std::printf("replayed %zu inputs\n", runs);
    return 0;
}

}  // namespace fuzz_replay
