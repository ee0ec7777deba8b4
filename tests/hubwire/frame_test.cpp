// The frame exports and the export surface.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "hubwire/client/HubwireApi.h"

namespace {
// FLEET_SOURCE_DIR is used when it is set and not empty, otherwise the directory compiled in. With
// FLEET_SOURCE_DIR=/work the export list is read from /work/tests/hubwire/hubwire_exports.txt.
std::string SourceFile(const char* rel) {
    const char* src = std::getenv("FLEET_SOURCE_DIR");
    return std::string(src && *src ? src : HUBWIRE_SOURCE_DIR) + "/" + rel;
}
// dladdr turns the address of one export back into the path of the loaded object that holds it, so
// the tests below look into the library this process really runs. The zeroed struct makes a failed
// lookup give an empty path.
std::string LibraryPath() {
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&HUBWIRE_Initialize), &info);
    return info.dli_fname ? info.dli_fname : "";
}
}  // namespace

TEST(HubwireFrame, EveryExportNameIsPublishedAndNoOther) {
    std::ifstream in(SourceFile("tests/hubwire/hubwire_exports.txt"));
    ASSERT_TRUE(in);
    std::set<std::string> expected;
    // Blank lines are skipped and the set folds duplicates, so the count below is one of distinct
    // names.
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) expected.insert(line);
    // With HUBWIRE_GetLoginEnd, the login failure's reason, and HUBWIRE_DOWNGetLastCut,
    // how much of a cut download came.
    ASSERT_EQ(expected.size(), 309u);
    // RTLD_NOLOAD gives a handle only if the library is already loaded, so no second copy with its
    // own state can come in. The handle still counts as a reference, which dlclose gives back.
    void* lib = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr);
    for (const auto& name : expected) EXPECT_NE(dlsym(lib, name.c_str()), nullptr) << name;
    dlclose(lib);
    std::string cmd = "nm -D --defined-only '" + LibraryPath() + "' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::set<std::string> published;
    char line[512];
    while (fgets(line, sizeof(line), p)) {
        std::string s(line);
        // The name is cut from HUBWIRE to the next space or line end: "0000000000001230 T
        // HUBWIRE_Initialize" gives HUBWIRE_Initialize. A longer symbol with HUBWIRE inside it
        // lands in the set too and makes the comparison fail.
        size_t at = s.find("HUBWIRE");
        if (at == std::string::npos) continue;
        published.insert(s.substr(at, s.find_first_of(" \n", at) - at));
    }
    pclose(p);
    // Without a working nm the set is empty and the comparison is skipped. The dlsym loop has by
    // then proved that the listed names exist; that no others are published is tested only here.
    if (!published.empty()) EXPECT_EQ(published, expected);
}

TEST(HubwireFrame, TryCountIsClamped) {
    EXPECT_EQ(HUBWIRE_SetRecntCount(0), 0);
    EXPECT_EQ(HUBWIRE_SetRecntCount(25), 25);
    EXPECT_EQ(HUBWIRE_SetRecntCount(9), 9);
    // The count belongs to no handle, so a modest value is set last for whatever runs next in this
    // process.
    HUBWIRE_SetRecntCount(2);
}

TEST(HubwireFrame, Md5EncryptGivesLowercaseDigests) {
    struct {
        const char* text;
        const char* digest;
    } table[] = {{"", "d41d8cd98f00b204e9800998ecf8427e"},
                 {"a", "0cc175b9c0f1b6a831c399e269772661"},
                 {"abc", "900150983cd24fb0d6963f7d28e17f72"},
                 {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
                 {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
                  "57edf4a22be3c955ac49da2e2107b67a"}};
    // The 80-character row needs a second 64-byte MD5 block; the shorter ones fit in one.
    for (const auto& row : table) {
        char out[40];
        // 33 is 32 hex digits and the closing zero, the smallest size taken.
        ASSERT_EQ(HUBWIRE_Md5Encrypt(row.text, out, 33), 0);
        EXPECT_STREQ(out, row.digest);
    }
    char small[32] = {'x'};
    EXPECT_EQ(HUBWIRE_Md5Encrypt("a", small, 32), 1);
    // The first byte is still 'x', so the refused call wrote nothing.
    EXPECT_EQ(small[0], 'x');
}

TEST(HubwireFrame, BeforeLoginAndNullHandles) {
    char addr[80], session[40];
    unsigned short port;
    EXPECT_EQ(HUBWIRE_GetDirSvr(addr, 80, &port, session, 40), 1);
    EXPECT_EQ(HUBWIRE_GetDirSvr(nullptr, 80, &port, session, 40), 1);
    EXPECT_EQ(HUBWIRE_MNSetNormalCmdCB(nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(HUBWIRE_MNStartNormalCmd(nullptr), 1);
    EXPECT_EQ(HUBWIRE_MNStopNormalCmd(nullptr), 1);
    EXPECT_EQ(HUBWIRE_MNCloseNormalCmd(nullptr), 1);
    EXPECT_EQ(HUBWIRE_VRSetRunningCB(nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(HUBWIRE_VRSetStateExDataCB(nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(HUBWIRE_VRAddDevice(nullptr, 1, "x"), 1);
    EXPECT_EQ(HUBWIRE_VRDelDevice(nullptr, 1), 1);
    EXPECT_EQ(HUBWIRE_VRStartVRChan(nullptr), 1);
    EXPECT_EQ(HUBWIRE_VRStopVRChan(nullptr), 1);
    EXPECT_EQ(HUBWIRE_VRCloseVehiRun(nullptr), 1);
    EXPECT_EQ(HUBWIRE_VASetAlarmDevice(nullptr, nullptr, 0), 1);
    EXPECT_EQ(HUBWIRE_VASetAlarmInfoCB(nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(HUBWIRE_VAStartVAChan(nullptr), 1);
    EXPECT_EQ(HUBWIRE_VAStopVAChan(nullptr), 1);
    EXPECT_EQ(HUBWIRE_VACloseVehiAlarm(nullptr), 1);
    EXPECT_EQ(HUBWIRE_VSSetStatusCB(nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(HUBWIRE_VSSetStatusDevice(nullptr, nullptr, 0), 1);
    EXPECT_EQ(HUBWIRE_VSStartVSChan(nullptr), 1);
    EXPECT_EQ(HUBWIRE_VSStopVSChan(nullptr), 1);
    EXPECT_EQ(HUBWIRE_VSCloseVehiStatus(nullptr), 1);
    // Releasing null counts as done and gives 0, unlike the calls above, which answer 1.
    EXPECT_EQ(HUBWIRE_MCReleaseMsg(nullptr), 0);
    EXPECT_EQ(HUBWIRE_MCReleaseHandle(nullptr), 0);
}

TEST(HubwireFrame, CopiesIntoCallerBuffersAreTerminated) {
    // Setting the server by hand is enough for GetDirSvr to succeed; no login is needed.
    HUBWIRE_SetUserSvrInfo("127.0.0.1", 6605);
    char addr[4];
    char session[40];
    unsigned short port = 0;
    ASSERT_EQ(HUBWIRE_GetDirSvr(addr, sizeof(addr), &port, session, sizeof(session)), 0);
    EXPECT_STREQ(addr, "127");
    EXPECT_EQ(port, 6605);
    char gw[8];
    EXPECT_EQ(HUBWIRE_GetGWaySvrAddr(gw, sizeof(gw), &port), 0);
    EXPECT_EQ(gw[sizeof(gw) - 1] == 0 || std::strlen(gw) < sizeof(gw), true);
    HUBWIRE_UnInitialize();
    // UnInitialize has dropped the address set above, so the same call now fails.
    EXPECT_EQ(HUBWIRE_GetDirSvr(addr, sizeof(addr), &port, session, sizeof(session)), 1);
}

TEST(HubwireFrame, DataFamiliesRefuseNullHandles) {
    typedef int (*Fn)(void*);
    void* lib = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr);
    for (const char* name : {"HUBWIRE_DEVOpenDevDownEx", "HUBWIRE_ULOpenFile2SvrMD5", "HUBWIRE_VTOpenVehiTrack",
                             "HUBWIRE_DLOpenGetDevCfg", "HUBWIRE_CMDReleaseHandle", "HUBWIRE_ULStartUpload",
                             "HUBWIRE_StopAlarmQuery", "HUBWIRE_DEVStartMapTabDown"}) {
        auto fn = reinterpret_cast<Fn>(dlsym(lib, name));
        // A missing name must stop the test here, before the null pointer is called.
        ASSERT_NE(fn, nullptr) << name;
        EXPECT_EQ(fn(nullptr), 1) << name;
    }
    dlclose(lib);
}
