// The edges of the data-server families against the simulator: every text
// and device-number argument one character over its field (queries, tracks,
// downloads and the commands that run as downloads, device configuration,
// uploads and the device commands about files, the subscriptions), the
// record lists at their last whole record, the application record at one
// byte short, exact and one byte long, the upload results at the ends of
// their fields, and the upgrade-file rules at their edges.
#include <functional>

#include "DataFixture.h"
#include "LimitsFixture.h"

using namespace hwtest;
using fleetsim::Bytes;
using fleetsim::Frame;
using fleetsim::Is;
using fleetsim::Transport;

namespace {

// Two device numbers of 32 characters each in their 32-byte slots: the
// 32nd character of each is the first one a 31-character field drops.
const std::string kSlot1 = Chars(32, 10), kSlot2 = Chars(32, 20);
// The slots are joined without a separator: bytes 0 to 31 are the first number and 32 to 63 the
// second. Both fill their slot completely, so there is no zero between them and the count passed
// beside the pointer tells how many there are.
const std::string kSlots = kSlot1 + kSlot2;
// At leaves zeros wherever nothing is copied, so bytes 31 and 63 are zero here: each slot holds 31
// characters and its terminator.
const Bytes kSlotsKept = At(64, {{0, Kept(kSlot1, 31)}, {32, Kept(kSlot2, 31)}});
// For the requests that copy the slots unchanged, where the 32nd character of each number must
// survive.
const Bytes kSlotsWhole = Text(kSlots);
const std::string kDev = Over(31, 1);
// The two texts have different seeds so that a request with its two text fields swapped does not
// compare equal.
const std::string kText255 = Over(255, 2), kOther255 = Over(255, 3);
const std::string kText259 = Over(259, 4);
// Filled gives 3, 10, 17 and so on for the begin and 9, 16, 23 for the end, so swapped or shifted
// times show up in the comparison.
const Bytes kBegin = Filled(16, 3), kEnd = Filled(16, 9);
const int kIds[2] = {41, 42};

// Where a request lands and how its exchange ends: a query or download to the
// login server, the data server's send link (3/7), the lookup (3/1) of a
// receive link.
enum class Road { Query, Download, Send, Receive };

// One request and the part of its payload that must match. The test scripts the answer by road,
// calls start, takes the logged request, compares expected.size() bytes from offset from, and then
// calls close. Bytes outside that window are not checked.
struct Row {
    const char* name;
    Road road;
    uint8_t mainType;
    uint16_t subType;
    std::function<void*()> start;  // opens, fills and starts; the handle
    int (*close)(void*);
    size_t from;     // the request bytes compared, from this payload offset
    Bytes expected;  // ...this long
};

// GoogleTest's ASSERT macros return without a value and so cannot be used in a function that
// returns a handle. A failed open is recorded here and handed on as null, for the caller to stop
// at.
void* Opened(const std::function<int(void**)>& open) {
    void* h = nullptr;
    EXPECT_EQ(open(&h), 0);
    EXPECT_NE(h, nullptr);
    return h;
}

std::vector<Row> Rows() {
    return {
        {"download-task query: text at 255, device numbers at 31", Road::Query, 4, 26,
         [] {
             void* h = Opened([](void** p) { return HUBWIRE_OpenDloadTaskQuery(p, 1, 2); });
             // The compared window starts at payload byte 8. In it the text fills 0 to 254 with a
             // zero at 255, the times follow at 256 and 272, the two numbers given to the open
             // call at 288 and 292, and the slots take 296 to 359.
             EXPECT_EQ(HUBWIRE_StartDloadTaskQuery(h, kSlots.c_str(), 2, 5, kText255.c_str(), kBegin.data(),
                                                   kEnd.data()), 0);
             return h;
         },
         &HUBWIRE_CloseDloadTaskQuery, 8,
         At(360, {{0, Kept(kText255, 255)}, {256, kBegin}, {272, kEnd}, {288, U32b(1)}, {292, U32b(2)},
                  {296, kSlotsKept}})},
        {"transparent-port query: device numbers at 31", Road::Query, 4, 11,
         [] {
             void* h = Opened([](void** p) { return HUBWIRE_TPOpenTransPortData(p, 1, 2); });
             EXPECT_EQ(HUBWIRE_TPStartTransPort(h, kSlots.c_str(), 2, 5, kBegin.data(), kEnd.data()), 0);
             return h;
         },
         &HUBWIRE_TPCloseTransPort, 48, kSlotsKept},
        {"FTP-task query: device numbers copied whole", Road::Query, 4, 36,
         [] {
             void* h = Opened([](void** p) { return HUBWIRE_FTPOpenFtpTaskQuery(p, 1, 2); });
             // Same window as the transparent-port query, bytes 48 to 111, but here the 32nd
             // character of each number must be present. The two behaviours differ on purpose in
             // this table, so the expected bytes cannot be shared.
             EXPECT_EQ(HUBWIRE_FTPStartFtpTaskQuery(h, 5, kSlots.c_str(), 2, kBegin.data(), kEnd.data()), 0);
             return h;
         },
         &HUBWIRE_FTPCloseFtpTaskQuery, 48, kSlotsWhole},
        {"alarm query: device numbers copied whole", Road::Query, 4, 3,
         [] {
             void* h = Opened([](void** p) { return HUBWIRE_OpenAlarmQuery(p, 1, 2); });
             EXPECT_EQ(HUBWIRE_StartAlarmQuery(h, kSlots.c_str(), 2, nullptr, 0, kBegin.data(), kEnd.data()), 0);
             return h;
         },
         &HUBWIRE_CloseAlarmQuery, 48, kSlotsWhole},
        {"custom query: type at 3, a query of 1023 characters", Road::Query, 4, 20,
         [] {
             static const std::string query = Chars(1023, 5);
             void* h = Opened(&HUBWIRE_OpenQueryCustom);
             // The type is one character too long, and ABCD leaves as ABC and a zero in a
             // four-byte field. The query is exactly as long as its field allows: 1023 characters
             // from offset 8 and a zero at 1031 make 1032 bytes.
             EXPECT_EQ(HUBWIRE_StartCustomQuery(h, kIds, 2, 5, query.c_str(), "ABCD"), 0);
             return h;
         },
         &HUBWIRE_CloseCustomQuery, 0, At(1032, {{0, Text("ABC")}, {4, U32b(5)}, {8, Text(Chars(1023, 5))}})},
        {"track: device number at 31", Road::Query, 4, 22,
         [] {
             void* h = Opened(&HUBWIRE_VTOpenVehiTrack);
             EXPECT_EQ(HUBWIRE_VTStartVehiTrack(h, kDev.c_str(), kBegin.data(), kEnd.data(), 1, 2, 3), 0);
             return h;
         },
         &HUBWIRE_VTCloseVehiTrack, 0, At(32, {{0, Kept(kDev, 31)}})},
        {"track in fences: both texts at 255", Road::Query, 4, 24,
         [] {
             void* h = Opened(&HUBWIRE_VTOpenVehiTrackInFence);
             // Two fields of 256 bytes lie side by side from payload byte 48. Each must end in a
             // zero at its byte 255, so the first text cannot run into the second.
             EXPECT_EQ(HUBWIRE_VTStartVehiTrackInFence(h, kIds, 2, kBegin.data(), kEnd.data(), 1, 2, kText255.c_str(),
                                                       kOther255.c_str(), 3), 0);
             return h;
         },
         &HUBWIRE_VTCloseVehiTrackInFence, 48, At(512, {{0, Kept(kText255, 255)}, {256, Kept(kOther255, 255)}})},
        {"device states: device numbers at 31", Road::Download, 2, 13,
         [] {
             void* h = Opened(&HUBWIRE_DEVOpenDevStatusDown);
             // The device list is set in a call of its own before the start, which takes just the
             // handle.
             EXPECT_EQ(HUBWIRE_DEVSetStatusDevice(h, kSlots.c_str(), 2), 0);
             EXPECT_EQ(HUBWIRE_DEVStartDevStatusDown(h), 0);
             return h;
         },
         &HUBWIRE_DEVCloseDevStatusDown, 8, kSlotsKept},
        {"device addresses: device numbers at 31", Road::Download, 2, 58,
         [] {
             void* h = Opened(&HUBWIRE_DEVOpenGetDevIP);
             EXPECT_EQ(HUBWIRE_DEVStartGetDevIP(h, kSlots.c_str(), 2), 0);
             return h;
         },
         &HUBWIRE_DEVCloseGetDevIP, 8, kSlotsKept},
        {"offline-file information: text at 64", Road::Download, 6, 72,
         [] {
             static const std::string text = Over(64, 6);
             void* h = Opened(&HUBWIRE_OFLOpenGetFileInfo);
             // The window is wider than the text: 64 characters are kept and the 16 bytes behind
             // them must be zero, so the 65th character may not show up there.
             EXPECT_EQ(HUBWIRE_OFLSetQueryInfo(h, text.c_str(), kBegin.data(), kEnd.data()), 0);
             EXPECT_EQ(HUBWIRE_OFLStartGetOflFileInfo(h), 0);
             return h;
         },
         &HUBWIRE_OFLCloseGetFileInfo, 52, At(80, {{0, Kept(Over(64, 6), 64)}})},
        {"a device's offline tasks: text at 39", Road::Download, 6, 74,
         [] {
             static const std::string text = Over(39, 7);
             void* h = Opened(&HUBWIRE_OFLOpenGetDevOflTask);
             // The 40-byte field keeps 39 characters and a zero, the number follows at offset 40,
             // and the rest up to 60 must be zero.
             EXPECT_EQ(HUBWIRE_OFLSetGetDevTaskInfo(h, text.c_str(), 5), 0);
             EXPECT_EQ(HUBWIRE_OFLStartGetDevTask(h), 0);
             return h;
         },
         &HUBWIRE_OFLCloseGetDevTask, 0, At(60, {{0, Kept(Over(39, 7), 39)}, {40, U32b(5)}})},
        {"online users: text at 32", Road::Download, 6, 96,
         [] {
             // The text is static because the inner lambda captures nothing and could not name an
             // ordinary local. All 32 bytes of this field are used, so the text has no terminator
             // and the number 5 follows directly at offset 32.
             static const std::string text = Over(32, 8);
             void* h = Opened([](void** p) { return HUBWIRE_CUOpenOnlineStatusQuery(p, text.c_str(), 5); });
             EXPECT_EQ(HUBWIRE_CUStartOnlineStatusQuery(h), 0);
             return h;
         },
         &HUBWIRE_CUCloseOnlineStatusQuery, 0, At(64, {{0, Kept(Over(32, 8), 32)}, {32, U32b(5)}})},
        {"a fence on two devices: device numbers at 31", Road::Download, 6, 62,
         [] {
             static const Bytes fence = Filled(604, 13);
             void* h = nullptr;
             // The command exports hand out their handle through the last argument, so Opened is
             // not used. The slots are expected at 608, which is behind the 604 bytes of the fence
             // record and four more.
             EXPECT_EQ(HUBWIRE_MCSetDevFence(fence.data(), kSlots.c_str(), 2, nullptr, nullptr, &h), 0);
             return h;
         },
         &HUBWIRE_CMDReleaseHandle, 608, kSlotsKept},
        {"copy an offline task: text at 40, device numbers at 31", Road::Download, 6, 78,
         [] {
             static const std::string text = Over(40, 9);
             void* h = nullptr;
             // The text keeps 40 characters without a terminator and runs right up to the 6 at
             // offset 40. The device count 2 follows at 44, bytes 48 to 79 are zero, and the slots
             // take 80 to 143.
             EXPECT_EQ(HUBWIRE_MCCopyDevOflTask(kSlots.c_str(), 6, 2, text.c_str(), nullptr, nullptr, &h), 0);
             return h;
         },
         &HUBWIRE_CMDReleaseHandle, 0,
         At(144, {{0, Kept(Over(40, 9), 40)}, {40, U32b(6)}, {44, U32b(2)}, {80, kSlotsKept}})},
        {"an offline task on two devices: device numbers at 31", Road::Download, 6, 86,
         [] {
             void* h = nullptr;
             EXPECT_EQ(HUBWIRE_MCSetMulDevOflTask(kSlots.c_str(), 2, 3, 4, nullptr, nullptr, &h), 0);
             return h;
         },
         &HUBWIRE_CMDReleaseHandle, 44, kSlotsKept},
        {"configuration write: device number at 31, text at 259", Road::Send, 3, 7,
         [] { return Opened([](void** p) { return HUBWIRE_ULOpenSetDevCfg(p, kDev.c_str(), 5, kText259.c_str()); }); },
         &HUBWIRE_ULCloseSetDevCfg, 0, At(300, {{0, U32b(4)}, {4, Kept(kDev, 31)}, {36, U32b(5)}, {40, Kept(kText259, 259)}})},
        {"upgrade a device: device number at 31, text at 259", Road::Send, 3, 7,
         [] {
             // The rows on message 3/7 share one layout and are told apart by the first number: 4
             // for the configuration write, 2 here and 5 for the device upload. The text at offset
             // 40 has 259 characters and a zero, up to byte 299.
             return Opened([](void** p) { return HUBWIRE_DUOpenDevUpgrade(p, kDev.c_str(), nullptr, 5, kText259.c_str()); });
         },
         &HUBWIRE_DUCloseDevUpgrade, 0, At(300, {{0, U32b(2)}, {4, Kept(kDev, 31)}, {36, U32b(5)}, {40, Kept(kText259, 259)}})},
        {"let a device upload: device number and text 1 at 31, text 2 at 259", Road::Send, 3, 7,
         [] {
             static const std::string text1 = Over(31, 11);
             return Opened([](void** p) {
                 // The payload order is not the argument order: the 5 and text 2 go to offsets 36
                 // and 40 as in the other rows of this message, while the 6 and text 1 land behind
                 // them at 368 and 372.
                 return HUBWIRE_DUOpenDevUploadFile(p, kDev.c_str(), 6, text1.c_str(), 5, kText259.c_str());
             });
         },
         &HUBWIRE_DUCloseDevUploadFile, 0,
         At(404, {{0, U32b(5)}, {4, Kept(kDev, 31)}, {36, U32b(5)}, {40, Kept(kText259, 259)}, {368, U32b(6)},
                  {372, Kept(Over(31, 11), 31)}})},
        {"configuration read: device number at 31 (in the lookup)", Road::Receive, 3, 1,
         [] { return Opened([](void** p) { return HUBWIRE_DLOpenGetDevCfg(p, kDev.c_str()); }); },
         &HUBWIRE_DLCloseGetDevCfg, 4, At(36, {{0, U32b(4)}, {4, Kept(kDev, 31)}})},
    };
}

class DataLimits : public DataSim {
protected:
    // The request payload of the row's exchange, once it went out.
    Bytes RequestOf(const Row& row) {
        // The lookup of a receive link goes to the login server, over UDP, so its request is in
        // the simulator's log; just the send link's request reaches the data server.
        const bool login = row.road != Road::Send;
        const auto match = Is(row.road == Road::Receive ? Transport::Udp : Transport::Tcp, row.mainType, row.subType);
        fleetsim::MessageLog& log = login ? sim.Log() : data.Log();
        EXPECT_TRUE(log.WaitFor(match, 1, 5000));
        auto got = log.Select(match);
        // An empty result fails the caller's size check, which stops the test before it builds
        // iterators past the end.
        if (got.empty()) return {};
        return Bytes(got[0].payload(), got[0].payload() + got[0].payloadSize());
    }
};

// Runs the whole table on one login. Each row gets an answer scripted for its road before it
// starts, so that its exchange can finish, and the handle is closed before the next row replaces
// the script.
TEST_F(DataLimits, EveryTextAndDeviceNumberKeepsItsLastCharacterAndDropsTheNext) {
    Login();
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        fleetsim::QueryServer qs;
        if (row.road == Road::Query) {
            qs.Install(sim, row.mainType, row.subType);
            fleetsim::QueryScript s;
            s.frames = {Frame(14)};
            qs.SetScript(s);
        } else if (row.road == Road::Download) {
            // The reply carries no payload because the request alone is compared. Reply sends it
            // under the next subtype, so 2/13 is answered as 2/14.
            Reply(row.mainType, row.subType, {});
        } else if (row.road == Road::Send) {
            fleetsim::SendLink link;
            link.answer = {Frame(19, U32b(0))};
            data.SetSendLinks({link});
        } else {
            data.SetRecvLinks({{0, {Frame(14)}}});
        }
        // RequestOf takes the first match in the log, and several rows send the same 3/7 message.
        // Without clearing, a later row would be compared with the request of an earlier one.
        sim.Log().Clear();
        data.Log().Clear();
        void* h = row.start();
        ASSERT_NE(h, nullptr);
        // Query and download rows were started inside their lambda; the link rows have just been
        // opened. One start export serves all three kinds of send handle, and these two starts
        // return 1 on success where the others return 0.
        if (row.road == Road::Send) {
            EXPECT_EQ(HUBWIRE_ULStartSetDevCfg(h), 1);  // the sending workers' start
        } else if (row.road == Road::Receive) {
            EXPECT_EQ(HUBWIRE_DLStartGetDevCfg(h), 1);
        }
        Bytes request = RequestOf(row);
        ASSERT_GE(request.size(), row.from + row.expected.size());
        EXPECT_TRUE(Bytes(request.begin() + long(row.from), request.begin() + long(row.from + row.expected.size())) ==
                    row.expected);
        EXPECT_EQ(row.close(h), 0);
    }
}

// The subscriptions keep 31 characters of each device number.
TEST_F(DataLimits, SubscribedDeviceNumbersKeep31) {
    Login();
    CIVRVehiRun* run = nullptr;
    ASSERT_EQ(HUBWIRE_VROpenVehiRun(&run), 0);
    ASSERT_EQ(HUBWIRE_VRAddDevice(run, 1, kSlot1.c_str()), 0);
    ASSERT_EQ(HUBWIRE_VRStartVRChan(run), 0);
    CIVAVehiAlarm* alarm = nullptr;
    ASSERT_EQ(HUBWIRE_VAOpenVehiAlarm(&alarm), 0);
    ASSERT_EQ(HUBWIRE_VASetAlarmDevice(alarm, kSlots.c_str(), 2), 0);
    ASSERT_EQ(HUBWIRE_VAStartVAChan(alarm), 0);
    const std::vector<std::string> running{kSlot1.substr(0, 31)};
    // The test sets two devices, and the third entry is one that the alarm subscription adds by
    // itself. The comparison covers order as well as content.
    const std::vector<std::string> alarms{kSlot1.substr(0, 31), kSlot2.substr(0, 31), "@@NOTIFY_EVENT@@"};
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The subscriptions reach the simulator some time after the start calls return, so this polls
    // until both lists match or ten seconds pass. It asserts nothing; the checks behind it print
    // whatever differs.
    while ((sim.SubscribedDevices(2) != running || sim.SubscribedDevices(3) != alarms) &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(sim.SubscribedDevices(2), running);
    EXPECT_EQ(sim.SubscribedDevices(3), alarms);
    EXPECT_EQ(HUBWIRE_VRCloseVehiRun(run), 0);
    EXPECT_EQ(HUBWIRE_VACloseVehiAlarm(alarm), 0);
}

// Record lists report their records up to the last whole one: a reply one
// byte short of two records gives one; the application record needs its
// 324 bytes.
TEST_F(DataLimits, RecordListsAtTheirLastWholeRecord) {
    Login();
    struct List {
        const char* name;
        uint8_t mainType;
        uint16_t subType;
        // The length of a reply follows from these two: two fence records take 4 + 2 * 604 = 1212
        // bytes, two sub-users 20 + 2 * 68 = 156.
        size_t first, size;  // records from this offset, of this size (u32 count at 0)
        std::function<void*(Recorder<int>*)> start;
        int (*close)(void*);
    };
    const auto plain = [](int m, void*, void* user) { static_cast<Recorder<int>*>(user)->Add(m); };
    using Plain = void (*)(int, void*, void*);
    // A captureless lambda converts to the plain function pointer the exports take. It is static
    // so that the row lambdas, which capture nothing either, can use it.
    static Plain onPlain = plain;
    const std::vector<List> lists = {
        {"sub-users", 6, 52, 20, 68,
         [](Recorder<int>* r) {
             void* h = Opened([](void** p) { return HUBWIRE_USROpenDownUsrList(p, 1, 0); });
             HUBWIRE_USRSetDownUsrListCB(h, r, onPlain);
             EXPECT_EQ(HUBWIRE_USRStartDownUsrList(h), 0);
             return h;
         },
         &HUBWIRE_USRCloseDownUsrList},
        {"oil-resistance settings", 6, 56, 4, 1064,
         [](Recorder<int>* r) {
             void* h = Opened(&HUBWIRE_USROpenDevOliResistance);
             HUBWIRE_USRSetDevOliResistanceCB(h, r, onPlain);
             EXPECT_EQ(HUBWIRE_USRStartDevOliResistance(h), 0);
             return h;
         },
         &HUBWIRE_USRCloseDevOliResistance},
        {"snapshot plans", 6, 60, 4, 156,
         [](Recorder<int>* r) {
             void* h = Opened(&HUBWIRE_USROpenDevSnapshotPlan);
             HUBWIRE_USRSetDevSnapshotPlanCB(h, r, onPlain);
             EXPECT_EQ(HUBWIRE_USRStartDevSnapshotPlan(h), 0);
             return h;
         },
         &HUBWIRE_USRCloseDevSnapshotPlan},
        {"fences", 6, 64, 4, 604,
         [](Recorder<int>* r) {
             void* h = Opened(&HUBWIRE_USROpenDevFence);
             HUBWIRE_USRSetDevFence(h, r, onPlain);
             EXPECT_EQ(HUBWIRE_USRStartDevFence(h), 0);
             return h;
         },
         &HUBWIRE_USRCloseDevFence},
        {"vehicle drive states", 6, 88, 4, 1088,
         [](Recorder<int>* r) {
             void* h = Opened(&HUBWIRE_USROpenVehiDirveStatus);
             HUBWIRE_USRSetVehiDirveStatus(h, r, onPlain);
             EXPECT_EQ(HUBWIRE_USRStartVehiDirveStatus(h), 0);
             return h;
         },
         &HUBWIRE_USRCloseVehiDirveStatus},
        {"device addresses", 2, 58, 8, 68,
         [](Recorder<int>* r) {
             void* h = Opened(&HUBWIRE_DEVOpenGetDevIP);
             HUBWIRE_DEVSetGetDevIPCB(h, r, onPlain);
             EXPECT_EQ(HUBWIRE_DEVStartGetDevIP(h, kSlots.c_str(), 2), 0);
             return h;
         },
         &HUBWIRE_DEVCloseGetDevIP},
        {"alarm shields", 6, 3, 4, 4,
         [](Recorder<int>* r) {
             void* h = Opened(&HUBWIRE_DEVOpenArmShieldDown);
             HUBWIRE_DEVRegArmShieldDownCB(h, r, onPlain);
             EXPECT_EQ(HUBWIRE_DEVStartArmShieldDown(h), 0);
             return h;
         },
         &HUBWIRE_DEVCloseArmShieldDown},
    };
    for (const List& list : lists) {
        for (size_t cut : {0, 1}) {
            SCOPED_TRACE(std::string(list.name) + (cut ? ", one byte short" : ", whole"));
            Bytes reply(list.first + 2 * list.size - cut, 0);
            // The count says 2 in both rounds, also when the second record is a byte short, so the
            // client has to go by the reply's length and not by the count alone.
            fleetsim::PutU32(reply.data(), 2);
            Reply(list.mainType, list.subType, reply);
            Recorder<int> got;
            void* h = list.start(&got);
            ASSERT_TRUE(got.WaitCount(cut ? 2 : 3, 10000));
            // WaitCount returns as soon as enough messages are there; the pause gives a surplus
            // one time to arrive and fail the comparison.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // Message 1 comes once per record and 3 ends the list, so a cut reply still ends
            // normally after its one whole record.
            EXPECT_EQ(got.Items(), cut ? (std::vector<int>{1, 3}) : (std::vector<int>{1, 1, 3}));
            EXPECT_EQ(list.close(h), 0);
        }
    }
    for (size_t length : {323, 324, 325}) {
        SCOPED_TRACE("application record, reply of " + std::to_string(length));
        Reply(6, 17, Filled(length, 1));
        Recorder<int> got;
        void* h = Opened(&HUBWIRE_DOWNOpenAppInfo);
        HUBWIRE_DOWNRegAppInfoCB(h, &got, onPlain);
        EXPECT_EQ(HUBWIRE_DOWNStartAppInfo(h), 0);
        ASSERT_TRUE(got.WaitCount(length >= 324 ? 2 : 1, 10000));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // At 323 bytes no record is reported but the end message still comes; at 325 the extra
        // byte changes nothing.
        EXPECT_EQ(got.Items(), length >= 324 ? (std::vector<int>{1, 3}) : (std::vector<int>{3}));
        EXPECT_EQ(HUBWIRE_DOWNCloseAppInfo(h), 0);
    }
}

// The upload's results: the server id of the lookup, the stored name up to
// 255 characters of its 256-byte field, the file id; the FTP destination's
// texts at 31 (server, user, password) and 259 (path), and its port.
TEST_F(DataLimits, UploadResultsAtTheEndsOfTheirFields) {
    Login();
    const std::string path = WriteFile("r.bin", Filled(100, 1));
    const std::string stored = Chars(256, 12);
    Bytes result(268, 0);
    // The name fills its field from 8 to 263 without a terminator, and the file id starts right
    // behind it at 264. Reading on to the next zero would pull the id's bytes into the name.
    std::memcpy(&result[8], stored.data(), 256);
    fleetsim::PutU32(&result[264], 0x01020304);
    const std::string server = Chars(32, 13), user = Chars(32, 14), password = Chars(32, 15), dest = Chars(260, 16);
    // Each text is as long as its field and touches the next value, so only the field size can end
    // it: server 0 to 31, port at 32, user from 36, password from 68, path from 100 to 359.
    Bytes ftp = At(360, {{0, Text(server)}, {32, U32b(2121)}, {36, Text(user)}, {68, Text(password)}, {100, Text(dest)}});
    fleetsim::SendLink link;
    link.answer = {Frame(30, ftp), Frame(18, result)};
    data.SetSendLinks({link});
    void* h = Opened(&HUBWIRE_ULOpenFile2FtpSvrMD5);
    ASSERT_EQ(HUBWIRE_ULSetFileInfoMD5Ex(h, path.c_str(), nullptr), 0);
    Recorder<Msg> msgs;
    // Registered before the start so that no message of the worker is missed.
    HUBWIRE_ULSetUploadMsgCB(h, &msgs, &OnWorkerMsg);
    ASSERT_EQ(HUBWIRE_ULStartUpload(h), 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        auto items = msgs.Items();
        // Message 3 can come repeatedly while the upload runs; any other message at the end of the
        // list is taken as the final one, which must be 2 with parameter 0.
        if (!items.empty() && items.back().message != 3) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(msgs.Items().empty());
    ASSERT_EQ(msgs.Items().back(), (Msg{2, 0}));
    int serverId = -1, id = -1, port = -1;
    char name[300];
    // The buffer is larger than the field and filled with X, so a name without its terminator at
    // byte 255 would compare as too long.
    std::memset(name, 'X', sizeof(name));
    EXPECT_EQ(HUBWIRE_ULGetDestFileName(h, &serverId, name), 0);
    // This is the id under which DataSim attached the data server to the simulator.
    EXPECT_EQ(serverId, 7);
    EXPECT_EQ(std::string(name), stored.substr(0, 255));
    EXPECT_EQ(HUBWIRE_ULGetDestFileID(h, &id), 0);
    EXPECT_EQ(id, 0x01020304);
    char s[40], u[40], pw[40], d[300];
    EXPECT_EQ(HUBWIRE_ULGetDestFileFtpInfo(h, s, &port, u, pw, d), 0);
    EXPECT_EQ(std::string(s), server.substr(0, 31));
    EXPECT_EQ(port, 2121);
    EXPECT_EQ(std::string(u), user.substr(0, 31));
    EXPECT_EQ(std::string(pw), password.substr(0, 31));
    EXPECT_EQ(std::string(d), dest.substr(0, 259));
    EXPECT_EQ(HUBWIRE_ULCloseUpload(h), 0);

    // A file name of 128 characters goes out with 127.
    const std::string longName = Over(127, 17);
    const std::string longPath = WriteFile(longName, Filled(10, 2));
    link.answer = {Frame(18, result)};
    data.SetSendLinks({link});
    // The first upload sent a 3/7 message too; it has to go for the count of exactly one below to
    // hold.
    data.Log().Clear();
    h = Opened([&](void** p) { return HUBWIRE_ULOpenFile2SvrMD5(p, longPath.c_str(), 3); });
    ASSERT_EQ(HUBWIRE_ULStartUpload(h), 0);
    ASSERT_TRUE(data.Log().WaitFor(Is(Transport::Tcp, 3, 7), 1, 5000));
    auto req = data.Log().Select(Is(Transport::Tcp, 3, 7));
    ASSERT_EQ(req.size(), 1u);
    // The name field takes payload bytes 40 to 167. It holds the file name without the directory
    // that was part of the path, cut to 127 characters and a zero.
    EXPECT_TRUE(Bytes(req[0].payload() + 40, req[0].payload() + 168) == At(128, {{0, Kept(longName, 127)}}));
    EXPECT_EQ(HUBWIRE_ULCloseUpload(h), 0);
}

// The upgrade-file rules at their edges: 91 and 92 marked bytes, a name of
// 31 and 32 characters (the file's own and the one inside the file), the
// 55-character name against 54 and 56, the parameter mark in 8 and 9 bytes.
TEST_F(DataLimits, UpgradeFileRulesAtTheirEdges) {
    auto marked = [](uint32_t mark, size_t size) {
        Bytes b(size, 0x41);
        fleetsim::PutU32(b.data(), mark);
        return b;
    };
    Bytes inside = marked(0xAABBCCDDu, 100);
    const std::string name32 = Chars(32, 18);
    // The 32 characters start behind the four-byte mark and are followed by more 0x41 bytes, not a
    // zero, so the name ends only through the 31-character limit.
    std::memcpy(&inside[4], name32.data(), 32);
    // The fixed parts have 8, 10 and 3 characters, so a middle of 34 makes the 55-character name,
    // and 33 and 35 miss it by one on either side.
    const auto upName = [](size_t middle) { return "kqd5819_" + std::string(middle, 'x') + "ABCDEFGHIJ" + ".UP"; };
    const std::string name31 = Chars(31, 19), fileName32 = Chars(32, 19);
    struct Case {
        const char* label;
        std::string file;
        Bytes bytes;
        uint32_t kind;
        std::string name;
    };
    // Kind 3 is what a file gets when no rule for kind 1 applies, normally with the first 31
    // characters of its own name. The parameter mark keeps kind 3 but changes the name to the
    // first eight bytes in hex, AB 01 02 03 59 33 00 00, and this needs a ninth byte in the file.
    const std::vector<Case> cases = {
        {"91 marked bytes", "m91.bin", marked(0xC9B3BED6u, 91), 3, "m91.bin"},
        {"92 marked bytes", "m92.bin", marked(0xC9B3BED6u, 92), 1, "m92.bin"},
        {"a file name of 31 characters", name31, Bytes(20, 'z'), 3, name31},
        {"a file name of 32 characters", fileName32, Bytes(20, 'z'), 3, fileName32.substr(0, 31)},
        {"a name of 32 characters inside the file", "in.bin", inside, 1, name32.substr(0, 31)},
        {"a 54-character name", upName(33), Bytes(10, 1), 3, upName(33).substr(0, 31)},
        {"the 55-character name", upName(34), Bytes(10, 1), 1, "ABCDEFGHIJ_10"},
        {"a 56-character name", upName(35), Bytes(10, 1), 3, upName(35).substr(0, 31)},
        {"the parameter mark in 8 bytes", "p8.cfg", Bytes{0xAB, 1, 2, 3, 'Y', '3', 0, 0}, 3, "p8.cfg"},
        {"the parameter mark in 9 bytes", "p9.cfg", Bytes{0xAB, 1, 2, 3, 'Y', '3', 0, 0, 9}, 3, "ab01020359330000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        _tagDevUpgradeFileInfo info;
        // Fields that the call leaves alone keep 0x5A and fail the checks below. That includes the
        // last byte of the name, which must be zero even when the name is far shorter than its
        // field.
        std::memset(&info, 0x5A, sizeof(info));
        EXPECT_EQ(HUBWIRE_GetDevUpgradeFileInfo(WriteFile(c.file, c.bytes).c_str(), &info), 0);
        EXPECT_EQ(info.fileKind, c.kind);
        EXPECT_EQ(info.fileSize, c.bytes.size());
        // The length is bounded by the field, so a name without a terminator gives a failed
        // comparison and not a read past the struct.
        EXPECT_EQ(std::string(info.name, strnlen(info.name, sizeof(info.name))), c.name);
        EXPECT_EQ(info.name[31], 0);
    }
}

}  // namespace
