// Every upload kind and the two device commands about files, against the
// simulator's data server: a row per export with the exact 404-byte send
// request, the file bytes the server reassembles and the messages the
// callback gets; then the refusals.
#include <algorithm>

#include "DataFixture.h"
#include "hubwire/netcommon/Md5Digest.h"

using namespace hwtest;
using fleetsim::Bytes;
using fleetsim::Frame;

namespace {

// Gives the digest as text, the form in which the requests carry it.
std::string Md5Of(const Bytes& b) {
    netcommon::CMd5Digest md5;
    md5.Update(b.data(), b.size());
    return md5.ToString();
}

// Copies the object byte for byte, padding included, which suits only plain structs that go into a
// request as they lie in memory.
template <typename T>
Bytes Raw(const T& v) {
    return Bytes(reinterpret_cast<const uint8_t*>(&v), reinterpret_cast<const uint8_t*>(&v) + sizeof(v));
}
// Widens each char on its own, which is right for ASCII paths only.
std::wstring Wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

class UploadsTable : public DataSim {
protected:
    // Waits for the first message other than progress (3); returns them all.
    std::vector<Msg> WaitEnd(Recorder<Msg>& msgs) {
        // Gives up after 1000 rounds of 5 ms, about 5 s, and then returns whatever came. The
        // caller's check of the last message fails in that case, so a timeout needs no result of
        // its own.
        for (int i = 0; i < 1000; ++i) {
            for (auto& m : msgs.Items())
                if (m.message != 3) return msgs.Items();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return msgs.Items();
    }
};

TEST_F(UploadsTable, EveryKindSendsItsRequestAndItsFile) {
    Login();
    const Bytes file = Filled(6000, 21);
    const std::string path = WriteFile("upgrade.bin", file);
    const std::string md5 = Md5Of(file);
    _tagDevUpgradeFileInfo info{};
    std::strcpy(info.name, "FW-3");
    info.fileKind = 1;
    info.fileSize = uint32_t(file.size());
    _tagULFileInfoEx ex{};
    // Different fill patterns on both sides of the size and MD5 fields would show a field written
    // at the wrong place or a part of the description that was not passed on.
    std::memset(ex.head, 0x3C, sizeof(ex.head));
    std::memset(ex.rest, 0x4D, sizeof(ex.rest));
    // What the request must hold: the caller's description with the size and the MD5 filled in. ex
    // itself keeps both at zero, so they can only come from the library reading the file.
    _tagULFileInfoEx exFilled = ex;
    exFilled.fileSize = uint32_t(file.size());
    std::memcpy(exFilled.md5, md5.data(), 32);

    // open is a function and not a ready handle, so that each upload is created inside the loop,
    // after the simulator has been prepared for it.
    struct Row {
        const char* name;
        std::function<void*()> open;
        Bytes request;
    };
    // Runs an Open export; the handle it gave out.
    auto open = [](const std::function<int(void**)>& f) {
        void* h = nullptr;
        EXPECT_EQ(f(&h), 0);
        return h;
    };
    // Each pair is an offset in the 404-byte request and the bytes expected there. The kind is at
    // 0 and its own data starts at 40. For kind 6 that is the name at 40, the size at 168, the MD5
    // text at 172 and the caller's number 31 at 236. A wide path must give the same request as a
    // narrow one.
    const std::vector<Row> rows = {
        {"kind 1: upgrade file",
         [&] { return open([&](void** h) { return HUBWIRE_ULOpenDevUpgradeFile(h, &info, path.c_str()); }); },
         At(404, {{0, U32b(1)}, {40, Raw(info)}})},
        {"kind 1: upgrade file, wide path",
         [&] { return open([&](void** h) { return HUBWIRE_ULOpenDevUpgradeFileW(h, &info, Wide(path).c_str()); }); },
         At(404, {{0, U32b(1)}, {40, Raw(info)}})},
        {"kind 3: parameter file",
         [&] { return open([&](void** h) { return HUBWIRE_ULOpenDevParamFile(h, path.c_str()); }); },
         At(404, {{0, U32b(3)}, {40, U32b(6000)}})},
        {"kind 3: parameter file, wide path",
         [&] { return open([&](void** h) { return HUBWIRE_ULOpenDevParamFileW(h, Wide(path).c_str()); }); },
         At(404, {{0, U32b(3)}, {40, U32b(6000)}})},
        {"kind 6: file with its MD5, wide path",
         [&] { return open([&](void** h) { return HUBWIRE_ULOpenFile2SvrMD5W(h, Wide(path).c_str(), 31); }); },
         At(404, {{0, U32b(6)}, {40, Text("upgrade.bin")}, {168, U32b(6000)}, {172, Text(md5)}, {236, U32b(31)}})},
        {"kind 7: file with a description",
         [&] {
             // Kind 7 is opened without a file; the path and the description come in a second
             // call, which has to precede Start.
             void* h = open(&HUBWIRE_ULOpenFile2SvrMD5Ex);
             EXPECT_EQ(HUBWIRE_ULSetFileInfoMD5Ex(h, path.c_str(), &ex), 0);
             return h;
         },
         At(404, {{0, U32b(7)}, {40, Raw(exFilled)}})},
        {"kind 7: file with a description, wide path",
         [&] {
             void* h = open(&HUBWIRE_ULOpenFile2SvrMD5Ex);
             EXPECT_EQ(HUBWIRE_ULSetFileInfoMD5ExW(h, Wide(path).c_str(), &ex), 0);
             return h;
         },
         At(404, {{0, U32b(7)}, {40, Raw(exFilled)}})},
    };
    // The closing answer: the stored name in 256 bytes at 8 and the file id at 264, 268 bytes in
    // all. The 77 is what ULGetDestFileID must return later.
    Bytes result(268, 0);
    fleetsim::PutText(&result[8], 256, "stored.bin");
    fleetsim::PutU32(&result[264], 77);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fleetsim::SendLink link;
        link.answer = {Frame(18, result)};
        // The answer is scripted and the log cleared before the upload starts, so that the single
        // request found below belongs to this row.
        data.SetSendLinks({link});
        data.Log().Clear();
        void* h = row.open();
        ASSERT_NE(h, nullptr);
        Recorder<Msg> msgs;
        // Set before Start, otherwise the first progress message could be missed.
        EXPECT_EQ(HUBWIRE_ULSetUploadMsgCB(h, &msgs, &OnWorkerMsg), 0);
        ASSERT_EQ(HUBWIRE_ULStartUpload(h), 0);
        auto items = WaitEnd(msgs);
        ASSERT_FALSE(items.empty());
        // An upload begins with progress message 3 at value 0 and ends with message 2 on success.
        // The number of progress messages between them is left open.
        EXPECT_EQ(items.front(), (Msg{3, 0}));
        EXPECT_EQ(items.back(), (Msg{2, 0}));
        auto req = data.Log().Select(fleetsim::Is(fleetsim::Transport::Tcp, 3, 7));
        ASSERT_EQ(req.size(), 1u);
        EXPECT_TRUE(Bytes(req[0].payload(), req[0].payload() + req[0].payloadSize()) == row.request);
        EXPECT_TRUE(data.Assembled() == file);
        int id = 0;
        EXPECT_EQ(HUBWIRE_ULGetDestFileID(h, &id), 0);
        EXPECT_EQ(id, 77);
        // Stopping an upload that has already ended still gives 0, unlike a second stop of the
        // device commands below.
        EXPECT_EQ(HUBWIRE_ULStopUpload(h), 0);
        EXPECT_EQ(HUBWIRE_ULCloseUpload(h), 0);
    }
}

// Kind 8: the request of kind 7 with its own kind; the FTP destination of
// answer frame 30 comes back through the getter.
TEST_F(UploadsTable, FtpUploadSendsKind8AndGivesTheDestination) {
    Login();
    const Bytes file = Filled(300, 4);
    const std::string path = WriteFile("ftp.bin", file);
    // The fields follow one another: server 32 bytes, port 4, user 32, password 32, path 260,
    // which makes 360.
    Bytes ftp(360, 0);
    fleetsim::PutText(&ftp[0], 32, "10.1.2.3");
    fleetsim::PutU32(&ftp[32], 2121);
    fleetsim::PutText(&ftp[36], 32, "ftpuser");
    fleetsim::PutText(&ftp[68], 32, "Ftp-pass-9");
    fleetsim::PutText(&ftp[100], 260, "/in/ftp.bin");
    fleetsim::SendLink link;
    // The destination frame has to come before frame 18, which ends the upload.
    link.answer = {Frame(30, ftp), Frame(18, Bytes(268, 0))};
    data.SetSendLinks({link});
    _tagULFileInfoEx ex{};
    // A single marked byte is enough to show that the description starts at offset 40 of the
    // request.
    ex.head[0] = 0x42;
    void* h = nullptr;
    ASSERT_EQ(HUBWIRE_ULOpenFile2FtpSvrMD5(&h), 0);
    EXPECT_EQ(HUBWIRE_ULSetFileInfoMD5Ex(h, path.c_str(), &ex), 0);
    Recorder<Msg> msgs;
    HUBWIRE_ULSetUploadMsgCB(h, &msgs, &OnWorkerMsg);
    ASSERT_EQ(HUBWIRE_ULStartUpload(h), 0);
    auto items = WaitEnd(msgs);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.back(), (Msg{2, 0}));
    auto req = data.Log().Select(fleetsim::Is(fleetsim::Transport::Tcp, 3, 7));
    ASSERT_EQ(req.size(), 1u);
    const uint8_t* p = req[0].payload();
    EXPECT_EQ(U32(p), 8u);
    EXPECT_EQ(p[40], 0x42);
    // Inside the description the size is at 64 and the MD5 text at 68, so they are at 104 and 108
    // of the request. Both are filled in from the file, as for kind 7.
    EXPECT_EQ(U32(p + 40 + 64), 300u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 40 + 68)), Md5Of(file));
    // The getter takes no buffer sizes. These arrays are as wide as the fields of the frame, so
    // any text from it fits.
    char server[32], user[32], password[32], dest[260];
    int port = 0;
    EXPECT_EQ(HUBWIRE_ULGetDestFileFtpInfo(h, server, &port, user, password, dest), 0);
    EXPECT_STREQ(server, "10.1.2.3");
    EXPECT_EQ(port, 2121);
    EXPECT_STREQ(user, "ftpuser");
    EXPECT_STREQ(password, "Ftp-pass-9");
    EXPECT_STREQ(dest, "/in/ftp.bin");
    EXPECT_EQ(HUBWIRE_ULCloseUpload(h), 0);
}

// The device commands about files (kinds 2 and 5): the request, no data, the
// end frame at once and the server's answer frame 19.
TEST_F(UploadsTable, DeviceCommandsSendTheirRequestAndTakeTheAnswer) {
    Login();
    _tagDevUpgradeFileInfo info{};
    std::strcpy(info.name, "FW-9");
    info.fileKind = 1;
    info.fileSize = 1234;
    // The two commands have separate exports with matching signatures, so plain function pointers
    // let one loop drive both. The open lambdas cannot capture anything for that reason and get
    // the file info as an argument.
    struct Row {
        const char* name;
        void* (*open)(const _tagDevUpgradeFileInfo*);
        int (*setMsg)(void*, void*, HUBWIRE_WORKERMSG_CB);
        int (*start)(void*);
        int (*stop)(void*);
        int (*close)(void*);
        Bytes request;
    };
    // For kind 5 the order of the arguments is not that of the request: the 4 after the device id
    // goes to 368 and its text to 372, while the 5 goes to 36. The values differ so that a mix-up
    // would show. For kind 2 the file info follows the 260-byte address field, at 40 + 260 = 300.
    const Row rows[] = {
        {"kind 2: upgrade a device",
         [](const _tagDevUpgradeFileInfo* i) {
             void* h = nullptr;
             EXPECT_EQ(HUBWIRE_DUOpenDevUpgrade(&h, "DEV-U", i, 3, "http://up/fw"), 0);
             return h;
         },
         &HUBWIRE_DUSetDevUpMsgCB, &HUBWIRE_DUStartDevUpgrade, &HUBWIRE_DUStopDevUgprade, &HUBWIRE_DUCloseDevUpgrade,
         At(404, {{0, U32b(2)}, {4, Text("DEV-U")}, {36, U32b(3)}, {40, Text("http://up/fw")}, {300, Raw(info)}})},
        {"kind 5: let a device upload a file",
         [](const _tagDevUpgradeFileInfo*) {
             void* h = nullptr;
             EXPECT_EQ(HUBWIRE_DUOpenDevUploadFile(&h, "DEV-F", 4, "cam1", 5, "/rec/a.mp4"), 0);
             return h;
         },
         &HUBWIRE_DUSetDevUploadFileMsgCB, &HUBWIRE_DUStartDevUploadFile, &HUBWIRE_DUStopDevUploadFile,
         &HUBWIRE_DUCloseDevUploadFile,
         At(404, {{0, U32b(5)}, {4, Text("DEV-F")}, {36, U32b(5)}, {40, Text("/rec/a.mp4")}, {368, U32b(4)},
                  {372, Text("cam1")}})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fleetsim::SendLink link;
        link.answer = {Frame(19, U32b(0))};
        data.SetSendLinks({link});
        data.Log().Clear();
        // The end frames are compared with the count before the start, so the ones from an earlier
        // row do not matter.
        size_t endFrames = data.CountFrames(14);
        void* h = row.open(&info);
        ASSERT_NE(h, nullptr);
        Recorder<Msg> msgs;
        EXPECT_EQ(row.setMsg(h, &msgs, &OnWorkerMsg), 0);
        // Start and Stop of these commands give 1 when they did something and 0 when there was
        // nothing to do, the reverse of the upload exports. A null handle gives 1 as well, so 1
        // alone does not prove that a worker started.
        EXPECT_EQ(row.start(h), 1);
        EXPECT_EQ(row.start(h), 0);  // a worker is held
        ASSERT_TRUE(msgs.WaitCount(1, 5000));
        // Exactly one message: no file data is sent, so there is no progress before the end.
        EXPECT_EQ(msgs.Items(), (std::vector<Msg>{{2, 0}}));
        auto req = data.Log().Select(fleetsim::Is(fleetsim::Transport::Tcp, 3, 7));
        ASSERT_EQ(req.size(), 1u);
        EXPECT_TRUE(Bytes(req[0].payload(), req[0].payload() + req[0].payloadSize()) == row.request);
        EXPECT_EQ(data.CountFrames(14), endFrames + 1);
        // The worker stays held after its end message until Stop releases it, hence 1 first and 0
        // the second time.
        EXPECT_EQ(row.stop(h), 1);
        EXPECT_EQ(row.stop(h), 0);
        EXPECT_EQ(row.close(h), 0);
    }
    // A refusing answer is message 1 with its result.
    fleetsim::SendLink refused;
    // The result in the answer frame is handed on as the value of message 1: 6 comes out as {1,
    // 6}.
    refused.answer = {Frame(19, U32b(6))};
    data.SetSendLinks({refused});
    void* h = rows[0].open(&info);
    Recorder<Msg> msgs;
    HUBWIRE_DUSetDevUpMsgCB(h, &msgs, &OnWorkerMsg);
    HUBWIRE_DUStartDevUpgrade(h);
    ASSERT_TRUE(msgs.WaitCount(1, 5000));
    EXPECT_EQ(msgs.Items()[0], (Msg{1, 6}));
    HUBWIRE_DUCloseDevUpgrade(h);
}

TEST_F(UploadsTable, RefusalsNullHandlesMissingFilesAndNoLogin) {
    // Not logged in: the lookup cannot reach a server; the upload ends with message 1.
    const std::string path = WriteFile("p.cfg", Filled(50, 2));
    void* h = nullptr;
    ASSERT_EQ(HUBWIRE_ULOpenDevParamFile(&h, path.c_str()), 0);
    Recorder<Msg> msgs;
    HUBWIRE_ULSetUploadMsgCB(h, &msgs, &OnWorkerMsg);
    ASSERT_EQ(HUBWIRE_ULStartUpload(h), 0);
    ASSERT_TRUE(msgs.WaitCount(1, 30000));
    EXPECT_EQ(msgs.Items().back().message, 1);
    // No send request may reach the data server; the failure comes before that step.
    EXPECT_EQ(data.Log().Count(fleetsim::Is(fleetsim::Transport::Tcp, 3, 7)), 0u);
    EXPECT_EQ(HUBWIRE_ULCloseUpload(h), 0);

    // Files that cannot be opened: kinds 1 and 3 do not start; kind 3 sends size 0.
    const std::string missing = dir + "/missing.bin";
    _tagDevUpgradeFileInfo info{};
    info.fileSize = 10;
    // Open accepts a path that does not exist, and the file is missed only at Start. The handle is
    // valid all the same and has to be closed.
    ASSERT_EQ(HUBWIRE_ULOpenDevUpgradeFile(&h, &info, missing.c_str()), 0);
    EXPECT_EQ(HUBWIRE_ULStartUpload(h), 1);
    EXPECT_EQ(HUBWIRE_ULCloseUpload(h), 0);
    ASSERT_EQ(HUBWIRE_ULOpenDevParamFileW(&h, Wide(missing).c_str()), 0);
    EXPECT_EQ(HUBWIRE_ULStartUpload(h), 1);
    EXPECT_EQ(HUBWIRE_ULCloseUpload(h), 0);
    // Kind 7 before its description names no file: it does not start.
    ASSERT_EQ(HUBWIRE_ULOpenFile2SvrMD5Ex(&h), 0);
    EXPECT_EQ(HUBWIRE_ULStartUpload(h), 1);
    // A null description and a missing file are both accepted here with 0, so the refusal again
    // comes from Start.
    EXPECT_EQ(HUBWIRE_ULSetFileInfoMD5Ex(h, missing.c_str(), nullptr), 0);
    EXPECT_EQ(HUBWIRE_ULStartUpload(h), 1);
    EXPECT_EQ(HUBWIRE_ULCloseUpload(h), 0);

    // Null handles and handle outputs.
    _tagULFileInfoEx ex{};
    // Where there is no place for the handle, or no handle, the exports return 1 and do not crash.
    // The other arguments are valid, so the null is the only reason for the refusal.
    EXPECT_EQ(HUBWIRE_ULOpenDevUpgradeFile(nullptr, &info, path.c_str()), 1);
    EXPECT_EQ(HUBWIRE_ULOpenDevUpgradeFileW(nullptr, &info, L"x"), 1);
    EXPECT_EQ(HUBWIRE_ULOpenDevParamFile(nullptr, path.c_str()), 1);
    EXPECT_EQ(HUBWIRE_ULOpenDevParamFileW(nullptr, L"x"), 1);
    EXPECT_EQ(HUBWIRE_ULOpenFile2SvrMD5W(nullptr, L"x", 0), 1);
    EXPECT_EQ(HUBWIRE_ULOpenFile2SvrMD5Ex(nullptr), 1);
    EXPECT_EQ(HUBWIRE_ULOpenFile2FtpSvrMD5(nullptr), 1);
    EXPECT_EQ(HUBWIRE_ULSetFileInfoMD5Ex(nullptr, path.c_str(), &ex), 1);
    EXPECT_EQ(HUBWIRE_ULSetFileInfoMD5ExW(nullptr, L"x", &ex), 1);
    char text[260];
    int v = 0;
    EXPECT_EQ(HUBWIRE_ULGetDestFileFtpInfo(nullptr, text, &v, text, text, text), 1);
    EXPECT_EQ(HUBWIRE_DUOpenDevUpgrade(nullptr, "D", &info, 0, ""), 1);
    EXPECT_EQ(HUBWIRE_DUOpenDevUploadFile(nullptr, "D", 0, "", 0, ""), 1);
    // The exports in each list share one signature, which is what allows a single loop over their
    // addresses.
    for (auto f : {&HUBWIRE_DUSetDevUpMsgCB, &HUBWIRE_DUSetDevUploadFileMsgCB})
        EXPECT_EQ(f(nullptr, nullptr, &OnWorkerMsg), 1);
    for (auto f : {&HUBWIRE_DUStartDevUpgrade, &HUBWIRE_DUStartDevUploadFile, &HUBWIRE_DUStopDevUgprade,
                   &HUBWIRE_DUStopDevUploadFile, &HUBWIRE_DUCloseDevUpgrade, &HUBWIRE_DUCloseDevUploadFile})
        EXPECT_EQ(f(nullptr), 1);
}

}  // namespace
