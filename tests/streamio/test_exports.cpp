// The exported live, audio, transparent-query and transparent-port families
// through the library's C interface, against the fake media server and the
// scripted RTSP server: handle rules (null, -1, closed, made-up, wrong
// family), channels outside 0-15, the streamio.ini stream-type override,
// shared transmitters by object count, and a live stream, a query and a
// serial-port echo reached through the exports alone.
#include <fstream>
#include <functional>
#include <thread>

#include "MediaTest.h"
#include "platform/core/Debug.h"
#include "sim/media/RtspScript.h"
#include "streamio/HandleTable.h"
#include "streamio/IRPTransmit.h"
#include "streamio/StreamioApi.h"
#include "tests/framekit/FramekitTest.h"

namespace streamio_test {
namespace {

// Receives the callbacks of one handle. Unlike a list of separate payloads, data is one running
// string, so an answer that arrives in pieces can be compared as a whole.
struct Host {
    std::mutex m;
    std::vector<MediaFrame> frames;
    std::vector<int> codes;
    std::string data;
    static int OnFrame(const char* f, int len, int code, uint32_t lo, uint32_t hi, void* user) {
        auto* h = static_cast<Host*>(user);
        std::lock_guard<std::mutex> lk(h->m);
        // Joins the two halves of the 64-bit value: hi 1 and lo 2 give 4294967298. The cast has to
        // come before the shift, since shifting a 32-bit value by 32 is undefined.
        h->frames.push_back({code, len, uint64_t(hi) << 32 | lo, std::string(f, static_cast<size_t>(len))});
        return 0;
    }
    static int OnMsg(int code, void* user) {
        auto* h = static_cast<Host*>(user);
        std::lock_guard<std::mutex> lk(h->m);
        h->codes.push_back(code);
        return 0;
    }
    static int OnQuery(const char* d, int len, void* user) {
        auto* h = static_cast<Host*>(user);
        std::lock_guard<std::mutex> lk(h->m);
        // Appends, so that "ans" followed by "wer" reads as "answer"; the explicit length keeps
        // zero bytes.
        h->data.append(d, static_cast<size_t>(len));
        return 0;
    }
    // Drops the leading number that the port callback carries and collects the bytes just as a
    // query does.
    static int OnPort(uint32_t, const char* d, int len, void* user) { return OnQuery(d, len, user); }
    size_t Frames() {
        std::lock_guard<std::mutex> lk(m);
        return frames.size();
    }
    // Returns a copy made under the lock, so the caller can compare it while further callbacks
    // append.
    std::string Data() {
        std::lock_guard<std::mutex> lk(m);
        return data;
    }
};

// Gives each test its own directory and points the handle table at an ini path inside it. The file
// itself does not exist until a test calls WriteIni.
struct ExportFixture : MediaFixture {
    std::string ini;
    void SetUp() override {
        MediaFixture::SetUp();
        framekit_test::App();
        char dir[] = "/tmp/sio-ini-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        ini = std::string(dir) + "/streamio.ini";
        CHandleTable::SetIniFile(ini);
    }
    void TearDown() override {
        // The path is static state of the handle table and would outlive the test, so it is
        // replaced before the directory goes. The directory name is the path up to its last slash:
        // /tmp/sio-ini-ab12cd/streamio.ini gives /tmp/sio-ini-ab12cd.
        CHandleTable::SetIniFile("");
        (void)!system(("rm -rf " + ini.substr(0, ini.rfind('/'))).c_str());
        MediaFixture::TearDown();
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next call. Opening truncates, so a second write replaces the first.
    void WriteIni(const std::string& text) { std::ofstream(ini) << text; }
};

// Every export of the four families answers 1 for a handle that is not one
// of its own, and touches nothing behind it.
TEST_F(ExportFixture, HandlesThatAreNotTheFamilysAreRefused) {
    // One open handle of each family. They serve as wrong-family arguments below and must all
    // still work afterwards.
    STREAMIO_HANDLE live = nullptr, query = nullptr, port = nullptr, audio = nullptr;
    ASSERT_EQ(STREAMIO_OpenRealPlay("D1", 0, 0, 0, 0, &live), 0);
    ASSERT_EQ(STREAMIO_QTOpenQueryTransparent(&query, "D1"), 0);
    ASSERT_EQ(STREAMIO_TPOpenTransparentPort(&port, "D1"), 0);
    ASSERT_EQ(STREAMIO_RAOpenRealAudio("D1", 0, 0, 0, 0, &audio), 0);
    STREAMIO_HANDLE closed = nullptr;
    ASSERT_EQ(STREAMIO_OpenRealPlay("D1", 1, 0, 0, 0, &closed), 0);
    ASSERT_EQ(STREAMIO_CloseRealPlay(closed), 0);
    alignas(16) static char madeUp[256];  // never an object; a dereference would still not crash, so ASan watches
    int v = 0;
    // The close calls are in the table too: CloseRealPlay on the closed handle is a double close,
    // and the other families' close calls are tried on the open live handle, which must survive
    // them.
    const std::vector<std::pair<const char*, std::function<int(STREAMIO_HANDLE)>>> calls = {
        {"SetRealServer", [](STREAMIO_HANDLE h) { return STREAMIO_SetRealServer(h, "1.2.3.4", 1, "s"); }},
        {"SetRealMsgCallBack", [](STREAMIO_HANDLE h) { return STREAMIO_SetRealMsgCallBack(h, nullptr, nullptr); }},
        {"SetRealDataCallBack", [](STREAMIO_HANDLE h) { return STREAMIO_SetRealDataCallBack(h, nullptr, nullptr); }},
        {"SetRealParam", [](STREAMIO_HANDLE h) { return STREAMIO_SetRealParam(h, 1, 0, 0); }},
        {"SetUseRtsp", [](STREAMIO_HANDLE h) { return STREAMIO_SetUseRtsp(h, 1); }},
        {"StartRealPlay", [](STREAMIO_HANDLE h) { return STREAMIO_StartRealPlay(h, nullptr, 0); }},
        {"StopRealPlay", [](STREAMIO_HANDLE h) { return STREAMIO_StopRealPlay(h); }},
        {"StartView", [](STREAMIO_HANDLE h) { return STREAMIO_StartView(h, nullptr, 0); }},
        {"PlaySound", [](STREAMIO_HANDLE h) { return STREAMIO_PlaySound(h, 1); }},
        {"PtzCtrl", [](STREAMIO_HANDLE h) { return STREAMIO_PtzCtrl(h, 1, 2, 3); }},
        {"GetFlowRate", [&](STREAMIO_HANDLE h) { return STREAMIO_GetFlowRate(h, &v); }},
        {"GetRealIOTime", [&](STREAMIO_HANDLE h) { return STREAMIO_GetRealIOTime(h, &v); }},
        {"SetDivRect", [](STREAMIO_HANDLE h) { return STREAMIO_SetDivRect(h, 0, 0); }},
        {"CaptureBMP", [](STREAMIO_HANDLE h) { return STREAMIO_CaptureBMP(h, "/tmp/x.bmp"); }},
        {"CloseRealPlay", [](STREAMIO_HANDLE h) { return STREAMIO_CloseRealPlay(h); }},
        {"RAStartRealAudio", [](STREAMIO_HANDLE h) { return STREAMIO_RAStartRealAudio(h); }},
        {"RASetVolume", [](STREAMIO_HANDLE h) { return STREAMIO_RASetVolume(h, 5); }},
        {"RACloseRealAudio", [](STREAMIO_HANDLE h) { return STREAMIO_RACloseRealAudio(h); }},
        {"QTStartQueryTransparent", [](STREAMIO_HANDLE h) { return STREAMIO_QTStartQueryTransparent(h, 1, "p"); }},
        {"QTStopQueryTransparent", [](STREAMIO_HANDLE h) { return STREAMIO_QTStopQueryTransparent(h); }},
        {"QTCloseQueryTransparent", [](STREAMIO_HANDLE h) { return STREAMIO_QTCloseQueryTransparent(h); }},
        {"TPStartTran", [](STREAMIO_HANDLE h) { return STREAMIO_TPStartTran(h, 1, 0); }},
        {"TPSendTranPort", [](STREAMIO_HANDLE h) { return STREAMIO_TPSendTranPort(h, 1, "x", 1); }},
        {"TPStopTran", [](STREAMIO_HANDLE h) { return STREAMIO_TPStopTran(h); }},
        {"TPCloseTransparentPort", [](STREAMIO_HANDLE h) { return STREAMIO_TPCloseTransparentPort(h); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        // Copied into a string for the prefix tests below; rfind with position 0 looks at the
        // start alone.
        const std::string n = name;
        EXPECT_EQ(call(nullptr), 1);
        EXPECT_EQ(call(reinterpret_cast<STREAMIO_HANDLE>(-1)), 1);
        EXPECT_EQ(call(closed), 1);
        EXPECT_EQ(call(madeUp), 1);
        // A handle of another family.
        const bool isLive = n.rfind("RA", 0) != 0 && n.rfind("QT", 0) != 0 && n.rfind("TP", 0) != 0;
        // A call without the RA, QT or TP prefix belongs to the live family and gets the query
        // handle; the others get the live one. PtzCtrl is tried with query, RASetVolume with live.
        EXPECT_EQ(call(isLive ? query : live), 1);
    }
    // The three IO functions take any IO object's handle, not a live record.
    EXPECT_EQ(STREAMIO_GetIOTime(query, &v), 0);
    EXPECT_EQ(STREAMIO_SetIOTime(port, 5), 0);
    // Reads back the 5 set through the port, replacing what the query's call left in v.
    EXPECT_EQ(STREAMIO_GetIOTime(port, &v), 0);
    EXPECT_EQ(v, 5);
    // A live handle stands for a record and not for an IO object, so it is refused here although
    // it is open.
    EXPECT_EQ(STREAMIO_GetIOTime(live, &v), 1);
    EXPECT_EQ(STREAMIO_GetIOTime(nullptr, &v), 1);
    EXPECT_EQ(STREAMIO_GetFolwTotal(audio, &v, &v), 1);  // no media session yet
    // Channels outside the 16 views are refused at Open.
    STREAMIO_HANDLE bad = nullptr;
    // The valid channels are 0 to 15, so 16 and -1 are the nearest values outside on either side.
    // The output handle must stay null, as checked below.
    EXPECT_EQ(STREAMIO_OpenRealPlay("D1", 16, 0, 0, 0, &bad), 1);
    EXPECT_EQ(STREAMIO_OpenRealPlayEx("D1", -1, 0, 0, 0, &bad), 1);
    EXPECT_EQ(bad, nullptr);
    // These two take no handle, so their 1 does not mean a refused handle.
    EXPECT_EQ(STREAMIO_QTStartQueryTransparentMgr(), 1);
    EXPECT_EQ(STREAMIO_QTStopQueryTransparentMgr(), 1);
    EXPECT_EQ(STREAMIO_CloseRealPlay(live), 0);
    EXPECT_EQ(STREAMIO_QTCloseQueryTransparent(query), 0);
    EXPECT_EQ(STREAMIO_TPCloseTransparentPort(port), 0);
    EXPECT_EQ(STREAMIO_RACloseRealAudio(audio), 0);
    // Nothing is left in the table: the refused opens added no record, and the refused calls kept
    // none of the four handles from closing.
    EXPECT_EQ(CHandleTable::Instance().Count(), 0u);
}

TEST_F(ExportFixture, IniOverridesTheOwnStreamTypeOnly) {
    sim::RtspScript script;
    // Declared after the script, so it is destroyed first and the server has stopped before the
    // script goes, even when an ASSERT leaves the test early.
    StopAtEnd stopFirst{media};  // the server's threads use the script
    media.SetSessionHandler(script.Handler());
    // Written before the open, with the enabling key alone: the type then becomes 1 although the
    // caller below passes 0.
    WriteIni("[CONFIG]\nRealPlayStreamEnable=1\n");
    STREAMIO_HANDLE own = nullptr, shared = nullptr;
    ASSERT_EQ(STREAMIO_OpenRealPlay("D1", 2, 0, 0, 0, &own), 0);
    ASSERT_EQ(STREAMIO_StartRealPlay(own, nullptr, 0), 0);
    ASSERT_TRUE(script.WaitRequests(1, 5000));
    // The RTSP path text carries stream type 1 whatever the caller passed.
    const std::string req = script.Requests()[0];
    const std::string want = "U0VTU0lPTi1PRi1USEUtTE9HSU4sMyxEMSwyLDEsMCwwLDA=";  // "...,3,D1,2,1,0,0,0"
    // The slash in front and the protocol name behind pin down the whole path, so a missing or
    // extra field would fail. In the decoded tail, 2 is the channel passed to the open and the 1
    // after it is the overriding stream type.
    EXPECT_NE(req.find("/" + want + " RTSP/1.0"), std::string::npos) << req;
    EXPECT_EQ(STREAMIO_CloseRealPlay(own), 0);
    // The shared form ignores both keys.
    WriteIni("[CONFIG]\nRealPlayStreamEnable=1\nRealPlayStreamType=2\n");
    ASSERT_EQ(STREAMIO_OpenRealPlayEx("D1", 0, 0, 0, 0, &shared), 0);
    // Asking for the same device and type reaches the transmitter that the shared handle uses and
    // adds a count of its own. That count is given back below, or LiveCount would not return to 0.
    CIRPTransmit* t = GetCGlobal()->AddLiveTransmitter("D1", 0);
    EXPECT_EQ(t->GetStreamType(), 0);
    EXPECT_EQ(t->GetSessionKind(), 1);
    // The call succeeds for a shared handle but changes nothing: the session kind is 1 before and
    // after.
    EXPECT_EQ(STREAMIO_SetUseRtsp(shared, 1), 0);
    EXPECT_EQ(t->GetSessionKind(), 1);  // a shared transmitter keeps platform frames
    GetCGlobal()->ReleaseLiveTransmitter(t, 0);
    EXPECT_EQ(STREAMIO_CloseRealPlay(shared), 0);
    EXPECT_EQ(GetCGlobal()->LiveCount(), 0u);
}

TEST_F(ExportFixture, SharedTransmittersByObjectCount) {
    std::vector<std::string> live{sim::MakeLiveFrame(0, 0, 0, sim::MakeMediaHead(1, 10, 2))};
    // All 200 frames are for channel 3, the channel that b opens; a is on channel 0 of the same
    // device.
    for (int i = 0; i < 200; ++i) live.push_back(sim::MakeLiveFrame(1, 3, 10 + i, "K3"));
    media.SetLiveFrames(live, 5000);
    // This counter covers every IO object in the process and need not be zero here, so the test
    // compares with the starting value.
    const int before = CIOBase::LiveCount();
    STREAMIO_HANDLE a = nullptr, b = nullptr, c = nullptr, d = nullptr;
    ASSERT_EQ(STREAMIO_OpenRealPlayEx("D1", 0, 0, 0, 0, &a), 0);
    ASSERT_EQ(STREAMIO_OpenRealPlayEx("D1", 3, 0, 0, 0, &b), 0);
    // Channels 0 and 3 of one device with the same stream type share a single transmitter, so two
    // handles add one object.
    EXPECT_EQ(GetCGlobal()->LiveCount(), 1u);
    EXPECT_EQ(CIOBase::LiveCount(), before + 1);
    ASSERT_EQ(STREAMIO_OpenRealPlayEx("D1", 0, 1, 0, 0, &c), 0);  // stream type 1: a transmitter of its own
    // As a signed byte 200 would turn into -56, and a release that looked for one value while the
    // open had stored the other would not find the transmitter.
    ASSERT_EQ(STREAMIO_OpenRealPlayEx("D1", 0, 200, 0, 0, &d), 0);  // beyond a signed byte, still released
    // One transmitter each for the stream types 0, 1 and 200, the first of them with two handles.
    EXPECT_EQ(GetCGlobal()->LiveCount(), 3u);
    Host hb;
    STREAMIO_SetRealDataCallBack(b, &hb, Host::OnFrame);
    ASSERT_EQ(STREAMIO_StartRealPlay(a, nullptr, 0), 0);
    ASSERT_EQ(STREAMIO_StartRealPlay(b, nullptr, 0), 0);
    ASSERT_TRUE(WaitFor([&] { return hb.Frames() >= 3; }));
    ASSERT_EQ(STREAMIO_CloseRealPlay(a), 0);
    // Closing a drops one of two counts on the type 0 transmitter, so it stays because b still
    // holds it.
    EXPECT_EQ(GetCGlobal()->LiveCount(), 3u);
    // Frames may have been on their way when a was closed, so the test asks for five more than the
    // number seen after the close.
    const size_t had = hb.Frames();
    EXPECT_TRUE(WaitFor([&] { return hb.Frames() >= had + 5; }));  // the stream goes on for the second handle
    ASSERT_EQ(STREAMIO_CloseRealPlay(b), 0);
    ASSERT_EQ(STREAMIO_CloseRealPlay(c), 0);
    ASSERT_EQ(STREAMIO_CloseRealPlay(d), 0);
    EXPECT_EQ(GetCGlobal()->LiveCount(), 0u);
    EXPECT_EQ(CIOBase::LiveCount(), before);
}

// A host that knows only the exports: live video over RTSP with camera
// control, a transparent query and a serial-port echo.
TEST_F(ExportFixture, LiveQueryAndPortThroughTheExports) {
    auto aus = sim::EncodeVideoClip("libx264", 176, 144, 6, 5);
    ASSERT_EQ(aus.size(), 6u);
    sim::RtspScript script;
    StopAtEnd stopFirst{media};  // the server's threads use the script
    sim::RtpPacker packer;
    // The media head goes first on interleaved channel 0, the pictures follow on channel 2. One
    // picture may become several RTP packets, hence the inner loop.
    std::vector<std::string> stream{sim::Interleave(0, sim::MakeRtpPacket(99, false, 1, 0, sim::MakeMediaHead(1, 10, 1)))};
    for (size_t i = 0; i < aus.size(); ++i)
        for (auto& p : packer.Pack(aus[i], 100 + i)) stream.push_back(sim::Interleave(2, p));
    script.SetStream(stream);
    // One server plays three parts: RTSP connections go to the script, request kind 6 is the query
    // and gets its answer, and anything else is just accepted.
    media.SetSessionHandler([&](sim::MediaConn& c) {
        if (c.rtsp)
            script.Handler()(c);
        else if (c.RequestKind() == 6)
            c.Send(sim::FakeMediaServer::MakeMediaReply(c.request, 0) +
                   sim::FakeMediaServer::MakeDataFrame(0, 23, "answer") + sim::FakeMediaServer::MakeFrame(14, ""));
        else
            c.Send(sim::FakeMediaServer::MakeMediaReply(c.request, 0));
    });
    Host host;
    STREAMIO_HANDLE live = nullptr;
    ASSERT_EQ(STREAMIO_OpenRealPlay("D1", 1, 0, 0, 0, &live), 0);
    EXPECT_EQ(STREAMIO_SetRealDataCallBack(live, &host, Host::OnFrame), 0);
    EXPECT_EQ(STREAMIO_SetRealMsgCallBack(live, &host, Host::OnMsg), 0);
    ASSERT_EQ(STREAMIO_StartRealPlay(live, nullptr, 0), 0);
    // A second start while the first is running answers 1 and leaves the stream as it is; the
    // frames awaited next still arrive.
    EXPECT_EQ(STREAMIO_StartRealPlay(live, nullptr, 0), 1);
    ASSERT_TRUE(WaitFor([&] { return host.Frames() >= 6; }));
    {
        // The block limits the lock to these checks. The callbacks take the same mutex, so holding
        // it longer would stall the thread that delivers frames.
        std::lock_guard<std::mutex> lk(host.m);
        EXPECT_EQ(host.frames[0].code, 1);
        EXPECT_EQ(host.frames[1].code, 0x63643000);
        // Compares the whole list, so exactly one message, with code 0, may have arrived by now.
        EXPECT_EQ(host.codes, std::vector<int>{0});
    }
    EXPECT_EQ(STREAMIO_PtzCtrl(live, 4, 5, 6), 0);
    // Index 5 is the sixth request: five belong to the start of the stream, and the camera command
    // follows them with its three numbers joined as "4,5,6".
    ASSERT_TRUE(script.WaitRequests(6, 5000));
    EXPECT_EQ(sim::RtspScript::Header(script.Requests()[5], "PtzCtrl"), "4,5,6");
    // The starting -1 makes the check below meaningful: a call that answered 0 without writing
    // kbytes would fail it.
    int kbps = -7, seconds = 0, kbytes = -1;
    EXPECT_EQ(STREAMIO_GetFlowRate(live, &kbps), 0);
    EXPECT_EQ(STREAMIO_GetRealFolwTotal(live, &seconds, &kbytes), 0);
    EXPECT_GE(kbytes, 0);
    EXPECT_EQ(STREAMIO_StopRealPlay(live), 0);
    EXPECT_EQ(STREAMIO_StopRealPlay(live), 1);
    EXPECT_EQ(STREAMIO_CloseRealPlay(live), 0);

    // A collector of its own, so that the exact comparison with "answer" is not mixed with
    // anything from the live stream.
    Host q;
    STREAMIO_HANDLE query = nullptr;
    ASSERT_EQ(STREAMIO_QTOpenQueryTransparent(&query, "D1"), 0);
    EXPECT_EQ(STREAMIO_QTSetQueryTransparentDataCB(query, &q, Host::OnQuery), 0);
    EXPECT_EQ(STREAMIO_QTSetQueryTransparentMsgCB(query, &q, Host::OnMsg), 0);
    ASSERT_EQ(STREAMIO_QTStartQueryTransparent(query, 7, "secret-parameter"), 0);
    // The refused second start must not replace the first query, whose answer is still awaited
    // below.
    EXPECT_EQ(STREAMIO_QTStartQueryTransparent(query, 7, "again"), 1);
    ASSERT_TRUE(WaitFor([&] { return q.Data() == "answer"; }));
    // The query parameter was passed in above; no line of the debug trace may repeat it.
    for (const auto& line : platform::DebugTraceLines()) EXPECT_EQ(line.find(L"secret-parameter"), std::wstring::npos);
    // Closed without a stop first, so the close has to cope with a query that was started.
    EXPECT_EQ(STREAMIO_QTCloseQueryTransparent(query), 0);

    // Must come before the port starts, because the handler above accepts a port but does not echo
    // what it sends.
    media.SetSessionHandler(nullptr);  // the default answer and echo of serial data
    Host p;
    STREAMIO_HANDLE port = nullptr;
    ASSERT_EQ(STREAMIO_TPOpenTransparentPort(&port, "D1"), 0);
    EXPECT_EQ(STREAMIO_TPSetTranPortDataCB(port, &p, Host::OnPort), 0);
    EXPECT_EQ(STREAMIO_TPSendTranPort(port, 3, "early", 5), 1);  // not connected yet
    ASSERT_EQ(STREAMIO_TPStartTran(port, 3, 0), 0);
    // The start returns before the connection is up, and sending answers 1 until then, so the send
    // itself is the condition. It is repeated until it first succeeds, which means one "ping" is
    // accepted.
    ASSERT_TRUE(WaitFor([&] { return STREAMIO_TPSendTranPort(port, 3, "ping", 4) == 0; }));
    // Looks for the text inside the collected bytes, so other bytes around the echo do not matter.
    ASSERT_TRUE(WaitFor([&] { return p.Data().find("ping") != std::string::npos; }));
    EXPECT_EQ(STREAMIO_TPStopTran(port), 0);
    // Stopping twice answers 1, yet the handle remains open and still needs the close below.
    EXPECT_EQ(STREAMIO_TPStopTran(port), 1);
    EXPECT_EQ(STREAMIO_TPCloseTransparentPort(port), 0);
}

}  // namespace
}  // namespace streamio_test
