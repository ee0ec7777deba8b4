// Replays the fuzz target without libFuzzer (any compiler): generated seeds
// (well-formed JT/T 1078 packets and "@@@" frames) and seeded random
// mutations of them, plus the files named on the command line.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/media/FakeMediaServer.h"
#include "tests/fuzz/FuzzReplay.h"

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

int main(int argc, char** argv) { return fuzz_replay::RunReplay(argc, argv, Seeds(), 1078, 300, 2); }
