// Every paged query against the simulator: a row per query with the exact
// request the server receives, the records its data and count callbacks get
// from the frame stream and the end message; then the refusals.
#include <functional>

#include "DataFixture.h"

using namespace hwtest;
using fleetsim::Bytes;
using fleetsim::DataFrame;
using fleetsim::Frame;

namespace {

using Got = PagedGot;
// Used where a query's count callback takes the number itself instead of a pointer to the record.
// The prefix keeps the two forms apart: payload 5,0,0,0 is recorded here as "value 5", while
// OnPagedCount records the four raw bytes.
void OnCountV(uint32_t v, void* user) { static_cast<Got*>(user)->count.Add("value " + std::to_string(v)); }
// The custom query also passes a length, and that is what gets recorded. It is 16 more than the
// frame's payload, so a 4-byte payload gives "total 20".
void OnCustomData(const void*, int total, void* user) {
    static_cast<Got*>(user)->data.Add("total " + std::to_string(total));
}


// Two ids in fixed 32-byte slots, padded with zeros. An id that starts with a digit from 0 to 7
// would be swallowed by the \0 escape before it, so split the literal if you need one.
const char kIdnos[64] = "DEV-A\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0DEV-B";
// All 64 bytes with their padding, because requests carry the id slots whole.
const Bytes kIdnoBytes(kIdnos, kIdnos + 64);
// The begin and end times are opaque 16-byte blocks. Their seeds differ so that swapping the two
// in a request would show.
const Bytes kBegin = Filled(16, 1);
const Bytes kEnd = Filled(16, 2);
// Two items of each size. The 8 or 56 bytes they take decide where the ids after them start in an
// alarm request: 48 + 8 = 56, or 48 + 56 = 104.
const Bytes kItems4 = Filled(2 * 4, 3);
const Bytes kItems28 = Filled(2 * 28, 4);
const int kIds[2] = {41, 42};
// kIds as the requests carry it: 32-bit little-endian values, so 41 becomes 41,0,0,0.
const Bytes kIdBytes = {41, 0, 0, 0, 42, 0, 0, 0};

// The results of two Stop calls in a row after a start. Only the user log row uses B, so a result
// of 1 from Stop does not mean the same for every query.
enum class StopStyle { A, B };  // A: 0 then 1; B: 1 then 0

// The function pointers let one test body drive every query. Lambdas adapt the calls whose
// arguments differ and must stay without captures to convert to plain pointers; Stop and Close
// share one signature, so the exports are used directly.
struct Row {
    const char* name;
    // The request subtype under type 4. The simulator is installed on it and the log is searched
    // by it, so a wrong number here means the query gets no scripted answer.
    uint16_t subType;
    uint32_t dataKind;
    uint32_t countKind;
    void* (*open)();
    void (*setCallbacks)(void* h, Got* got, Recorder<Msg>* msgs);
    int (*start)(void* h);
    int (*stop)(void*);
    StopStyle style;
    int (*close)(void*);
    // The expected payload only, without the 48-byte message head.
    Bytes request;
    std::vector<std::string> data;   // expected data callback records
    std::vector<std::string> count;  // expected count callback records
};

// The explicit length of 4 keeps the zero bytes; a string built from the bare literal would end
// after "D1". Two different records also show that the order is kept.
const std::vector<std::string> kData = {std::string("D1\0\0", 4), std::string("D2\0\0", 4)};
const std::vector<std::string> kCount = {std::string("\x05\0\0\0", 4)};

// At takes the full payload size and the pieces by offset. Offsets that no piece covers, such as 4
// to 7 in the user log request, are still compared, since the test checks the whole payload.
std::vector<Row> Rows() {
    return {
        {"alarm, plain items", 3, 4, 20,
         [] { void* h = nullptr; EXPECT_EQ(HUBWIRE_OpenAlarmQuery(&h, 0x11, 0x22), 0); return h; },
         [](void* h, Got* g, Recorder<Msg>* m) {
             // Data and count go to separate lists of one Got, while messages have their own
             // recorder because the test waits on it. The two values given to Open appear in the
             // request at offsets 40 and 44.
             HUBWIRE_SetAlarmQueryDataCB(h, g, &OnPagedData);
             HUBWIRE_SetAlarmQueryCountCB(h, g, &OnPagedCount);
             HUBWIRE_SetAlarmQueryMsgCB(h, m, &OnWorkerMsg);
         },
         [](void* h) { return HUBWIRE_StartAlarmQuery(h, kIdnos, 2, kItems4.data(), 2, kBegin.data(), kEnd.data()); },
         &HUBWIRE_StopAlarmQuery, StopStyle::A, &HUBWIRE_CloseAlarmQuery,
         At(48 + 8 + 64, {{0, U32b(2)}, {4, U32b(2)}, {8, kBegin}, {24, kEnd}, {40, U32b(0x11)}, {44, U32b(0x22)},
                          {48, kItems4}, {56, kIdnoBytes}}),
         kData, kCount},
        {"alarm, 28-byte items", 32, 4, 20,
         [] { void* h = nullptr; EXPECT_EQ(HUBWIRE_OpenAlarmQuery(&h, 0x13, 0x24), 0); return h; },
         [](void* h, Got* g, Recorder<Msg>* m) {
             HUBWIRE_SetAlarmQueryDataCB(h, g, &OnPagedData);
             HUBWIRE_SetAlarmQueryCountCB(h, g, &OnPagedCount);
             HUBWIRE_SetAlarmQueryMsgCB(h, m, &OnWorkerMsg);
         },
         [](void* h) {
             // Handle, callbacks, Stop and Close are those of the plain alarm query; the Start
             // export alone selects subtype 32 and the 28-byte item size.
             return HUBWIRE_StartAlarmQueryMore(h, kIdnos, 2, kItems28.data(), 2, kBegin.data(), kEnd.data());
         },
         &HUBWIRE_StopAlarmQuery, StopStyle::A, &HUBWIRE_CloseAlarmQuery,
         At(48 + 56 + 64, {{0, U32b(2)}, {4, U32b(2)}, {8, kBegin}, {24, kEnd}, {40, U32b(0x13)}, {44, U32b(0x24)},
                           {48, kItems28}, {104, kIdnoBytes}}),
         kData, kCount},
        {"user log", 14, 5, 21,
         [] { void* h = nullptr; EXPECT_EQ(HUBWIRE_OpenUsrLogQueryEx(&h, 3, 4), 0); return h; },
         [](void* h, Got* g, Recorder<Msg>* m) {
             // This query is keyed by integer ids, not id slots: 48 fixed bytes plus 2 * 4 make
             // the 56-byte request.
             HUBWIRE_SetUsrLogDataCB(h, g, &OnPagedData);
             HUBWIRE_SetUsrLogCountCB(h, g, &OnPagedCount);
             HUBWIRE_SetUsrLogMsgCB(h, m, &OnWorkerMsg);
         },
         [](void* h) { return HUBWIRE_StartUsrLogQuery(h, kIds, 2, kBegin.data(), kEnd.data()); },
         &HUBWIRE_StopUsrLogQuery, StopStyle::B, &HUBWIRE_CloseUsrLogQuery,
         At(56, {{0, U32b(2)}, {8, kBegin}, {24, kEnd}, {40, U32b(3)}, {44, U32b(4)}, {48, kIdBytes}}), kData,
         kCount},
        {"check post", 34, 30, 29,
         [] { void* h = nullptr; EXPECT_EQ(HUBWIRE_CPOpenCheckPostQuery(&h, 5, 6), 0); return h; },
         [](void* h, Got* g, Recorder<Msg>* m) {
             // There is no list to append here, so the request ends after its 48 fixed bytes, and
             // the first Start argument takes offset 0, where other queries put a count.
             HUBWIRE_CPSetCheckPostQueryDataCB(h, g, &OnPagedData);
             HUBWIRE_CPSetCheckPostQueryCountCB(h, g, &OnPagedCount);
             HUBWIRE_CPSetCheckPostQueryMsgCB(h, m, &OnWorkerMsg);
         },
         [](void* h) { return HUBWIRE_CPStartCheckPostQuery(h, 9, kBegin.data(), kEnd.data()); },
         &HUBWIRE_CPStopCheckPostQuery, StopStyle::A, &HUBWIRE_CPCloseCheckPostQuery,
         At(48, {{0, U32b(9)}, {8, kBegin}, {24, kEnd}, {40, U32b(5)}, {44, U32b(6)}}), kData, kCount},
        {"download tasks", 26, 27, 26,
         [] { void* h = nullptr; EXPECT_EQ(HUBWIRE_OpenDloadTaskQuery(&h, 7, 8), 0); return h; },
         [](void* h, Got* g, Recorder<Msg>* m) {
             HUBWIRE_SetDloadTaskQueryDataCB(h, g, &OnPagedData);
             HUBWIRE_SetDloadTaskQueryCountCB(h, g, &OnCountV);
             HUBWIRE_SetDloadTaskQueryMsgCB(h, m, &OnWorkerMsg);
         },
         [](void* h) {
             // The text at offset 8 has 256 bytes before the begin time at 264. The ids start at
             // 304 and take 64 bytes, which gives 13 * 32 - 48 = 368.
             return HUBWIRE_StartDloadTaskQuery(h, kIdnos, 2, 10, "night", kBegin.data(), kEnd.data());
         },
         &HUBWIRE_StopDloadTaskQuery, StopStyle::A, &HUBWIRE_CloseDloadTaskQuery,
         At(13 * 32 - 48, {{0, U32b(2)}, {4, U32b(10)}, {8, Text("night")}, {264, kBegin}, {280, kEnd},
                           {296, U32b(7)}, {300, U32b(8)}, {304, kIdnoBytes}}),
         kData, {"value 5"}},
        {"FTP tasks", 36, 32, 31,
         [] { void* h = nullptr; EXPECT_EQ(HUBWIRE_FTPOpenFtpTaskQuery(&h, 1, 2), 0); return h; },
         [](void* h, Got* g, Recorder<Msg>* m) {
             // The number 11 comes first and the id count second; the transparent-port request
             // below has the same size but the opposite order.
             HUBWIRE_FTPSetFtpTaskQueryDataCB(h, g, &OnPagedData);
             HUBWIRE_FTPSetFtpTaskQueryCountCB(h, g, &OnPagedCount);
             HUBWIRE_FTPSetFtpTaskQueryMsgCB(h, m, &OnWorkerMsg);
         },
         [](void* h) { return HUBWIRE_FTPStartFtpTaskQuery(h, 11, kIdnos, 2, kBegin.data(), kEnd.data()); },
         &HUBWIRE_FTPStopFtpTaskQuery, StopStyle::A, &HUBWIRE_FTPCloseFtpTaskQuery,
         At(112, {{0, U32b(11)}, {4, U32b(2)}, {8, kBegin}, {24, kEnd}, {40, U32b(1)}, {44, U32b(2)},
                  {48, kIdnoBytes}}),
         kData, kCount},
        {"transparent-port data", 11, 18, 22,
         [] { void* h = nullptr; EXPECT_EQ(HUBWIRE_TPOpenTransPortData(&h, 3, 4), 0); return h; },
         [](void* h, Got* g, Recorder<Msg>* m) {
             HUBWIRE_TPSetTransPortDataCB(h, g, &OnPagedData);
             HUBWIRE_TPSetTransPortDataCountCB(h, g, &OnPagedCount);
             HUBWIRE_TPSetTransPortMsgCB(h, m, &OnWorkerMsg);
         },
         [](void* h) { return HUBWIRE_TPStartTransPort(h, kIdnos, 2, 12, kBegin.data(), kEnd.data()); },
         &HUBWIRE_TPStopTransPort, StopStyle::A, &HUBWIRE_TPCloseTransPort,
         At(112, {{0, U32b(2)}, {4, U32b(12)}, {8, kBegin}, {24, kEnd}, {40, U32b(3)}, {44, U32b(4)},
                  {48, kIdnoBytes}}),
         kData, kCount},
        {"custom", 20, 25, 24, [] { void* h = nullptr; EXPECT_EQ(HUBWIRE_OpenQueryCustom(&h), 0); return h; },
         [](void* h, Got* g, Recorder<Msg>* m) {
             // This request has no times. The long text runs from 8 to 1032, then come the id
             // count and, at 1036, the ids: 1036 + 8 = 1044, the same as 1084 + 8 - 48.
             HUBWIRE_SetCustomDataCB(h, g, &OnCustomData);
             HUBWIRE_SetCustomCountCB(h, g, &OnCountV);
             HUBWIRE_SetCustomMsgCB(h, m, &OnWorkerMsg);
         },
         [](void* h) { return HUBWIRE_StartCustomQuery(h, kIds, 2, 13, "select all", "AB"); },
         &HUBWIRE_StopCustomQuery, StopStyle::A, &HUBWIRE_CloseCustomQuery,
         At(1084 + 8 - 48, {{0, Text("AB")}, {4, U32b(13)}, {8, Text("select all")}, {1032, U32b(2)}, {1036, kIdBytes}}),
         {"total 20", "total 20"}, {"value 5"}},
    };
}

class QueriesTable : public DataSim {};

TEST_F(QueriesTable, EveryQuerySendsItsRequestAndSortsItsFrames) {
    Login();
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        fleetsim::QueryServer qs;
        qs.Install(sim, 4, row.subType);
        fleetsim::QueryScript s;
        // The count frame sits between the data frames, so records must be sorted by kind and not
        // by position. Kind 99 belongs to no callback and must be skipped without ending the
        // stream; frame 14 ends it.
        s.frames = {DataFrame(row.dataKind, 0, Bytes{'D', '1', 0, 0}), DataFrame(99, 0, Bytes{'?', 0, 0, 0}),
                    DataFrame(row.countKind, 0, Bytes{5, 0, 0, 0}), DataFrame(row.dataKind, 0, Bytes{'D', '2', 0, 0}),
                    Frame(14)};
        qs.SetScript(s);
        // Drops what the login and earlier rows logged, so the single request found below belongs
        // to this row.
        sim.Log().Clear();
        void* h = row.open();
        ASSERT_NE(h, nullptr);
        Got got;
        Recorder<Msg> msgs;
        // Callbacks go in before Start, because frames can arrive as soon as the query runs.
        row.setCallbacks(h, &got, &msgs);
        ASSERT_EQ(row.start(h), 0);
        // The end message comes after the last record callback, so once it is here both record
        // lists are complete and can be compared without a further delay.
        ASSERT_TRUE(msgs.WaitCount(1, 5000));
        EXPECT_EQ(msgs.Items(), (std::vector<Msg>{{3, 0}}));
        EXPECT_EQ(got.data.Items(), row.data);
        EXPECT_EQ(got.count.Items(), row.count);
        auto req = sim.Log().Select(fleetsim::Is(fleetsim::Transport::Tcp, 4, row.subType));
        ASSERT_EQ(req.size(), 1u);
        EXPECT_EQ(req[0].head.session, sim.IssuedSession());
        EXPECT_TRUE(Bytes(req[0].payload(), req[0].payload() + req[0].payloadSize()) == row.request)
            << "request of " << req[0].payloadSize() << " bytes, expected " << row.request.size();
        EXPECT_EQ(row.start(h), 1);  // the ended worker is held until Stop
        bool a = row.style == StopStyle::A;
        // Style A expects 0 then 1, style B expects 1 then 0, and Close must succeed after either
        // pair.
        EXPECT_EQ(row.stop(h), a ? 0 : 1);
        EXPECT_EQ(row.stop(h), a ? 1 : 0);
        EXPECT_EQ(row.close(h), 0);
    }
}

// A reply head with a nonzero result ends every query with message 1 and that
// result; without a login there is no server (message 1 with 101).
TEST_F(QueriesTable, RefusedRequestAndNoLoginEndWithMessage1) {
    // The pass without a login has to come first, since nothing in the loop logs out again.
    for (bool loggedIn : {false, true}) {
        if (loggedIn) Login();
        for (const Row& row : Rows()) {
            SCOPED_TRACE(std::string(row.name) + (loggedIn ? ", refused" : ", not logged in"));
            fleetsim::QueryServer qs;
            // Installed even when not logged in, so that the count of 0 requests below shows that
            // none reached the server.
            qs.Install(sim, 4, row.subType);
            fleetsim::QueryScript s;
            s.result = 3;
            qs.SetScript(s);
            void* h = row.open();
            Got got;
            Recorder<Msg> msgs;
            row.setCallbacks(h, &got, &msgs);
            ASSERT_EQ(row.start(h), 0);
            ASSERT_TRUE(msgs.WaitCount(1, 30000));
            EXPECT_EQ(msgs.Items(), (std::vector<Msg>{{1, loggedIn ? 3 : 101}}));
            // Exactly one request when refused: the result is reported, not retried.
            EXPECT_EQ(qs.Requests(), loggedIn ? 1 : 0);
            // Close is called without a Stop, so it must deal with the ended worker itself. It
            // also has to come before got and msgs, which the callbacks point to, go out of scope.
            EXPECT_EQ(row.close(h), 0);
        }
    }
}

// The track download's device-count record (frame kind 28) reaches its own
// callback and no other.
TEST_F(QueriesTable, TrackDeviceCountRecordHasItsOwnCallback) {
    Login();
    fleetsim::QueryServer qs;
    qs.Install(sim, 4, 22);
    fleetsim::QueryScript s;
    s.frames = {DataFrame(28, 0, Bytes{'N', '2', 0, 0}), DataFrame(19, 0, Bytes{'C', '1', 0, 0}), Frame(14)};
    qs.SetScript(s);
    void* h = nullptr;
    ASSERT_EQ(HUBWIRE_VTOpenVehiTrack(&h), 0);
    // One recorder for each callback, both filled through OnPagedData, so a record sent to the
    // wrong callback would appear in the other list.
    Got devCount, count;
    Recorder<Msg> msgs;
    EXPECT_EQ(HUBWIRE_VTSetVTrackDevCountCB(h, &devCount, &OnPagedData), 0);
    HUBWIRE_VTSetVTrackCountCB(h, &count, &OnPagedData);
    HUBWIRE_VTSetVTrackMsgCB(h, &msgs, &OnWorkerMsg);
    ASSERT_EQ(HUBWIRE_VTStartVehiTrack(h, "DEV-T", kBegin.data(), kEnd.data(), 1, 2, 3), 0);
    ASSERT_TRUE(msgs.WaitCount(1, 5000));
    EXPECT_EQ(devCount.data.Items(), std::vector<std::string>{std::string("N2\0\0", 4)});
    EXPECT_EQ(count.data.Items(), std::vector<std::string>{std::string("C1\0\0", 4)});
    EXPECT_EQ(HUBWIRE_VTSetVTrackDevCountCB(nullptr, &devCount, &OnPagedData), 1);
    EXPECT_EQ(HUBWIRE_VTCloseVehiTrack(h), 0);
}

TEST_F(QueriesTable, NullHandlesAndBadArgumentsAreRefused) {
    Got got;
    // The list deduces one function pointer type, so only exports with the same signature can join
    // it.
    for (auto f : {&HUBWIRE_SetUsrLogDataCB, &HUBWIRE_SetDloadTaskQueryDataCB, &HUBWIRE_FTPSetFtpTaskQueryDataCB,
                   &HUBWIRE_CPSetCheckPostQueryDataCB, &HUBWIRE_TPSetTransPortDataCB})
        EXPECT_EQ(f(nullptr, &got, &OnPagedData), 1);
    for (auto f : {&HUBWIRE_StopCustomQuery, &HUBWIRE_StopDloadTaskQuery, &HUBWIRE_CloseDloadTaskQuery,
                   &HUBWIRE_FTPStopFtpTaskQuery, &HUBWIRE_FTPCloseFtpTaskQuery, &HUBWIRE_TPStopTransPort,
                   &HUBWIRE_TPCloseTransPort})
        EXPECT_EQ(f(nullptr), 1);
    // The null times are not what is refused here: other queries start with null times on a valid
    // handle, so the null handle decides.
    EXPECT_EQ(HUBWIRE_StartAlarmQueryMore(nullptr, kIdnos, 2, kItems28.data(), 2, nullptr, nullptr), 1);
    // A custom query without text, or with 1024 characters, does not start.
    void* h = nullptr;
    ASSERT_EQ(HUBWIRE_OpenQueryCustom(&h), 0);
    EXPECT_EQ(HUBWIRE_StartCustomQuery(h, kIds, 2, 1, nullptr, "AB"), 1);
    // With its terminator this text needs 1025 bytes, one more than the 1024 between offsets 8 and
    // 1032 of the request.
    EXPECT_EQ(HUBWIRE_StartCustomQuery(h, kIds, 2, 1, std::string(1024, 'q').c_str(), "AB"), 1);
    EXPECT_EQ(HUBWIRE_StopCustomQuery(h), 1);  // nothing started
    // A handle on which no query ever started still closes with 0.
    EXPECT_EQ(HUBWIRE_CloseCustomQuery(h), 0);
}

}  // namespace
