// The edges of the media library's exports against the fake directory and
// media servers on loopback: every device number and text one character over
// its field (in the address request, the media request and the RTSP path),
// the library's server and session texts and the copies into the caller's
// buffers, the address reply around each of its lengths, the serial port's
// data frame at its shortest, the counted and sized arguments at their last
// accepted value, the live parameter's flag both ways, and the outputs of the
// traffic exports, each with a value of its own.
#include <functional>

#include "MediaTest.h"
#include "hubwire/netcommon/MediaText.h"
#include "sim/media/RtspScript.h"
#include "streamio/StreamioApi.h"
#include "tests/common/EdgeTexts.h"

namespace streamio_test {
namespace {

using sim::DirDatagram;
using sim::DirReply;
using sim::FakeDirServer;
using sim::FakeMediaServer;

using fleettest::Chars;

// The bytes of a `size`-byte field holding the first `keep` characters.
std::string Field(const std::string& text, size_t keep, size_t size) {
    std::string f = text.substr(0, keep);
    f.resize(size, '\0');
    return f;
}

const std::string kDev = Chars(32, 1);  // one over the 31 a device number keeps

using Limits = MediaFixture;

// Every family that asks the directory for its media server sends the
// device number with 31 characters; the query sends its parameter with 255
// in the address request and in the media request.
TEST_F(Limits, DeviceNumberKeeps31InEveryFamilysRequests) {
    const std::string param = Chars(256, 2);
    struct Row {
        const char* name;
        std::function<STREAMIO_HANDLE()> start;
        std::function<int(STREAMIO_HANDLE)> close;
    };
    const std::vector<Row> rows = {
        {"live view",
         [] {
             STREAMIO_HANDLE h = nullptr;
             EXPECT_EQ(STREAMIO_OpenRealPlay(kDev.c_str(), 0, 0, 0, 0, &h), 0);
             EXPECT_EQ(STREAMIO_StartRealPlay(h, nullptr, 0), 0);
             return h;
         },
         &STREAMIO_CloseRealPlay},
        {"shared live view",
         [] {
             STREAMIO_HANDLE h = nullptr;
             EXPECT_EQ(STREAMIO_OpenRealPlayEx(kDev.c_str(), 0, 0, 0, 0, &h), 0);
             EXPECT_EQ(STREAMIO_StartRealPlay(h, nullptr, 0), 0);
             return h;
         },
         &STREAMIO_CloseRealPlay},
        {"live audio",
         [] {
             STREAMIO_HANDLE h = nullptr;
             EXPECT_EQ(STREAMIO_RAOpenRealAudio(kDev.c_str(), 0, 0, 0, 0, &h), 0);
             EXPECT_EQ(STREAMIO_RAStartRealAudio(h), 0);
             return h;
         },
         &STREAMIO_RACloseRealAudio},
        {"transparent query",
         [&] {
             STREAMIO_HANDLE h = nullptr;
             EXPECT_EQ(STREAMIO_QTOpenQueryTransparent(&h, kDev.c_str()), 0);
             EXPECT_EQ(STREAMIO_QTStartQueryTransparent(h, 7, param.c_str()), 0);
             return h;
         },
         &STREAMIO_QTCloseQueryTransparent},
        {"transparent port",
         [] {
             STREAMIO_HANDLE h = nullptr;
             EXPECT_EQ(STREAMIO_TPOpenTransparentPort(&h, kDev.c_str()), 0);
             EXPECT_EQ(STREAMIO_TPStartTran(h, 3, 0), 0);
             return h;
         },
         &STREAMIO_TPCloseTransparentPort},
        {"snapshot",
         [] {
             STREAMIO_HANDLE h = nullptr;
             EXPECT_EQ(STREAMIO_SNOpenSnapshot(&h, kDev.c_str(), 1), 0);
             EXPECT_EQ(STREAMIO_SNStartSnapshot(h), 0);
             return h;
         },
         &STREAMIO_SNCloseSnapshot},
        {"snapshot with its parameter",
         [] {
             STREAMIO_HANDLE h = nullptr;
             EXPECT_EQ(STREAMIO_SNOpenSnapshotEx(&h, kDev.c_str(), 1, 5), 0);
             EXPECT_EQ(STREAMIO_SNStartSnapshot(h), 0);
             return h;
         },
         &STREAMIO_SNCloseSnapshot},
        {"transit talkback",
         [] {
             STREAMIO_HANDLE h = nullptr;
             EXPECT_EQ(STREAMIO_TBOpenTalkbackTran(kDev.c_str(), 1, 0, &h), 0);
             EXPECT_EQ(STREAMIO_TBStartTalkback(h), 0);
             return h;
         },
         &STREAMIO_TBCloseTalkbackTran},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const size_t seen = dir.ReceivedCount(), requests = media.Requests().size();
        STREAMIO_HANDLE h = row.start();
        ASSERT_TRUE(dir.WaitReceived(seen + 1, 5000));
        const std::string d = dir.Received()[seen].bytes;
        ASSERT_GE(d.size(), 56u + 32);
        EXPECT_EQ(d.substr(56, 32), Field(kDev, 31, 32));
        if (std::string(row.name) == "transparent query") {
            EXPECT_EQ(d.substr(92, 256), Field(param, 255, 256));
            ASSERT_TRUE(media.WaitRequests(requests + 1, 5000));
            const std::string r = media.Requests()[requests];
            ASSERT_GE(r.size(), 48u + 40 + 256);
            EXPECT_EQ(r.substr(48 + 4, 32), Field(kDev, 31, 32));
            EXPECT_EQ(r.substr(48 + 40, 256), Field(param, 255, 256));
        }
        EXPECT_EQ(row.close(h), 0);
    }
}

// The library's own texts: the session keeps 39 characters and the
// directory server 79; the reads copy into the caller's buffers within their
// length (a buffer one longer than the text gets it whole).
TEST_F(Limits, SessionAndServerTextsAndTheCopiesBack) {
    const std::string session = Chars(40, 3), server = Chars(80, 4);
    STREAMIO_SetSession(session.c_str());
    STREAMIO_SetDirSvr(server.c_str(), 6655);
    char addr[128], text[64];
    unsigned short port = 0;
    std::memset(addr, 'X', sizeof(addr));
    std::memset(text, 'X', sizeof(text));
    EXPECT_EQ(STREAMIO_GetDirSvr(addr, sizeof(addr), &port, text, sizeof(text)), 0);
    EXPECT_EQ(std::string(addr), server.substr(0, 79));
    EXPECT_EQ(port, 6655);
    EXPECT_EQ(std::string(text), session.substr(0, 39));
    for (int extra : {1, 0}) {
        SCOPED_TRACE(extra);
        std::memset(addr, 'X', sizeof(addr));
        std::memset(text, 'X', sizeof(text));
        EXPECT_EQ(STREAMIO_GetDirSvr(addr, 79 + extra, &port, text, 39 + extra), 0);
        EXPECT_EQ(std::string(addr), server.substr(0, size_t(78 + extra)));
        EXPECT_EQ(std::string(text), session.substr(0, size_t(38 + extra)));
    }
    EXPECT_EQ(STREAMIO_GetDirSvr(nullptr, 0, nullptr, nullptr, 0), 0);
    STREAMIO_SetDirSvr("127.0.0.1", dir.Port());
}

// Over RTSP the path carries the handle's own session (39 characters kept)
// and the device number (31), and the live parameter's flag as its last
// value; the address request carries the flag in bit 0 of its flags word.
TEST_F(Limits, OwnSessionDeviceNumberAndTheLiveFlagInTheRequests) {
    sim::RtspScript script;
    StopAtEnd stopFirst{media};  // the server's threads use the script
    media.SetSessionHandler(script.Handler());
    const std::string own = Chars(40, 5);
    for (int flag : {1, 0}) {
        SCOPED_TRACE(flag);
        const size_t seen = dir.ReceivedCount(), asked = script.Requests().size();
        STREAMIO_HANDLE h = nullptr;
        ASSERT_EQ(STREAMIO_OpenRealPlay(kDev.c_str(), 2, 1, 0, 0, &h), 0);
        ASSERT_EQ(STREAMIO_SetRealServer(h, "", 0, own.c_str()), 0);
        ASSERT_EQ(STREAMIO_SetRealParam(h, flag, 0, 0), 0);
        ASSERT_EQ(STREAMIO_StartRealPlay(h, nullptr, 0), 0);
        ASSERT_TRUE(dir.WaitReceived(seen + 1, 5000));
        const std::string d = dir.Received()[seen].bytes;
        EXPECT_EQ(uint8_t(d[48 + 4 + 46]) & 1, flag);
        const std::string text = own.substr(0, 39) + ",3," + kDev.substr(0, 31) + ",2,1,0," + std::to_string(flag) + ",0";
        char* b64 = netcommon::Base64Encode(text.data(), int(text.size()));
        ASSERT_NE(b64, nullptr);
        const std::string path = "/" + std::string(b64) + " RTSP/1.0";
        delete[] b64;
        // Requests of the handle before may still come in: one of the new ones names the path.
        EXPECT_TRUE(WaitFor([&] {
            const auto requests = script.Requests();
            for (size_t i = asked; i < requests.size(); ++i)
                if (requests[i].find(path) != std::string::npos) return true;
            return false;
        })) << path;
        EXPECT_EQ(STREAMIO_CloseRealPlay(h), 0);
    }
}

// The address reply: 208 bytes is the shortest taken; only a reply of exactly
// 432 bytes carries the path texts (the first kept at its 32 bytes, the
// second at the 127 characters its field keeps).
TEST_F(Limits, AddressReplyLengths) {
    const std::string path1 = Chars(32, 6), path2 = Chars(128, 7);
    struct Case {
        int length;
        bool taken;
        bool extended;
    };
    for (const Case& c : {Case{207, false, false}, Case{208, true, false}, Case{431, true, false},
                          Case{432, true, true}, Case{433, true, false}}) {
        SCOPED_TRACE(c.length);
        sim::FakeDirServer server;
        ASSERT_TRUE(server.Start());
        server.SetHandler([&](const DirDatagram& d) {
            std::string r = FakeDirServer::MakeExtendedReply(FakeDirServer::SequenceOf(d.bytes), 3, "", 5, "", 1);
            std::memcpy(&r[48 + 368], path1.data(), 32);
            std::memcpy(&r[48 + 240], path2.data(), 128);
            r.resize(size_t(48 + c.length), '\0');
            const uint32_t total = uint32_t(r.size());
            std::memcpy(&r[8], &total, 4);
            DirReply reply;
            reply.bytes = r;
            return std::vector<DirReply>{reply};
        });
        TestIO io;
        io.SetDevice("D1", 0, 0, 0);
        io.SetServer("127.0.0.1", server.Port(), "");
        ASSERT_EQ(io.Start(10240), 0);
        ASSERT_TRUE(server.WaitReceived(1, 3000));
        if (c.taken) {
            ASSERT_TRUE(WaitFor([&] { return io.Request()->HasReply(); }));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            EXPECT_FALSE(io.Request()->HasReply());
            EXPECT_TRUE(io.Request()->IsWaiting());
        }
        EXPECT_EQ(std::string(io.GetMediaPath1()), c.extended ? path1 : "");
        EXPECT_EQ(std::string(io.GetMediaPath2()), c.extended ? path2.substr(0, 127) : "");
        EXPECT_EQ(io.GetMediaNumber(), c.extended ? 5 : 2);
        EXPECT_EQ(io.GetSessionKind(), c.extended ? 2 : 0);
        io.Stop();
    }
}

// Serial data frames carry the port word and the kind before the data: eight
// bytes are the shortest frame handed on (with no data), seven are dropped.
TEST_F(Limits, SerialDataFrameAtItsShortest) {
    struct Got {
        std::mutex m;
        std::vector<std::pair<uint32_t, int>> calls;
        static int On(uint32_t port, const char*, int length, void* user) {
            auto* g = static_cast<Got*>(user);
            std::lock_guard<std::mutex> lk(g->m);
            g->calls.push_back({port, length});
            return 0;
        }
        size_t Size() {
            std::lock_guard<std::mutex> lk(m);
            return calls.size();
        }
    } got;
    StopAtEnd stopFirst{media};
    media.SetSessionHandler([&](sim::MediaConn& c) {
        // A frame of another kind whose zeros stay in the reader's buffer,
        // then alone a frame cut to seven content bytes of the serial port's
        // kind (33): a reader that took seven bytes would find a zero behind
        // them and hand on the frame. Then the eight-byte frame and one with
        // data to mark the end.
        c.Send(FakeMediaServer::MakeMediaReply(c.request, 0) + FakeMediaServer::MakeFrame(16, std::string(64, '\0')));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        c.Send(FakeMediaServer::MakeFrame(16, std::string("\x09\0\0\0\x21\0\0", 7)));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        c.Send(FakeMediaServer::MakeFrame(16, std::string("\x0A\0\0\0\x21\0\0\0", 8)) +
               FakeMediaServer::MakeFrame(16, std::string("\x0B\0\0\0\x21\0\0\0end", 11)));
        char b;
        while (!c.server->Stopping() && c.Read(&b, 1)) {
        }
    });
    STREAMIO_HANDLE h = nullptr;
    ASSERT_EQ(STREAMIO_TPOpenTransparentPort(&h, "D1"), 0);
    ASSERT_EQ(STREAMIO_TPSetTranPortDataCB(h, &got, &Got::On), 0);
    ASSERT_EQ(STREAMIO_TPStartTran(h, 3, 0), 0);
    ASSERT_TRUE(WaitFor([&] { return got.Size() >= 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    {
        std::lock_guard<std::mutex> lk(got.m);
        EXPECT_EQ(got.calls, (std::vector<std::pair<uint32_t, int>>{{10, 0}, {11, 3}}));
    }
    EXPECT_EQ(STREAMIO_TPCloseTransparentPort(h), 0);
}

// The traffic totals: the seconds since the session began and the kilobytes
// it received, each its own value (the stream holds ten kilobytes and a bit;
// the seconds stay below ten); the rate is at most what arrived.
TEST_F(Limits, TrafficTotalsGiveSecondsAndKilobytes) {
    const std::string data(10 * 1024, 'd');
    size_t sent = 0;
    std::mutex sentMutex;
    StopAtEnd stopFirst{media};  // the server's threads use the counts above
    media.SetSessionHandler([&](sim::MediaConn& c) {
        const std::string bytes = FakeMediaServer::MakeMediaReply(c.request, 0) +
                                  (c.RequestKind() == 6 ? FakeMediaServer::MakeDataFrame(0, 23, data)
                                                        : sim::MakeLiveFrame(1, 3, 10, data));
        {
            std::lock_guard<std::mutex> lk(sentMutex);
            sent = bytes.size();
        }
        c.Send(bytes);
        char b;
        while (!c.server->Stopping() && c.Read(&b, 1)) {
        }
    });
    auto sentBytes = [&] {
        std::lock_guard<std::mutex> lk(sentMutex);
        return sent;
    };
    struct Family {
        const char* name;
        std::function<STREAMIO_HANDLE()> start;
        std::function<int(STREAMIO_HANDLE, int*, int*)> totals;
        std::function<int(STREAMIO_HANDLE)> close;
    };
    const std::vector<Family> families = {
        {"transparent query",
         [] {
             STREAMIO_HANDLE h = nullptr;
             EXPECT_EQ(STREAMIO_QTOpenQueryTransparent(&h, "D1"), 0);
             EXPECT_EQ(STREAMIO_QTStartQueryTransparent(h, 7, "p"), 0);
             return h;
         },
         &STREAMIO_GetFolwTotal, &STREAMIO_QTCloseQueryTransparent},
        {"live view",
         [] {
             STREAMIO_HANDLE h = nullptr;
             EXPECT_EQ(STREAMIO_OpenRealPlay("D1", 0, 0, 0, 0, &h), 0);
             EXPECT_EQ(STREAMIO_StartRealPlay(h, nullptr, 0), 0);
             return h;
         },
         &STREAMIO_GetRealFolwTotal, &STREAMIO_CloseRealPlay},
    };
    for (const Family& f : families) {
        SCOPED_TRACE(f.name);
        const uint32_t before = platform::GetTickCount();
        STREAMIO_HANDLE h = f.start();
        int seconds = -1, kbytes = -1;
        // Wait until the whole stream arrived and two seconds of the clock passed.
        ASSERT_TRUE(WaitFor([&] {
            return f.totals(h, &seconds, &kbytes) == 0 && sentBytes() > 0 && size_t(kbytes) == sentBytes() / 1024 &&
                   platform::GetTickCount() - before >= 2000;
        }));
        ASSERT_EQ(f.totals(h, &seconds, &kbytes), 0);
        const uint32_t after = platform::GetTickCount();
        EXPECT_EQ(kbytes, int(sentBytes() / 1024));
        EXPECT_GE(seconds, 1);
        EXPECT_LE(uint32_t(seconds), (after - before) / 1000);
        EXPECT_LT(seconds, 10);
        if (std::string(f.name) == "live view") {
            int kbps = -1;
            EXPECT_EQ(STREAMIO_GetFlowRate(h, &kbps), 0);
            EXPECT_GE(kbps, 0);
            EXPECT_LE(kbps, kbytes);
        }
        EXPECT_EQ(f.close(h), 0);
    }
}

// Sized arguments at their last accepted value: a broadcast device number of
// 31 characters (32 is refused) and the 8192nd device of a list, the transit
// talkback's frame of 2048 bytes (2049 is refused), a channel of 15 (16 is
// refused).
TEST_F(Limits, SizedArgumentsAtTheirLastAcceptedValue) {
    STREAMIO_HANDLE bc = nullptr;
    ASSERT_EQ(STREAMIO_BCOpenBroadcast(&bc), 0);
    EXPECT_EQ(STREAMIO_BCAddDevice(bc, Chars(31, 8).c_str(), 1), 0);
    EXPECT_EQ(STREAMIO_BCAddDevice(bc, Chars(32, 9).c_str(), 1), 1);
    EXPECT_EQ(STREAMIO_BCDelDevice(bc, Chars(31, 8).c_str(), 1), 0);
    // The list holds 8192 devices: the last one is taken, the next refused.
    for (int i = 0; i < 8192; ++i) ASSERT_EQ(STREAMIO_BCAddDevice(bc, ("B" + std::to_string(i)).c_str(), 1), 0) << i;
    EXPECT_EQ(STREAMIO_BCAddDevice(bc, "B8192", 1), 1);
    EXPECT_EQ(STREAMIO_BCCloseBroadcast(bc), 0);

    STREAMIO_HANDLE tb = nullptr;
    ASSERT_EQ(STREAMIO_TBOpenTalkbackTran("D1", 1, 0, &tb), 0);
    const std::string frame(2049, 'a');
    EXPECT_EQ(STREAMIO_TBInputAudioData(tb, frame.data(), 2048, 4, 0, 0), 0);
    EXPECT_EQ(STREAMIO_TBInputAudioData(tb, frame.data(), 2049, 4, 0, 0), 1);
    EXPECT_EQ(STREAMIO_TBCloseTalkbackTran(tb), 0);

    STREAMIO_HANDLE live = nullptr;
    ASSERT_EQ(STREAMIO_OpenRealPlay("D1", 15, 0, 0, 0, &live), 0);
    EXPECT_EQ(STREAMIO_CloseRealPlay(live), 0);
    live = nullptr;
    ASSERT_EQ(STREAMIO_OpenRealPlayEx("D1", 15, 0, 0, 0, &live), 0);
    EXPECT_EQ(STREAMIO_CloseRealPlay(live), 0);
    EXPECT_EQ(STREAMIO_OpenRealPlayEx("D1", 16, 0, 0, 0, &live), 1);
}

}  // namespace
}  // namespace streamio_test
