// Every configuration and list download, and every command that runs as a
// download, against the simulator: a row per kind with the exact request the
// server receives and the records the callbacks get back; then the refusals.
#include <functional>

#include "DataFixture.h"

using namespace hwtest;
using fleetsim::Bytes;

namespace {

// One callback call: message, index (-1 when the style has none), length (-1
// likewise) and the u32 at the start of the record (-1 for no data).
struct Got {
    int message;
    int index;
    int length;
    int64_t first;
    // Lets whole vectors of calls be compared with EXPECT_EQ, so the number and order of the calls
    // count as much as their contents.
    bool operator==(const Got& o) const {
        return message == o.message && index == o.index && length == o.length && first == o.first;
    }
};
// GoogleTest uses this to print a failed comparison as readable tuples; without it a Got would be
// shown as raw bytes.
std::ostream& operator<<(std::ostream& os, const Got& g) {
    return os << "{" << g.message << "," << g.index << "," << g.length << "," << g.first << "}";
}

// Passed as the user pointer of every callback. The tests keep it on the stack, so it has to
// outlive the worker that reports into it: close the handle before the Sink goes out of scope.
struct Sink {
    Recorder<Got> rec;
    bool valueData = false;  // message 1 carries a value in its data pointer
};
// Reduces the data pointer to one comparable number. A length of 0 to 3 gives -2 instead of
// reading past the record; a length of -1 means the callback style reports none, and the data is
// then taken to hold at least four bytes.
int64_t First(Sink* s, int message, const void* data, int length) {
    if (!data) return -1;
    // Has to come before the read below: here the pointer itself is the number, and following it
    // would access an arbitrary address. Other messages of the same row, such as the end message,
    // still carry a real pointer.
    if (s->valueData && message == 1) return int64_t(reinterpret_cast<uintptr_t>(data));
    if (length >= 0 && length < 4) return -2;
    return fleetsim::GetU32(static_cast<const uint8_t*>(data));
}
// The three callbacks differ only in signature. Each fills the fields its style lacks with -1, so
// a single Got type and a single expected list serve all of them.
void OnPlain(int m, void* data, void* user) {
    auto* s = static_cast<Sink*>(user);
    s->rec.Add({m, -1, -1, First(s, m, data, -1)});
}
void OnIndex(int m, int index, void* data, void* user) {
    auto* s = static_cast<Sink*>(user);
    s->rec.Add({m, index, -1, First(s, m, data, -1)});
}
// The real length goes to First as well, so a record too short for a u32 shows up as -2 in the
// comparison.
void OnLength(int m, void* data, int length, void* user) {
    auto* s = static_cast<Sink*>(user);
    s->rec.Add({m, -1, length, First(s, m, data, length)});
}

// A byte buffer written at offsets.
struct Buf {
    Bytes b;
    // The initial size matters when a payload ends in zeros: Buf(260) with a short text at 0 stays
    // 260 bytes long, while Buf() ends at the last byte written.
    explicit Buf(size_t n = 0) : b(n, 0) {}
    Buf& u32(size_t off, uint32_t v) {
        // Grow may reallocate, so it has to run before the address of b[off] is taken. The same
        // order holds in the other writers.
        Grow(off + 4);
        fleetsim::PutU32(&b[off], v);
        return *this;
    }
    Buf& u16(size_t off, uint16_t v) {
        Grow(off + 2);
        fleetsim::PutU16(&b[off], v);
        return *this;
    }
    Buf& text(size_t off, const std::string& t) {
        Grow(off + t.size());
        std::memcpy(&b[off], t.data(), t.size());
        return *this;
    }
    Buf& raw(size_t off, const Bytes& r) {
        Grow(off + r.size());
        std::copy(r.begin(), r.end(), b.begin() + long(off));
        return *this;
    }
    void Grow(size_t n) {
        // Only ever enlarges, with zero fill, so fields may be written in any order and gaps
        // between them read as zero.
        if (b.size() < n) b.resize(n, 0);
    }
};

// u32 count n at 0 and n records of `size` from `first`, record i starting
// with the u32 seed + i.
Bytes Records(uint32_t n, size_t first, size_t size, uint32_t seed) {
    // Records(2, 20, 68, 0x81) gives 20 + 2 * 68 = 156 bytes: the count 2 at 0, 0x81 at 20 and
    // 0x82 at 88. With n = 0 just the header remains, holding a zero count. `first` must be at
    // least 4, or record 0 would overwrite the count.
    Buf r(first + n * size);
    r.u32(0, n);
    for (uint32_t i = 0; i < n; ++i) r.u32(first + i * size, seed + i);
    return r.b;
}

// Two IDNOs in 32-byte slots, as the exports take them.
const char kIdnos[64] = "DEV-A\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0DEV-B";
// Copies by pointer range, because building from a C string would stop at the first zero and lose
// the second slot.
Bytes IdnoSlots() { return Bytes(kIdnos, kIdnos + 64); }
// These buffers sit at namespace scope so that the captureless lambdas in the table can use them
// both as arguments and in the expected request.
const Bytes kBegin = Filled(16, 3);
const Bytes kEnd = Filled(16, 9);
const Bytes kTransData = {0x10, 0x20, 0x30, 0x40, 0x50};
const Bytes kMapLine = Filled(220672, 5);
// The record sizes here and below must equal the strides used in the table: 1064 for
// oil-resistance settings, 156 for snapshot plans, 604 for a fence.
const Bytes kOilRecords = Filled(2 * 1064, 11);
const Bytes kPlanRecords = Filled(2 * 156, 12);
const Bytes kFence = Filled(604, 13);
const Bytes kOflTask = Filled(100, 14);
const Bytes kOflItems = Filled(2 * 32, 15);
const Bytes kDloadTasks = Filled(2 * 688, 16);
const int kIds[3] = {7, 8, 9};

struct Row {
    const char* name;
    // The type pair is used twice: to prepare the simulator's reply and to pick the request out of
    // its log.
    uint8_t mainType;
    uint16_t subType;
    Bytes request;               // the exact request payload the server must receive
    Bytes reply;                 // the reply payload
    // A plain function pointer, so the lambdas in the table cannot capture anything; what they
    // need comes from the Sink or from constants at namespace scope.
    void* (*run)(Sink*);         // opens, fills, sets the callback and starts; the handle
    int (*stop)(void*);          // nullptr for commands (released at once)
    int (*close)(void*);
    // The last entry also tells the refusal test which callback style the row uses: a length of -1
    // there means a style without length.
    std::vector<Got> expected;   // every callback call, in order
    // Goes on to Sink::valueData. Set it only for a row whose message 1 passes a number in place
    // of a pointer.
    bool valueData = false;
};

constexpr int64_t kZero = 0;  // the end message's int 0

template <int (*Open)(void**)>
void* OpenOnly() {
    // The export is a template argument, which lets captureless lambdas name it. The checks are
    // EXPECT rather than ASSERT because GoogleTest's ASSERT macros need a function returning void.
    void* h = nullptr;
    EXPECT_EQ(Open(&h), 0);
    EXPECT_NE(h, nullptr);
    return h;
}

// Builds the table afresh on each call, so the two tests that walk it share no state through it.
std::vector<Row> Rows() {
    Bytes appInfo(324, 0);
    fleetsim::PutU32(appInfo.data(), 0x11);
    // The selector 0x81 has bits 0 and 7 set, and the two parts come back with indexes 0 and 7:
    // the u32 0x44 at 4, then a length of 4 at 8 followed by the text at 12.
    Bytes userCfg = Buf().u32(0, 0x81).u32(4, 0x44).u32(8, 4).text(12, "hiya").b;
    // 196 bytes: the count 1 at 0, a 168-byte record at 4, a 16-byte record at 4 + 168 = 172 and
    // an 8-byte tail at 188. The tail starts with two u16 of 4, which read together as a u32 give
    // the 0x00040004 expected for index 102.
    Bytes remind = Buf(4 + 168 + 16 + 8).u32(0, 1).u32(4, 0x21).u32(172, 0x22).u16(188, 4).u16(190, 4).b;
    // Two sections: the count 1 and a 160-byte record at 4, then at 164 another count of 1, the
    // record length 8 at 168 and the record itself at 172. The second one is reported as message
    // 9.
    Bytes online = Buf(180).u32(0, 1).u32(4, 0x31).u32(164, 1).u32(168, 8).u32(172, 0x32).b;
    // Mask 0x80000001 announces two sections. For the fixed one, the u16 at 4 gives the record
    // size 8 and the u16 at 68 the count 2, so records lie at 132 and 132 + 8 = 140. The variable
    // record follows at 148: 16 bytes, whose last u32, at 160, is the tail length 4, hence the
    // reported length 16 + 4 = 20 and an end at 168.
    Bytes batch = Buf(168).u32(0, 0x80000001u).u16(4, 8).u16(68, 2).u32(132, 0xB1).u32(140, 0xB2)
                      .u32(148, 16).u32(160, 4).b;
    // Shared by the offline-task and download-task commands: a reply with a body makes message 1
    // carry data, where an empty reply makes it carry null.
    Bytes ack = Buf().u32(0, 0x55).b;
    return {
        {"application information", 6, 17, Buf(260).text(0, "quelvo").b, appInfo,
         [](Sink* s) {
             // The common pattern of the download rows: open, register the callback, start.
             // Registration comes before the start so that no message can arrive without a
             // receiver.
             void* h = OpenOnly<HUBWIRE_DOWNOpenAppInfo>();
             HUBWIRE_DOWNRegAppInfoCB(h, s, &OnPlain);
             EXPECT_EQ(HUBWIRE_DOWNStartAppInfo(h), 0);
             return h;
         },
         &HUBWIRE_DOWNStopAppInfo, &HUBWIRE_DOWNCloseAppInfo, {{1, -1, -1, 0x11}, {3, -1, -1, kZero}}},
        {"push-to-talk devices", 2, 91, Bytes{1, 0, 0, 0}, Bytes{9, 0, 0, 0, 1, 2},
         [](Sink* s) {
             // The reply is handed over whole as one message 5 with its length of 6. The end
             // message has length 4, the size of its int 0.
             void* h = OpenOnly<HUBWIRE_DEVOpenPttDev>();
             HUBWIRE_DEVRegPttDownDataCB(h, s, &OnLength);
             EXPECT_EQ(HUBWIRE_DEVStartPttDown(h), 0);
             return h;
         },
         &HUBWIRE_DEVStopPttDown, &HUBWIRE_DEVClosePttDown, {{5, -1, 6, 9}, {3, -1, 4, kZero}}},
        {"device states, a record per requested IDNO", 2, 13, Buf().u32(0, 2).raw(8, IdnoSlots()).b,
         Buf(3 * 104).u32(0, 0x41).u32(104, 0x42).u32(208, 0x43).b,
         [](Sink* s) {
             // The reply holds three 104-byte records and no count, but two IDNOs were asked for,
             // so 0x41 and 0x42 are reported and 0x43 must not be. The number of records follows
             // from the request.
             void* h = OpenOnly<HUBWIRE_DEVOpenDevStatusDown>();
             EXPECT_EQ(HUBWIRE_DEVSetStatusDevice(h, kIdnos, 2), 0);
             HUBWIRE_DEVRegDevStatusCB(h, s, &OnPlain);
             EXPECT_EQ(HUBWIRE_DEVStartDevStatusDown(h), 0);
             return h;
         },
         &HUBWIRE_DEVStopDevStatusDown, &HUBWIRE_DEVCloseDevStatusDown,
         {{1, -1, -1, 0x41}, {1, -1, -1, 0x42}, {3, -1, -1, kZero}}},
        {"marker table", 6, 21, Buf().u32(0, 0x00010004).b, Buf(12 + 672).u32(0, 1).u32(12, 0x51).b,
         [](Sink* s) {
             // The single 672-byte record starts at 12, after a header whose first u32 is the
             // count, and arrives as message 4 instead of 1.
             void* h = OpenOnly<HUBWIRE_DEVOpenMapTabDown>();
             HUBWIRE_DEVRegMapTabDownCB(h, s, &OnPlain);
             EXPECT_EQ(HUBWIRE_DEVStartMapTabDown(h), 0);
             return h;
         },
         &HUBWIRE_DEVStopMapTabDown, &HUBWIRE_DEVCloseMapTabDown, {{4, -1, -1, 0x51}, {3, -1, -1, kZero}}},
        {"user configuration with its selector", 6, 49, Buf().u32(0, 0x81).b, userCfg,
         [](Sink* s) {
             // The selector has to be set before the start, since it is the entire request; the
             // same value heads the prepared reply.
             void* h = OpenOnly<HUBWIRE_DEVOpenUserInfoDown>();
             EXPECT_EQ(HUBWIRE_DEVSetUserInfoConfigDown(h, 0x81), 0);
             HUBWIRE_DEVRegUserInfoDownCB(h, s, &OnIndex);
             EXPECT_EQ(HUBWIRE_DEVStartUserInfoDown(h), 0);
             return h;
         },
         &HUBWIRE_DEVStopUserInfoDown, &HUBWIRE_DEVCloseUserInfoDown,
         {{1, 0, -1, 0x44}, {1, 7, -1, 0x61796968 /* "hiya" */}, {3, -1, -1, kZero}}},
        {"device addresses", 2, 58, Buf().u32(0, 2).raw(8, IdnoSlots()).b, Records(2, 8, 68, 0x61),
         [](Sink* s) {
             // This kind takes its IDNOs at the start call, not through a setter. The count goes
             // to 0 and the slots start at 8, which leaves the u32 at 4 zero.
             void* h = OpenOnly<HUBWIRE_DEVOpenGetDevIP>();
             HUBWIRE_DEVSetGetDevIPCB(h, s, &OnPlain);
             EXPECT_EQ(HUBWIRE_DEVStartGetDevIP(h, kIdnos, 2), 0);
             return h;
         },
         &HUBWIRE_DEVStopGetDevIPt, &HUBWIRE_DEVCloseGetDevIP,
         {{1, -1, -1, 0x61}, {1, -1, -1, 0x62}, {3, -1, -1, kZero}}},
        {"user transparent: the reply as message 3, no success message", 6, 68, kTransData,
         Bytes{0x71, 0, 0, 0, 0xEE},
         [](Sink* s) {
             // The request is the caller's five bytes unchanged. The five reply bytes come back as
             // message 3, the number other kinds use for success, so exactly one call is expected
             // here.
             void* h = OpenOnly<HUBWIRE_OpenUserTransparent>();
             EXPECT_EQ(HUBWIRE_SetUserTransData(h, kTransData.data(), int(kTransData.size())), 0);
             HUBWIRE_RegUserTransparentCB(h, s, &OnLength);
             EXPECT_EQ(HUBWIRE_StartUserTransparent(h), 0);
             return h;
         },
         &HUBWIRE_StopUserTransparent, &HUBWIRE_CloseUserTransparent, {{3, -1, 5, 0x71}}},
        {"sub-users", 6, 52, Buf().u32(0, 7).b, Records(2, 20, 68, 0x81),
         [](Sink* s) {
             // The request is just the u32 7; the 99 passed to the open call is not sent.
             void* h = nullptr;
             EXPECT_EQ(HUBWIRE_USROpenDownUsrList(&h, 7, 99), 0);
             HUBWIRE_USRSetDownUsrListCB(h, s, &OnPlain);
             EXPECT_EQ(HUBWIRE_USRStartDownUsrList(h), 0);
             return h;
         },
         &HUBWIRE_USRStopDownUsrList, &HUBWIRE_USRCloseDownUsrList,
         {{1, -1, -1, 0x81}, {1, -1, -1, 0x82}, {3, -1, -1, kZero}}},
        {"users with companies", 6, 92, Buf().u32(0, 9).b,
         Buf(20 + 68 + 104).u32(0, 1).u32(4, 1).u32(20, 0x91).u32(88, 0x92).b,
         [](Sink* s) {
             // Uses the same callback, start, stop and close exports as the plain list; only the
             // open call differs. Two counts at 0 and 4 describe two sections: one 68-byte record
             // at 20, reported as message 7, and one 104-byte record at 20 + 68 = 88, reported as
             // message 8.
             void* h = nullptr;
             EXPECT_EQ(HUBWIRE_USROpenDownUsrListEx(&h, 9, 99), 0);
             HUBWIRE_USRSetDownUsrListCB(h, s, &OnPlain);
             EXPECT_EQ(HUBWIRE_USRStartDownUsrList(h), 0);
             return h;
         },
         &HUBWIRE_USRStopDownUsrList, &HUBWIRE_USRCloseDownUsrList,
         {{7, -1, -1, 0x91}, {8, -1, -1, 0x92}, {3, -1, -1, kZero}}},
        {"oil-resistance settings", 6, 56, {}, Records(2, 4, 1064, 0xA1),
         [](Sink* s) {
             // Sends an empty request. The records follow the count directly, at 4 and 4 + 1064 =
             // 1068.
             void* h = OpenOnly<HUBWIRE_USROpenDevOliResistance>();
             HUBWIRE_USRSetDevOliResistanceCB(h, s, &OnPlain);
             EXPECT_EQ(HUBWIRE_USRStartDevOliResistance(h), 0);
             return h;
         },
         &HUBWIRE_USRStopDevOliResistance, &HUBWIRE_USRCloseDevOliResistance,
         {{1, -1, -1, 0xA1}, {1, -1, -1, 0xA2}, {3, -1, -1, kZero}}},
        {"snapshot plans", 6, 60, {}, Records(2, 4, 156, 0xB1),
         [](Sink* s) {
             void* h = OpenOnly<HUBWIRE_USROpenDevSnapshotPlan>();
             HUBWIRE_USRSetDevSnapshotPlanCB(h, s, &OnPlain);
             EXPECT_EQ(HUBWIRE_USRStartDevSnapshotPlan(h), 0);
             return h;
         },
         &HUBWIRE_USRStopDevSnapshotPlan, &HUBWIRE_USRCloseDevSnapshotPlan,
         {{1, -1, -1, 0xB1}, {1, -1, -1, 0xB2}, {3, -1, -1, kZero}}},
        {"fences", 6, 64, {}, Records(2, 4, 604, 0xC1),
         [](Sink* s) {
             // Despite its name this call registers the callback and sends no fence;
             // HUBWIRE_MCSetDevFence is the one that does.
             void* h = OpenOnly<HUBWIRE_USROpenDevFence>();
             HUBWIRE_USRSetDevFence(h, s, &OnPlain);
             EXPECT_EQ(HUBWIRE_USRStartDevFence(h), 0);
             return h;
         },
         &HUBWIRE_USRStopDevFence, &HUBWIRE_USRCloseDevFence,
         {{1, -1, -1, 0xC1}, {1, -1, -1, 0xC2}, {3, -1, -1, kZero}}},
        {"vehicle drive states", 6, 88, {}, Records(2, 4, 1088, 0xD1),
         [](Sink* s) {
             // Also a callback setter. The 1088-byte records lie at 4 and 1092.
             void* h = OpenOnly<HUBWIRE_USROpenVehiDirveStatus>();
             HUBWIRE_USRSetVehiDirveStatus(h, s, &OnPlain);
             EXPECT_EQ(HUBWIRE_USRStartVehiDirveStatus(h), 0);
             return h;
         },
         &HUBWIRE_USRStopVehiDirveStatus, &HUBWIRE_USRCloseVehiDirveStatus,
         {{1, -1, -1, 0xD1}, {1, -1, -1, 0xD2}, {3, -1, -1, kZero}}},
        {"offline-file information", 6, 72,
         Buf(132).u32(0, 1).u32(4, 2).u32(8, 3).u32(12, 4).u32(16, 5).raw(20, kBegin).raw(36, kEnd).text(52, "files").b,
         Records(1, 4, 256, 0xE1),
         [](Sink* s) {
             // Two setters fill one 132-byte request: the five numbers take 0 to 19, the begin and
             // end times 16 bytes each at 20 and 36, and the text starts at 52.
             void* h = OpenOnly<HUBWIRE_OFLOpenGetFileInfo>();
             EXPECT_EQ(HUBWIRE_OFLSetGetFileInfo(h, 1, 2, 3, 4, 5), 0);
             EXPECT_EQ(HUBWIRE_OFLSetQueryInfo(h, "files", kBegin.data(), kEnd.data()), 0);
             HUBWIRE_OFLSetGetFileInfoCB(h, s, &OnPlain);
             EXPECT_EQ(HUBWIRE_OFLStartGetOflFileInfo(h), 0);
             return h;
         },
         &HUBWIRE_OFLStopGetFileInfo, &HUBWIRE_OFLCloseGetFileInfo, {{1, -1, -1, 0xE1}, {3, -1, -1, kZero}}},
        {"a device's offline tasks", 6, 74, Buf(60).text(0, "TASK-1").u32(40, 5).b, Bytes{0xF1, 0, 0, 0, 7, 7},
         [](Sink* s) {
             // The reply has no count and is passed on as one message 1. The plain callback style
             // gives no length, so the two extra bytes are not visible to the receiver.
             void* h = OpenOnly<HUBWIRE_OFLOpenGetDevOflTask>();
             EXPECT_EQ(HUBWIRE_OFLSetGetDevTaskInfo(h, "TASK-1", 5), 0);
             HUBWIRE_OFLSetGetDevTaskCB(h, s, &OnPlain);
             EXPECT_EQ(HUBWIRE_OFLStartGetDevTask(h), 0);
             return h;
         },
         &HUBWIRE_OFLStopGetDevTask, &HUBWIRE_OFLCloseGetDevTask, {{1, -1, -1, 0xF1}, {3, -1, -1, kZero}}},
        {"online users and a short further record", 6, 96, Buf(64).text(0, "ops").u32(32, 3).b, online,
         [](Sink* s) {
             // The name and the number are given at the open call and land at 0 and 32 of a
             // 64-byte request.
             void* h = nullptr;
             EXPECT_EQ(HUBWIRE_CUOpenOnlineStatusQuery(&h, "ops", 3), 0);
             HUBWIRE_CUSetOnlineStatusQueryDataCB(h, s, &OnPlain);
             EXPECT_EQ(HUBWIRE_CUStartOnlineStatusQuery(h), 0);
             return h;
         },
         &HUBWIRE_CUStopOnlineStatusQuery, &HUBWIRE_CUCloseOnlineStatusQuery,
         {{1, -1, -1, 0x31}, {9, -1, -1, 0x32}, {3, -1, -1, kZero}}},
        {"reminders of kind 2 with a tail record", 6, 90, Buf().u32(0, 2).raw(4, kBegin).u32(20, 2).u32(24, 7).u32(28, 8).b,
         remind,
         [](Sink* s) {
             // Two of the three entries of kIds are passed, so the request carries the count 2 at
             // 20 and the ids 7 and 8, and ends at byte 32. The kind 2 returns as the index of the
             // first record.
             void* h = nullptr;
             EXPECT_EQ(HUBWIRE_RMOpenRemindInfo(&h, 2, kBegin.data()), 0);
             HUBWIRE_RMSetRemindIDs(h, kIds, 2);
             HUBWIRE_RMSetRemindInfoCB(h, s, &OnIndex);
             EXPECT_EQ(HUBWIRE_RMStartRemindInfo(h), 0);
             return h;
         },
         &HUBWIRE_RMStopRemindInfo, &HUBWIRE_RMCloseRemindInfo,
         {{1, 2, -1, 0x21}, {1, 0, -1, 0x22}, {1, 102, -1, 0x00040004}, {3, -1, -1, kZero}}},
        // Commands that run as downloads: started by the export itself.
        {"add a map line: the reply's u32 as the data value", 6, 25, kMapLine, Buf().u32(0, 0x4321).b,
         [](Sink* s) {
             // No start call here: the export sends at once and hands back a handle to release.
             // Message 1 carries 0x4321 as the pointer value, which is why this row sets
             // valueData.
             void* h = nullptr;
             EXPECT_EQ(HUBWIRE_CMDAddMapLine(kMapLine.data(), s, &OnPlain, &h), 0);
             return h;
         },
         nullptr, &HUBWIRE_CMDReleaseHandle, {{1, -1, -1, 0x4321}, {3, -1, -1, kZero}}, true},
        {"set oil-resistance", 6, 54, Buf().u32(0, 2).raw(4, kOilRecords).b, {},
         [](Sink* s) {
             // The empty reply yields message 1 with a null pointer, recorded as -1, before the
             // end message. The handle is closed here with the download's own close export, where
             // the other commands use HUBWIRE_CMDReleaseHandle.
             void* h = nullptr;
             EXPECT_EQ(HUBWIRE_MCSetDevOliResistance(kOilRecords.data(), 2, s, &OnPlain, &h), 0);
             return h;
         },
         nullptr, &HUBWIRE_USRCloseDevOliResistance, {{1, -1, -1, -1}, {3, -1, -1, kZero}}},
        {"set snapshot plans", 6, 58, Buf().u32(0, 2).raw(4, kPlanRecords).b, {},
         [](Sink* s) {
             void* h = nullptr;
             EXPECT_EQ(HUBWIRE_MCSetDevSnapshotPlan(kPlanRecords.data(), 2, s, &OnPlain, &h), 0);
             return h;
         },
         nullptr, &HUBWIRE_CMDReleaseHandle, {{1, -1, -1, -1}, {3, -1, -1, kZero}}},
        {"set a fence on two devices", 6, 62, Buf().raw(0, kFence).u32(604, 2).raw(608, IdnoSlots()).b, {},
         [](Sink* s) {
             // The fence comes first, then the device count at 604 and the slots at 608, 672 bytes
             // in all.
             void* h = nullptr;
             EXPECT_EQ(HUBWIRE_MCSetDevFence(kFence.data(), kIdnos, 2, s, &OnPlain, &h), 0);
             return h;
         },
         nullptr, &HUBWIRE_CMDReleaseHandle, {{1, -1, -1, -1}, {3, -1, -1, kZero}}},
        {"set an offline task", 6, 76, kOflTask, ack,
         [](Sink* s) {
             void* h = nullptr;
             EXPECT_EQ(HUBWIRE_MCSetDevOflTask(kOflTask.data(), s, &OnPlain, &h), 0);
             return h;
         },
         nullptr, &HUBWIRE_CMDReleaseHandle, {{1, -1, -1, 0x55}, {3, -1, -1, kZero}}},
        {"copy an offline task to two devices", 6, 78,
         Buf(80 + 64).text(0, "COPY-T").u32(40, 6).u32(44, 2).raw(80, IdnoSlots()).b, ack,
         [](Sink* s) {
             // The arguments change places on the wire: the text goes to 0, the 6 to 40, the
             // device count 2 to 44 and the slots to 80.
             void* h = nullptr;
             EXPECT_EQ(HUBWIRE_MCCopyDevOflTask(kIdnos, 6, 2, "COPY-T", s, &OnPlain, &h), 0);
             return h;
         },
         nullptr, &HUBWIRE_CMDReleaseHandle, {{1, -1, -1, 0x55}, {3, -1, -1, kZero}}},
        {"an offline task on two devices", 6, 86, Buf(100 + 64).u32(0, 3).u32(4, 4).u32(8, 2).raw(44, IdnoSlots()).b,
         ack,
         [](Sink* s) {
             // The request is 164 bytes long, but the slots start at 44 and end at 108; the
             // remaining bytes are zero.
             void* h = nullptr;
             EXPECT_EQ(HUBWIRE_MCSetMulDevOflTask(kIdnos, 2, 3, 4, s, &OnPlain, &h), 0);
             return h;
         },
         nullptr, &HUBWIRE_CMDReleaseHandle, {{1, -1, -1, 0x55}, {3, -1, -1, kZero}}},
        {"delete offline tasks", 6, 80, Buf().u32(0, 2).raw(4, kOflItems).b, ack,
         [](Sink* s) {
             void* h = nullptr;
             EXPECT_EQ(HUBWIRE_MCDelDevOflTask(kOflItems.data(), 2, s, &OnPlain, &h), 0);
             return h;
         },
         nullptr, &HUBWIRE_CMDReleaseHandle, {{1, -1, -1, 0x55}, {3, -1, -1, kZero}}},
        {"add download tasks", 6, 82, Buf().u32(0, 2).raw(4, kDloadTasks).b, ack,
         [](Sink* s) {
             void* h = nullptr;
             EXPECT_EQ(HUBWIRE_MCAddDevDloadTask(kDloadTasks.data(), 2, s, &OnPlain, &h), 0);
             return h;
         },
         nullptr, &HUBWIRE_CMDReleaseHandle, {{1, -1, -1, 0x55}, {3, -1, -1, kZero}}},
        {"delete download tasks", 6, 84, Buf().u32(0, 3).u32(4, 7).u32(8, 8).u32(12, 9).b, ack,
         [](Sink* s) {
             // All three ids are sent this time: the count and three u32 make 16 bytes.
             void* h = nullptr;
             EXPECT_EQ(HUBWIRE_MCDelDevDloadTask(kIds, 3, s, &OnPlain, &h), 0);
             return h;
         },
         nullptr, &HUBWIRE_CMDReleaseHandle, {{1, -1, -1, 0x55}, {3, -1, -1, kZero}}},
        {"batch data: a fixed section and a variable record", 2, 98,
         Buf(68).u32(0, 0x80000007u).u16(4, 72).u16(6, 8).u32(8, 12).b, batch,
         [](Sink* s) {
             // Record lengths come from the reply, not from the request: the request names 72 for
             // the first slot, the reply says 8, and 8 is what the callback gets.
             void* h = nullptr;
             EXPECT_EQ(HUBWIRE_MCDownBatchData(123, s, &OnLength, &h), 0);
             return h;
         },
         nullptr, &HUBWIRE_CMDReleaseHandle,
         {{10001, -1, 8, 0xB1}, {10001, -1, 8, 0xB2}, {10004, -1, 20, 16}, {3, -1, 4, kZero}}},
    };
}

class DownloadsTable : public DataSim {};

TEST_F(DownloadsTable, EveryKindSendsItsRequestAndReportsItsRecords) {
    // Needed before any row runs, since each request is checked below against the session the
    // simulator issued.
    Login();
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        // Must be in place before run, because the command rows send their request inside it.
        Reply(row.mainType, row.subType, row.reply);
        // Clearing after the previous row leaves one matching request to find, so a repeated
        // request would fail the size check.
        sim.Log().Clear();
        Sink sink;
        sink.valueData = row.valueData;
        void* h = row.run(&sink);
        ASSERT_NE(h, nullptr);
        ASSERT_TRUE(sink.rec.WaitCount(row.expected.size(), 10000));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // nothing further arrives
        // WaitCount returns as soon as enough calls are in; the pause before this line gives a
        // surplus call time to arrive and break the comparison.
        EXPECT_EQ(sink.rec.Items(), row.expected);
        auto req = sim.Log().Select(fleetsim::Is(fleetsim::Transport::Tcp, row.mainType, row.subType));
        // ASSERT, because req[0] is read next and an empty selection would make that invalid.
        ASSERT_EQ(req.size(), 1u);
        EXPECT_EQ(req[0].head.session, sim.IssuedSession());
        // Compared inside EXPECT_TRUE so that a failure prints the two sizes and not the payloads,
        // the largest of which is 220672 bytes.
        EXPECT_TRUE(Bytes(req[0].payload(), req[0].payload() + req[0].payloadSize()) == row.request)
            << "request of " << req[0].payloadSize() << " bytes, expected " << row.request.size();
        if (row.stop) {
            EXPECT_EQ(row.stop(h), 0);  // the finished worker is still held
            // The first stop let go of the worker, so a second one has nothing to stop and returns
            // 1. Closing the handle must still succeed afterwards.
            EXPECT_EQ(row.stop(h), 1);
        }
        EXPECT_EQ(row.close(h), 0);
    }
}

// A nonzero result byte is the end code of every kind; an export started
// twice is refused while its worker is held.
TEST_F(DownloadsTable, RefusedReplyEndsWithTheResultAndStartIsHeld) {
    Login();
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        // The fourth argument is the result byte. The reply has no body, so a refused download
        // must report no records, just one message 2.
        Reply(row.mainType, row.subType, {}, 9);
        Sink sink;
        void* h = row.run(&sink);
        ASSERT_TRUE(sink.rec.WaitCount(1, 10000));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const Got& last = row.expected.back();
        // Expected is message 2 with the result 9 as its int. Styles with a length report 4, the
        // size of that int: push-to-talk ends with {2,-1,4,9}, fences with {2,-1,-1,9}. Only "is
        // there a length" is taken from the row, so the 5 of the user transparent row also turns
        // into 4.
        EXPECT_EQ(sink.rec.Items(), (std::vector<Got>{{2, -1, last.length == -1 ? -1 : 4, 9}}));
        if (row.stop) {
            EXPECT_EQ(row.stop(h), 0);
        }
        EXPECT_EQ(row.close(h), 0);
    }
    void* h = OpenOnly<HUBWIRE_USROpenDevFence>();
    // A list with a zero count, so each run produces the end message and nothing else, and the
    // waits below can count runs.
    Reply(6, 64, Records(0, 4, 604, 0));
    Sink sink;
    HUBWIRE_USRSetDevFence(h, &sink, &OnPlain);
    EXPECT_EQ(HUBWIRE_USRStartDevFence(h), 0);
    // Refused whether or not the first worker has already finished: it stays held until the stop
    // call.
    EXPECT_EQ(HUBWIRE_USRStartDevFence(h), 1);
    ASSERT_TRUE(sink.rec.WaitCount(1, 5000));
    EXPECT_EQ(HUBWIRE_USRStopDevFence(h), 0);
    EXPECT_EQ(HUBWIRE_USRStartDevFence(h), 0);  // a stopped worker may start again
    // The recorder is not cleared between the runs, so 2 is the total: one end message from each.
    ASSERT_TRUE(sink.rec.WaitCount(2, 5000));
    // Closes while the second worker is still held; a stop call beforehand is not required.
    EXPECT_EQ(HUBWIRE_USRCloseDevFence(h), 0);
}

// Not logged in: no server to ask; the download ends with code 1.
TEST_F(DownloadsTable, NotLoggedInEndsWithCode1) {
    void* h = OpenOnly<HUBWIRE_DOWNOpenAppInfo>();
    Sink sink;
    HUBWIRE_DOWNRegAppInfoCB(h, &sink, &OnPlain);
    ASSERT_EQ(HUBWIRE_DOWNStartAppInfo(h), 0);
    // Waits longer than the other tests do, as no reply is there to end the download.
    ASSERT_TRUE(sink.rec.WaitCount(1, 30000));
    // The start itself returned 0; the failure arrives later through the callback, as message 2
    // with code 1.
    EXPECT_EQ(sink.rec.Items(), (std::vector<Got>{{2, -1, -1, 1}}));
    EXPECT_EQ(HUBWIRE_DOWNCloseAppInfo(h), 0);
    EXPECT_EQ(sim.Log().Count(fleetsim::Is(fleetsim::Transport::Tcp, 6, 17)), 0u);
}

// Null handles and handles of the wrong kind are refused with 1; the device
// list's character setter is accepted and without effect.
TEST_F(DownloadsTable, NullHandlesAndWrongBuffersAreRefused) {
    using HandleFn = int (*)(void*);
    // Exports sharing the signature int(void*) are checked in one loop. Those that need further
    // arguments follow one by one below.
    const HandleFn handleOnly[] = {
        &HUBWIRE_DOWNStartAppInfo, &HUBWIRE_DOWNStopAppInfo, &HUBWIRE_DOWNCloseAppInfo,
        &HUBWIRE_DEVStartPttDown, &HUBWIRE_DEVStopPttDown, &HUBWIRE_DEVClosePttDown,
        &HUBWIRE_DEVStopDevStatusDown, &HUBWIRE_DEVStopMapTabDown, &HUBWIRE_DEVStopUserInfoDown,
        &HUBWIRE_DEVStopGetDevIPt, &HUBWIRE_DEVCloseGetDevIP,
        &HUBWIRE_StartUserTransparent, &HUBWIRE_StopUserTransparent, &HUBWIRE_CloseUserTransparent,
        &HUBWIRE_USRStartDownUsrList, &HUBWIRE_USRStopDownUsrList, &HUBWIRE_USRCloseDownUsrList,
        &HUBWIRE_USRStartDevOliResistance, &HUBWIRE_USRStopDevOliResistance, &HUBWIRE_USRCloseDevOliResistance,
        &HUBWIRE_USRStartDevSnapshotPlan, &HUBWIRE_USRStopDevSnapshotPlan, &HUBWIRE_USRCloseDevSnapshotPlan,
        &HUBWIRE_USRStartDevFence, &HUBWIRE_USRStopDevFence, &HUBWIRE_USRCloseDevFence,
        &HUBWIRE_USRStartVehiDirveStatus, &HUBWIRE_USRStopVehiDirveStatus, &HUBWIRE_USRCloseVehiDirveStatus,
        &HUBWIRE_OFLStartGetOflFileInfo, &HUBWIRE_OFLStopGetFileInfo, &HUBWIRE_OFLCloseGetFileInfo,
        &HUBWIRE_OFLStartGetDevTask, &HUBWIRE_OFLStopGetDevTask, &HUBWIRE_OFLCloseGetDevTask,
        &HUBWIRE_CUStartOnlineStatusQuery, &HUBWIRE_CUStopOnlineStatusQuery, &HUBWIRE_CUCloseOnlineStatusQuery,
        &HUBWIRE_RMStopRemindInfo, &HUBWIRE_CMDReleaseHandle,
    };
    for (HandleFn f : handleOnly) EXPECT_EQ(f(nullptr), 1);
    using SetPlain = int (*)(void*, void*, HUBWIRE_DOWN_CB);
    // The braced list compiles only while all its entries have exactly the same type, which is why
    // setters for the callback style with a length are called separately.
    for (SetPlain f : {&HUBWIRE_DOWNRegAppInfoCB, &HUBWIRE_DEVRegDevStatusCB, &HUBWIRE_DEVSetGetDevIPCB,
                       &HUBWIRE_USRSetDownUsrListCB, &HUBWIRE_USRSetDevOliResistanceCB,
                       &HUBWIRE_USRSetDevSnapshotPlanCB, &HUBWIRE_USRSetDevFence, &HUBWIRE_USRSetVehiDirveStatus,
                       &HUBWIRE_OFLSetGetFileInfoCB, &HUBWIRE_OFLSetGetDevTaskCB,
                       &HUBWIRE_CUSetOnlineStatusQueryDataCB})
        EXPECT_EQ(f(nullptr, nullptr, &OnPlain), 1);
    EXPECT_EQ(HUBWIRE_RegUserTransparentCB(nullptr, nullptr, &OnLength), 1);
    EXPECT_EQ(HUBWIRE_DEVRegPttDownDataCB(nullptr, nullptr, &OnLength), 1);
    EXPECT_EQ(HUBWIRE_DEVSetUserInfoConfigDown(nullptr, 1), 1);
    EXPECT_EQ(HUBWIRE_DEVStartGetDevIP(nullptr, kIdnos, 2), 1);
    EXPECT_EQ(HUBWIRE_SetUserTransData(nullptr, kTransData.data(), 5), 1);
    EXPECT_EQ(HUBWIRE_OFLSetGetFileInfo(nullptr, 1, 2, 3, 4, 5), 1);
    EXPECT_EQ(HUBWIRE_OFLSetQueryInfo(nullptr, "x", nullptr, nullptr), 1);
    EXPECT_EQ(HUBWIRE_OFLSetGetDevTaskInfo(nullptr, "x", 1), 1);
    // The exception to the rule: this setter ignores its handle, so even null gives 0.
    EXPECT_EQ(HUBWIRE_DEVSetCharEx(nullptr, 3), 0);
    // Here the missing argument is the place to store the new handle, so the call must fail
    // instead of opening something nobody could close.
    for (int (*open)(void**) : {&HUBWIRE_DOWNOpenAppInfo, &HUBWIRE_DEVOpenPttDev, &HUBWIRE_DEVOpenGetDevIP,
                                &HUBWIRE_OpenUserTransparent, &HUBWIRE_USROpenDevOliResistance,
                                &HUBWIRE_USROpenDevSnapshotPlan, &HUBWIRE_USROpenVehiDirveStatus,
                                &HUBWIRE_OFLOpenGetFileInfo, &HUBWIRE_OFLOpenGetDevOflTask})
        EXPECT_EQ(open(nullptr), 1);
    EXPECT_EQ(HUBWIRE_USROpenDownUsrList(nullptr, 1, 0), 1);
    EXPECT_EQ(HUBWIRE_USROpenDownUsrListEx(nullptr, 1, 0), 1);
    // Commands also need somewhere to store their handle. Without it they return 1, even though
    // the payload passed is valid.
    EXPECT_EQ(HUBWIRE_CMDAddMapLine(kMapLine.data(), nullptr, &OnPlain, nullptr), 1);
    EXPECT_EQ(HUBWIRE_MCSetDevOflTask(kOflTask.data(), nullptr, &OnPlain, nullptr), 1);
    EXPECT_EQ(HUBWIRE_MCDownBatchData(0, nullptr, &OnLength, nullptr), 1);

    // The offline setters need the buffer of their own kind: 132 and 60 bytes.
    void* task = OpenOnly<HUBWIRE_OFLOpenGetDevOflTask>();
    // The handle is valid but its request buffer has 60 bytes, while these two setters fill one of
    // 132 bytes; writing anyway would run past its end.
    EXPECT_EQ(HUBWIRE_OFLSetGetFileInfo(task, 1, 2, 3, 4, 5), 1);
    EXPECT_EQ(HUBWIRE_OFLSetQueryInfo(task, "x", nullptr, nullptr), 1);
    void* trans = OpenOnly<HUBWIRE_OpenUserTransparent>();
    // The reverse case: a handle of another kind, without the 60-byte buffer this setter fills.
    EXPECT_EQ(HUBWIRE_OFLSetGetDevTaskInfo(trans, "x", 1), 1);
    void* dev = OpenOnly<HUBWIRE_DEVOpenDevDownEx>();
    EXPECT_EQ(HUBWIRE_DEVSetCharEx(dev, 3), 0);
    // None of the three was started, and the general release export accepts them all, whichever
    // export opened them.
    for (void* h : {task, trans, dev}) EXPECT_EQ(HUBWIRE_CMDReleaseHandle(h), 0);
}

}  // namespace
