// Replays the fuzz target without libFuzzer (any compiler): generated seeds
// (well-formed JT/T 1078 packets and "@@@" frames) and seeded random
// mutations of them, plus the files named on the command line.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/media/FakeMediaServer.h"
#include "sim/media/RtspScript.h"
#include "tests/fuzz/FuzzReplay.h"

namespace {

// Each seed starts with the two bytes the fuzz target strips: the reader to use and the piece
// size, where 0 means 65535.
std::vector<std::string> Seeds() {
    using sim::FakeMediaServer;
    std::vector<std::string> out;
    std::string jt;
    sim::JTPacket p;
    for (uint8_t type = 0; type <= 4; ++type) {
        p.dataType = type;
        p.payloadType = type == 3 ? 6 : 98;
        // The explicit length 4 is needed because the start code begins with NUL, which would end
        // a C string.
        jt += sim::MakeJTFrame(p, std::string("\x00\x00\x00\x01", 4) + std::string(1, char(type == 0 ? 0x67 : 0x41)) +
                                      std::string(2000, char('a' + type)), 700);
    }
    std::string head(48, '\0');
    head[0] = 0x23;
    head[1] = 0x08;
    // Total length of this frame: 48, a header without payload.
    head[8] = 48;
    const uint32_t st = 6;
    std::string at = head + FakeMediaServer::MakeFrame(5, std::string(reinterpret_cast<const char*>(&st), 4)) +
                     FakeMediaServer::MakeDataFrame(0, 23, "query") + FakeMediaServer::MakeDataFrame(3, 33, "port") +
                     FakeMediaServer::MakeFrame(14, "") + FakeMediaServer::MakeFrame(15, "") +
                     FakeMediaServer::MakeFrame(16, "abc") + FakeMediaServer::MakeFrame(6, "");
    // Readers 0 and 1 get the packets, 2 and 3 the session frames, each in pieces of 1, 13 and
    // 65535 bytes: 12 seeds.
    for (char mode = 0; mode < 4; ++mode)
        for (char piece : {'\x01', '\x0d', '\x00'}) out.push_back(std::string{mode, piece} + (mode <= 1 ? jt : at));
    // RTSP replies, then interleaved video (FU-A and single NAL), audio, an SR.
    std::string au = std::string("\x00\x00\x00\x01\x67", 5) + std::string(30, 'S') +
                     std::string("\x00\x00\x00\x01\x68", 5) + "PP" + std::string("\x00\x00\x00\x01\x65", 5) +
                     std::string(3000, 'I');
    sim::RtpPacker packer;
    std::string rtp, raw;
    for (const auto& p : packer.Pack(au, 1000)) {
        rtp += sim::Interleave(2, p);
        // The assembler reader expects a big-endian 16-bit length before each packet.
        raw += std::string{char(p.size() >> 8), char(p.size() & 0xFF)} + p;
    }
    rtp += sim::Interleave(0, sim::MakeRtpPacket(97, false, 1, 2000, "audio"));
    // The RTCP length counts 32-bit words minus one: 6 means 28 bytes, 4 of header and 24 of body.
    rtp += sim::Interleave(3, std::string("\x80\xc8\x00\x06", 4) + std::string(24, 'r'));
    // Content-Length 5 covers "v=0" and its line end exactly, so the next byte starts an
    // interleaved frame.
    const std::string replies = "RTSP/1.0 200 OK\r\nCSeq: 1\r\n\r\nRTSP/1.0 200 OK\r\nCSeq: 2\r\nContent-Length: 5\r\n\r\nv=0\r\n";
    for (char piece : {'\x01', '\x07', '\x00'}) {
        // The third byte is the one the RTSP reader tests for parity: 0 starts in the exchange, 1
        // already streaming. The streaming seed puts a reply between two runs of frames.
        out.push_back(std::string{4, piece, 0} + replies + rtp);
        out.push_back(std::string{5, piece, 1} + rtp + "RTSP/1.0 200 OK\r\nCSeq: 6\r\n\r\n" + rtp);
    }
    // Reader 6 takes the packets as H.264 and ignores the piece size.
    out.push_back(std::string{6, 0} + raw);
    return out;
}

}  // namespace

int main(int argc, char** argv) { return fuzz_replay::RunReplay(argc, argv, Seeds(), 1078, 300, 2); }
