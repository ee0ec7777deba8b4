// The forwarding exports of the live-view, live-audio, transparent-query and
// transparent-port families, as tables against the fake directory and media
// servers: each export reaches the object behind its handle (what the view,
// the stream, the player or the session then does, or the object's own
// answer), and each refuses a handle that is not a live one of its family.
#include <QWidget>

#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "MediaTest.h"
#include "streamio/StreamioApi.h"
#include "tests/framekit/FramekitTest.h"

namespace streamio_test {
namespace {

using sim::FakeMediaServer;
using sim::MakeLiveFrame;

// What one host callback got: frame codes or message codes, data texts.
struct Sink {
    // Every member function locks this mutex, so a callback can add an entry while the test thread
    // polls. The two vectors grow together: entry i of codes and entry i of data come from the
    // same call.
    std::mutex m;
    std::vector<int> codes;
    std::vector<std::string> data;
    int calls = 0;
    // A callback without payload leaves bytes empty, and an empty string is still pushed, which
    // keeps codes and data the same length as calls.
    void Add(int code, std::string bytes = {}) {
        std::lock_guard<std::mutex> lk(m);
        codes.push_back(code);
        data.push_back(std::move(bytes));
        ++calls;
    }
    int Calls() {
        std::lock_guard<std::mutex> lk(m);
        return calls;
    }
    // Matches a whole payload, not a part of one: text delivered in two callbacks would be two
    // entries and would not be found.
    bool HasData(const std::string& d) {
        std::lock_guard<std::mutex> lk(m);
        return std::find(data.begin(), data.end(), d) != data.end();
    }
    // Static, because the C interface takes a plain function pointer; the user pointer brings the
    // Sink back. The bytes are copied by length, so they may hold zeros and nothing depends on the
    // buffer after the return.
    static int OnFrame(const char* f, int len, int code, uint32_t, uint32_t, void* user) {
        static_cast<Sink*>(user)->Add(code, std::string(f, size_t(len)));
        return 0;
    }
    static int OnMsg(int code, void* user) {
        static_cast<Sink*>(user)->Add(code);
        return 0;
    }
    // Stores the picture width as the code, which lets the test compare codes[0] with the clip's
    // 176.
    static void OnDecoded(FRAMEKIT_HANDLE, const FRAMEKIT_YUV_FRAME* frame, void* user) {
        static_cast<Sink*>(user)->Add(frame->nWidth);
    }
    static void OnDisplay(FRAMEKIT_HANDLE, const uint8_t*, int, int w, int, uint32_t, uint32_t, void* user) {
        static_cast<Sink*>(user)->Add(w);
    }
    static void OnUserData(const char* d, int len, int, uint32_t, uint32_t, void* user) {
        static_cast<Sink*>(user)->Add(0, std::string(d, size_t(len)));
    }
    static int OnQuery(const char* d, int len, void* user) {
        static_cast<Sink*>(user)->Add(0, std::string(d, size_t(len)));
        return 0;
    }
};

// A file that cannot be opened gives an empty string and no error, so an empty result means
// missing or empty alike.
std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

struct ExportTables : MediaFixture {
    std::unique_ptr<QWidget> window;
    std::string tmp;  // pictures the tests take
    void SetUp() override {
        // The order matters: the base fixture comes first, and the application object must exist
        // before the widget, since Qt does not allow a QWidget without one.
        MediaFixture::SetUp();
        framekit_test::App();
        window = std::make_unique<QWidget>();
        window->resize(176, 144);
        // mkdtemp writes the final name over the X's, so this has to be a writable array; tmp
        // takes the name after the call has succeeded.
        char name[] = "/tmp/sio-tables-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        tmp = name;
    }
    void TearDown() override {
        // The base goes down while the window still exists, because the tests hand the library the
        // window's raw pointer.
        MediaFixture::TearDown();
        window.reset();
        (void)!system(("rm -rf " + tmp).c_str());
    }
    // Counts the frames in media.Frames() that have the given type; each comparison adds 0 or 1.
    size_t ClientFrames(int type) {
        size_t n = 0;
        for (const auto& f : media.Frames()) n += FakeMediaServer::FrameType(f) == type;
        return n;
    }
};

// A handle that is no object, one of another family, and a closed one of the
// family itself: every call of the table answers 1 for each.
template <class Call>
void ExpectRefused(const std::vector<std::pair<const char*, Call>>& calls, STREAMIO_HANDLE closed,
                   STREAMIO_HANDLE otherFamily) {
    // Static storage is zero-filled and stays valid for the whole run, so the address is readable
    // and well aligned, and the refusal has to come from the library not knowing it.
    alignas(16) static char madeUp[512];  // never an object of the library
    for (const auto& [name, call] : calls) {
        // Puts the export's name into the failure text, as the four checks below are the same
        // source lines for each row.
        SCOPED_TRACE(name);
        EXPECT_EQ(call(nullptr), 1);
        EXPECT_EQ(call(madeUp), 1);
        // The same closed handle goes to every call in the table, so it has to stay refused
        // however often it comes back.
        EXPECT_EQ(call(closed), 1);
        EXPECT_EQ(call(otherFamily), 1);
    }
}

using HandleCall = std::function<int(STREAMIO_HANDLE)>;

TEST_F(ExportTables, LiveViewExportsReachTheViewTheStreamAndThePlayer) {
    auto aus = sim::EncodeVideoClip("libx264", 176, 144, 10, 5);
    ASSERT_EQ(aus.size(), 10u);
    // The media head leads the list, ahead of the first picture, so whatever reads the stream has
    // the head before any picture data.
    std::vector<std::string> live{MakeLiveFrame(0, 2, 0, sim::MakeMediaHead(1, 10, 2))};
    // For ten pictures i % 5 is zero at 0 and 5: those two go out as type 1, the other eight as
    // type 2. The third argument runs from 1000 to 1009, below the 2000 of the data frame that
    // follows.
    for (size_t i = 0; i < aus.size(); ++i) live.push_back(MakeLiveFrame(i % 5 ? 2 : 1, 2, 1000 + i, aus[i]));
    live.push_back(MakeLiveFrame(25, 2, 2000, "user-data"));  // a data frame: the player's user-data callback
    media.SetLiveFrames(live, 20000);

    STREAMIO_HANDLE h = nullptr;
    ASSERT_EQ(STREAMIO_OpenRealPlay("D1", 2, 0, 0, 0, &h), 0);
    // Turns RTSP off before the start, so that the session uses the platform frames scripted with
    // SetLiveFrames above.
    ASSERT_EQ(STREAMIO_SetUseRtsp(h, 0), 0);
    const std::string jpg = tmp + "/view.jpg";
    // The view's operations: what each answers before the view opens and once
    // it shows the stream. framekit's own answers pass through (2: no player).
    struct Row {
        const char* name;
        // A std::function and not a function pointer, because the CaptureJPEG row captures the
        // file path.
        HandleCall call;
        // The two expected answers for one call. Rows where they differ show that the call depends
        // on the view; AdjustedWndRect has 0 in both, so for that row only the refusal checks
        // further down tell a bad handle from a good one.
        int closedView;
        int openView;
    };
    const std::vector<Row> view = {
        {"SetStreamMode", [](STREAMIO_HANDLE x) { return STREAMIO_SetStreamMode(x, 0); }, 1, 0},
        {"SetDelayTime", [](STREAMIO_HANDLE x) { return STREAMIO_SetDelayTime(x, 10, 200); }, FRAMEKIT_ERR_HANDLE, 0},
        {"FlashWnd", [](STREAMIO_HANDLE x) { return STREAMIO_FlashWnd(x); }, FRAMEKIT_ERR_HANDLE, 0},
        {"AdjustedWndRect", [](STREAMIO_HANDLE x) { return STREAMIO_AdjustedWndRect(x); }, 0, 0},
        {"SetVolume", [](STREAMIO_HANDLE x) { return STREAMIO_SetVolume(x, 0x18000); }, 1, 0},
        {"CaptureJPEG", [&](STREAMIO_HANDLE x) { return STREAMIO_CaptureJPEG(x, jpg.c_str()); }, 1, 0},
        {"ShowOSDText", [](STREAMIO_HANDLE x) { return STREAMIO_ShowOSDText(x, 4, 4, "bus 12", 0xFF00, 12, 0); }, 1, 0},
        {"SetDivHwnd", [](STREAMIO_HANDLE x) { return STREAMIO_SetDivHwnd(x, 1, 2); }, 1, 0},
        {"SetDivPlay", [](STREAMIO_HANDLE x) { return STREAMIO_SetDivPlay(x, 1, 2); }, 1, 0},
        {"GetDivRect", [](STREAMIO_HANDLE x) { return STREAMIO_GetDivRect(x, 1, 2); }, 1, 0},
        {"GetDivPlay", [](STREAMIO_HANDLE x) { return STREAMIO_GetDivPlay(x, 1, 2); }, 1, 0},
    };
    for (const Row& r : view) EXPECT_EQ(r.call(h), r.closedView) << r.name << " before the view opens";
    // The refused capture above must not have left a picture behind, or the check for JPEG bytes
    // further down could pass on old data.
    EXPECT_TRUE(ReadFile(jpg).empty());

    // Callbacks set before the start reach the player when the view opens;
    // the second data callback is kept and never called.
    Sink frames, extra, decoded, shown, userData;
    EXPECT_EQ(STREAMIO_SetRealDataCallBack(h, &frames, Sink::OnFrame), 0);
    EXPECT_EQ(STREAMIO_SetRealDataCallBackEx(h, &extra, Sink::OnFrame), 0);
    EXPECT_EQ(STREAMIO_SetRealDecCallBack(h, &decoded, Sink::OnDecoded), 0);
    EXPECT_EQ(STREAMIO_SetRealDisplayCallBack(h, &shown, Sink::OnDisplay), 0);
    EXPECT_EQ(STREAMIO_SetRealDecUsrDataCallBack(h, &userData, Sink::OnUserData), 0);
    ASSERT_EQ(STREAMIO_StartRealPlay(h, window.get(), 0), 0);
    // This data frame is the last entry of the scripted list, so once it has arrived the ten
    // pictures sent ahead of it have gone through the stream.
    ASSERT_TRUE(WaitFor([&] { return frames.HasData("user-data"); }));
    // Decoding and display run behind the frame callback and need a wait of their own. All ten
    // pictures must be decoded, one displayed picture is enough, and the user data must have come
    // exactly once.
    ASSERT_TRUE(WaitFor([&] { return decoded.Calls() >= 10 && shown.Calls() >= 1 && userData.Calls() == 1; }));
    EXPECT_EQ(decoded.codes[0], 176) << "the decoder callback sees the clip's pictures";
    EXPECT_TRUE(userData.HasData("user-data"));
    EXPECT_EQ(extra.Calls(), 0);

    // The same rows run again, now against the open view; this pass is also the one that writes
    // the JPEG file.
    for (const Row& r : view) EXPECT_EQ(r.call(h), r.openView) << r.name << " with the view open";
    // FF D8 is the start-of-image marker that opens a JPEG file, so this shows that a picture was
    // written and not just that the call answered 0.
    EXPECT_EQ(ReadFile(jpg).substr(0, 2), "\xFF\xD8");
    // The stream's operations: audio asked of the device once, the IO time.
    EXPECT_EQ(ClientFrames(13), 0u);
    // The zero count just before ties the request to this call: one frame of type 13 reaches the
    // server after it, none earlier.
    EXPECT_EQ(STREAMIO_RequireAudio(h), 0);
    EXPECT_TRUE(WaitFor([&] { return ClientFrames(13) == 1; }));
    EXPECT_EQ(STREAMIO_SetRealIOTime(h, 424242), 0);
    int tick = 0;
    // The value set is read back through the same handle; tick starts at 0, so a call that wrote
    // nothing would fail the comparison below.
    EXPECT_EQ(STREAMIO_GetRealIOTime(h, &tick), 0);
    EXPECT_EQ(tick, 424242);
    // Closing the view leaves the stream: the view's operations answer 1 again.
    EXPECT_EQ(STREAMIO_StopView(h), 0);
    EXPECT_EQ(STREAMIO_SetVolume(h, 1), 1);
    EXPECT_EQ(STREAMIO_GetDivPlay(h, 0, 0), 1);
    // The view opens again without another StartRealPlay, and GetDivPlay goes from 1 back to 0,
    // which shows that the stream outlived the view.
    EXPECT_EQ(STREAMIO_StartView(h, window.get(), 0), 0);
    EXPECT_EQ(STREAMIO_GetDivPlay(h, 0, 0), 0);
    EXPECT_EQ(STREAMIO_StopRealPlay(h), 0);

    // The library-wide pair: framekit's decoder handle, the gain of every output.
    EXPECT_EQ(STREAMIO_GetDecHandle(0), static_cast<int>(reinterpret_cast<intptr_t>(FRAMEKIT_GetDecHandle())));
    EXPECT_NE(STREAMIO_GetDecHandle(0), 0);
    EXPECT_EQ(STREAMIO_SetAudioGain(2.0), 0);
    // The gain is shared by every output in the process, so it is put back to 1.0 here and does
    // not carry over into later tests.
    EXPECT_EQ(STREAMIO_SetAudioGain(1.0), 0);

    // The two bad handles for the table: a live view that was opened and closed on channel 3, and
    // an audio handle that is still valid in its own family. The view h stays open meanwhile.
    STREAMIO_HANDLE closed = nullptr, audio = nullptr;
    ASSERT_EQ(STREAMIO_OpenRealPlay("D1", 3, 0, 0, 0, &closed), 0);
    ASSERT_EQ(STREAMIO_CloseRealPlay(closed), 0);
    ASSERT_EQ(STREAMIO_RAOpenRealAudio("D1", 0, 0, 0, 0, &audio), 0);
    std::vector<std::pair<const char*, HandleCall>> calls;
    // The view rows are reused without their expected answers, since a refused handle gives 1
    // whatever the state of a view.
    for (const Row& r : view) calls.push_back({r.name, r.call});
    // Serves as both output arguments of GetRealFolwTotal; its value is not read.
    int v = 0;
    const std::vector<std::pair<const char*, HandleCall>> more = {
        {"SetRealDataCallBackEx",
         [](STREAMIO_HANDLE x) { return STREAMIO_SetRealDataCallBackEx(x, nullptr, nullptr); }},
        {"SetRealDecCallBack", [](STREAMIO_HANDLE x) { return STREAMIO_SetRealDecCallBack(x, nullptr, nullptr); }},
        {"SetRealDisplayCallBack",
         [](STREAMIO_HANDLE x) { return STREAMIO_SetRealDisplayCallBack(x, nullptr, nullptr); }},
        {"SetRealDecUsrDataCallBack",
         [](STREAMIO_HANDLE x) { return STREAMIO_SetRealDecUsrDataCallBack(x, nullptr, nullptr); }},
        {"StopView", [](STREAMIO_HANDLE x) { return STREAMIO_StopView(x); }},
        {"RequireAudio", [](STREAMIO_HANDLE x) { return STREAMIO_RequireAudio(x); }},
        {"SetRealIOTime", [](STREAMIO_HANDLE x) { return STREAMIO_SetRealIOTime(x, 1); }},
        {"GetRealFolwTotal", [&](STREAMIO_HANDLE x) { return STREAMIO_GetRealFolwTotal(x, &v, &v); }},
    };
    calls.insert(calls.end(), more.begin(), more.end());
    ExpectRefused(calls, closed, audio);
    // The audio handle still closes with 0 after every live-view call has been tried on it, so the
    // refusals did not disturb it.
    EXPECT_EQ(STREAMIO_RACloseRealAudio(audio), 0);
    EXPECT_EQ(STREAMIO_CloseRealPlay(h), 0);
}

// Live audio: the server named by the handle, the message callback, the
// player's answers once the audio runs, the stop.
TEST_F(ExportTables, LiveAudioExportsReachTheirObjectAndItsPlayer) {
    std::string head(40, '\0');
    // Bytes 0 to 3 take the magic in host byte order and byte 4 the codec; the other 35 bytes stay
    // zero. memcpy avoids writing a 32-bit value through a char pointer.
    const uint32_t magic = FRAMEKIT_AUDIO_HEAD_MAGIC;
    memcpy(&head[0], &magic, 4);
    head[4] = FRAMEKIT_AUDIO_G711A;
    // The head goes first as type 12, then one audio frame of type 4: 16 zero bytes followed by 24
    // samples of 0xD5, which is silence in A-law.
    media.SetLiveFrames({FakeMediaServer::MakeFrame(12, head),
                         FakeMediaServer::MakeFrame(4, std::string(16, '\0') + std::string(24, '\xD5'))});
    // The handle's own server answers the address request; the library's
    // directory server hears nothing.
    sim::FakeDirServer own;
    // The second directory server gives the same answers as the library's own, so the session runs
    // as usual and just the received counts tell which of the two was asked.
    own.SetHandler(media.DirHandler());
    ASSERT_TRUE(own.Start());
    STREAMIO_HANDLE a = nullptr;
    ASSERT_EQ(STREAMIO_RAOpenRealAudio("D1", 0, 0, 0, 0, &a), 0);
    Sink msgs;
    // The server has to be set before the start, because the start is what sends the address
    // request.
    EXPECT_EQ(STREAMIO_RASetRealServer(a, "127.0.0.1", own.Port(), "OWN-SESSION"), 0);
    EXPECT_EQ(STREAMIO_RASetRAudioMsgCallBack(a, &msgs, Sink::OnMsg), 0);
    // framekit answers for the player: none before the start.
    struct Row {
        const char* name;
        HandleCall call;
    };
    const std::vector<Row> player = {
        {"RAPlaySound", [](STREAMIO_HANDLE x) { return STREAMIO_RAPlaySound(x, 1); }},
        {"RASetVolume", [](STREAMIO_HANDLE x) { return STREAMIO_RASetVolume(x, 0x8000); }},
        {"RASetGain", [](STREAMIO_HANDLE x) { return STREAMIO_RASetGain(x, 1.5); }},
    };
    // These rows run three times: the player is missing before the start, answers 0 while the
    // audio runs, and is missing again after the stop.
    for (const Row& r : player) EXPECT_EQ(r.call(a), FRAMEKIT_ERR_HANDLE) << r.name;
    EXPECT_EQ(STREAMIO_RAStopRealAudio(a), 1) << "not running";
    ASSERT_EQ(STREAMIO_RAStartRealAudio(a), 0);
    ASSERT_TRUE(own.WaitReceived(1, 5000));
    ASSERT_TRUE(WaitFor([&] { return msgs.Calls() >= 1; }));
    EXPECT_EQ(msgs.codes[0], MSG_MEDIA_ACCEPTED) << "the media server took the request";
    EXPECT_EQ(dir.ReceivedCount(), 0u);
    for (const Row& r : player) EXPECT_EQ(r.call(a), 0) << r.name;
    EXPECT_EQ(STREAMIO_RAStopRealAudio(a), 0);
    // The second stop answers 1 because nothing is running; the handle itself is still valid and
    // is closed with 0 at the end.
    EXPECT_EQ(STREAMIO_RAStopRealAudio(a), 1);
    for (const Row& r : player) EXPECT_EQ(r.call(a), FRAMEKIT_ERR_HANDLE) << r.name << " after the stop";

    STREAMIO_HANDLE closed = nullptr, port = nullptr;
    ASSERT_EQ(STREAMIO_RAOpenRealAudio("D1", 1, 0, 0, 0, &closed), 0);
    ASSERT_EQ(STREAMIO_RACloseRealAudio(closed), 0);
    ASSERT_EQ(STREAMIO_TPOpenTransparentPort(&port, "D1"), 0);
    // The arguments besides the handle are well formed, or null callbacks, so the handle is what
    // the answer 1 has to come from.
    std::vector<std::pair<const char*, HandleCall>> calls = {
        {"RASetRealServer", [](STREAMIO_HANDLE x) { return STREAMIO_RASetRealServer(x, "127.0.0.1", 1, "s"); }},
        {"RASetRAudioMsgCallBack",
         [](STREAMIO_HANDLE x) { return STREAMIO_RASetRAudioMsgCallBack(x, nullptr, nullptr); }},
        {"RAStopRealAudio", [](STREAMIO_HANDLE x) { return STREAMIO_RAStopRealAudio(x); }},
    };
    for (const Row& r : player) calls.push_back({r.name, r.call});
    ExpectRefused(calls, closed, port);
    EXPECT_EQ(STREAMIO_TPCloseTransparentPort(port), 0);
    EXPECT_EQ(STREAMIO_RACloseRealAudio(a), 0);
    own.Stop();
}

// The query's own server, the queued start that the query queue runs, and
// the port's message callback.
TEST_F(ExportTables, QueuedQueryOwnServerAndPortMessages) {
    // Request kind 6 is the query: it gets the acceptance, one data frame and an empty frame of
    // type 14 in a single send, so the client has to split them itself. Other kinds, such as the
    // port's, get the acceptance alone.
    media.SetSessionHandler([&](sim::MediaConn& c) {
        if (c.RequestKind() == 6)
            c.Send(FakeMediaServer::MakeMediaReply(c.request, 0) + FakeMediaServer::MakeDataFrame(0, 23, "queued") +
                   FakeMediaServer::MakeFrame(14, ""));
        else
            c.Send(FakeMediaServer::MakeMediaReply(c.request, 0));
    });
    StopAtEnd stopFirst{media};
    sim::FakeDirServer own;
    own.SetHandler(media.DirHandler());
    ASSERT_TRUE(own.Start());
    STREAMIO_HANDLE q = nullptr;
    ASSERT_EQ(STREAMIO_QTOpenQueryTransparent(&q, "D1"), 0);
    Sink data;
    EXPECT_EQ(STREAMIO_QTSetRealServer(q, "127.0.0.1", own.Port(), "OWN"), 0);
    EXPECT_EQ(STREAMIO_QTSetQueryTransparentDataCB(q, &data, Sink::OnQuery), 0);
    // Queued, the query waits for the queue's worker.
    EXPECT_EQ(STREAMIO_QTStartQueryTransparentEX(q, 7, "param"), 0);
    // There is no event to wait for when nothing should happen, so the test allows 200 ms in which
    // a query started too early would show up as a request.
    usleep(200 * 1000);
    EXPECT_TRUE(media.Requests().empty());
    // The queue's start and stop take no handle, and here 1 is not a refusal: the queued query
    // runs after it and its data arrives.
    EXPECT_EQ(STREAMIO_QTStartQueryTransparentMgr(), 1);
    ASSERT_TRUE(WaitFor([&] { return data.HasData("queued"); }));
    EXPECT_GE(own.ReceivedCount(), 1u);
    // Checked before the port below starts, as the port is given no server of its own.
    EXPECT_EQ(dir.ReceivedCount(), 0u);
    // The queue stops before the query is closed, so the worker is no longer running queries when
    // the handle goes away.
    EXPECT_EQ(STREAMIO_QTStopQueryTransparentMgr(), 1);
    EXPECT_EQ(STREAMIO_QTCloseQueryTransparent(q), 0);

    STREAMIO_HANDLE port = nullptr;
    ASSERT_EQ(STREAMIO_TPOpenTransparentPort(&port, "D1"), 0);
    Sink msgs;
    EXPECT_EQ(STREAMIO_TPSetTranPortMsgCB(port, &msgs, Sink::OnMsg), 0);
    ASSERT_EQ(STREAMIO_TPStartTran(port, 2, 0), 0);
    ASSERT_TRUE(WaitFor([&] { return msgs.Calls() >= 1; }));
    EXPECT_EQ(msgs.codes[0], MSG_MEDIA_ACCEPTED);
    EXPECT_EQ(STREAMIO_TPStopTran(port), 0);

    STREAMIO_HANDLE closedQuery = nullptr, closedPort = nullptr, live = nullptr;
    ASSERT_EQ(STREAMIO_QTOpenQueryTransparent(&closedQuery, "D1"), 0);
    ASSERT_EQ(STREAMIO_QTCloseQueryTransparent(closedQuery), 0);
    ASSERT_EQ(STREAMIO_TPOpenTransparentPort(&closedPort, "D1"), 0);
    ASSERT_EQ(STREAMIO_TPCloseTransparentPort(closedPort), 0);
    ASSERT_EQ(STREAMIO_OpenRealPlay("D1", 0, 0, 0, 0, &live), 0);
    // The template argument is spelled out because a nested braced list gives the compiler nothing
    // to deduce Call from.
    ExpectRefused<HandleCall>(
        {{"QTSetRealServer", [](STREAMIO_HANDLE x) { return STREAMIO_QTSetRealServer(x, "127.0.0.1", 1, "s"); }},
         {"QTStartQueryTransparentEX",
          [](STREAMIO_HANDLE x) { return STREAMIO_QTStartQueryTransparentEX(x, 1, "p"); }}},
        closedQuery, live);
    ExpectRefused<HandleCall>(
        {{"TPSetTranPortMsgCB", [](STREAMIO_HANDLE x) { return STREAMIO_TPSetTranPortMsgCB(x, nullptr, nullptr); }}},
        closedPort, live);
    // The live handle stood in as the other family for both tables and must still close normally.
    EXPECT_EQ(STREAMIO_CloseRealPlay(live), 0);
    EXPECT_EQ(STREAMIO_TPCloseTransparentPort(port), 0);
    own.Stop();
}

}  // namespace
}  // namespace streamio_test
