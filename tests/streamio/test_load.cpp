// Loading and unloading libstreamio.so: the lifetime exports are there, and
// the unload stops the pools the library started.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "sockbench/sockbench.h"

namespace {

std::string LibPath() {
    char buf[PATH_MAX] = {};
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    std::string exe(buf, n > 0 ? static_cast<size_t>(n) : 0);
    return exe.substr(0, exe.rfind('/') + 1) + "libstreamio.so";
}

// The host links the media layer itself, so Qt and FFmpeg stay loaded when
// it unloads libstreamio. The test keeps them loaded the same way: unloaded
// with libstreamio, they would take with them start-up tables that a
// library under FFmpeg (pixman, by way of the SVG decoder) keeps until the
// process ends, and the leak checker would count those as lost.
void KeepMediaLayerLoaded() {
    static void* media = [] {
        std::string path = LibPath();
        path = path.substr(0, path.rfind('/') + 1) + "libframekit.so";
        return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }();
    ASSERT_NE(media, nullptr) << dlerror();
}

TEST(StreamioLoad, ExportsWorkAndUnloadStopsThePools) {
    KeepMediaLayerLoaded();
    void* lib = dlopen(LibPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    using InitFn = int (*)(int, int, int, int);
    using VoidFn = int (*)();
    using SessFn = int (*)(const char*);
    using DirFn = int (*)(const char*, unsigned short);
    auto init = reinterpret_cast<InitFn>(dlsym(lib, "STREAMIO_Initialize"));
    auto uninit = reinterpret_cast<VoidFn>(dlsym(lib, "STREAMIO_UnInitialize"));
    auto sess = reinterpret_cast<SessFn>(dlsym(lib, "STREAMIO_SetSession"));
    auto dir = reinterpret_cast<DirFn>(dlsym(lib, "STREAMIO_SetDirSvr"));
    ASSERT_TRUE(init && uninit && sess && dir);
    // Only the exports are visible: the classes stay inside.
    EXPECT_EQ(dlsym(lib, "_ZN8streamio10GetCGlobalEv"), nullptr);

    EXPECT_EQ(init(0, 128, 2000, 2), 0);
    EXPECT_EQ(dir("127.0.0.1", 6605), 0);
    // Unresolvable (a label over 63 characters, which the resolver refuses
    // without asking a name server): the old address stays.
    EXPECT_EQ(dir((std::string(64, 'n') + ".invalid").c_str(), 6605), 0);
    EXPECT_EQ(sess("0123456789"), 0);
    uint32_t h = 0;
    ASSERT_EQ(SOCKBENCH_OpenConnect(&h), 0);  // the pool runs
    SOCKBENCH_CloseConnect(h);

    // Unload without UnInitialize: the library's unload runs it.
    ASSERT_EQ(dlclose(lib), 0);
    if (void* still = dlopen(LibPath().c_str(), RTLD_NOW | RTLD_NOLOAD)) {
        dlclose(still);
        GTEST_SKIP() << "the loader kept the library mapped (sanitizer build)";
    }
    EXPECT_NE(SOCKBENCH_OpenConnect(&h), 0);
}

TEST(StreamioLoad, UnInitializeThenUnload) {
    KeepMediaLayerLoaded();
    void* lib = dlopen(LibPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    auto init = reinterpret_cast<int (*)(int, int, int, int)>(dlsym(lib, "STREAMIO_Initialize"));
    auto uninit = reinterpret_cast<int (*)()>(dlsym(lib, "STREAMIO_UnInitialize"));
    EXPECT_EQ(init(0, 4, 4, 1), 0);
    EXPECT_EQ(uninit(), 0);
    EXPECT_EQ(uninit(), 0);
    EXPECT_EQ(dlclose(lib), 0);
}


// Talkback, broadcast and snapshot exports are all published, and a timer
// snapshot service still running at the unload is torn down before the
// pools stop (its channel's job closed, its threads ended).
TEST(StreamioLoad, TalkAndSnapshotExportsAndARunningTimerServiceAtUnload) {
    KeepMediaLayerLoaded();
    void* lib = dlopen(LibPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    for (const char* name :
         {"STREAMIO_TBOpenTalkback", "STREAMIO_TBOpenTalkbackTran", "STREAMIO_TBSetRealServer",
          "STREAMIO_TBSetTalkbackMsgCallBack", "STREAMIO_TBStartTalkback", "STREAMIO_TBStopTalkback",
          "STREAMIO_TBPlaySound", "STREAMIO_TBSetVolume", "STREAMIO_TBSetGain", "STREAMIO_TBSetAudioDataCB",
          "STREAMIO_TBInputAudioData", "STREAMIO_TBCloseTalkback", "STREAMIO_TBCloseTalkbackTran",
          "STREAMIO_BCOpenBroadcast", "STREAMIO_BCSetRealServer", "STREAMIO_BCSetBroadcastMsgCallBack",
          "STREAMIO_BCStartBroadcast", "STREAMIO_BCStopBroadcast", "STREAMIO_BCAddDevice", "STREAMIO_BCDelDevice",
          "STREAMIO_BCCloseBroadcast", "STREAMIO_SNOpenSnapshot", "STREAMIO_SNOpenSnapshotEx",
          "STREAMIO_SNSetRealServer", "STREAMIO_SNSetSnapMsgCB", "STREAMIO_SNSetSnapDataCB",
          "STREAMIO_SNStartSnapshot", "STREAMIO_SNStopSnapshot", "STREAMIO_SNCloseSnapshot",
          "STREAMIO_SNOpenSnapshotTimer", "STREAMIO_SNSetSnapshotTimerInterval",
          "STREAMIO_SNSetSnapshotTimerDataCB", "STREAMIO_SNSetSnapshotDev", "STREAMIO_SNStopSnapshotTimer"})
        EXPECT_NE(dlsym(lib, name), nullptr) << name;
    auto init = reinterpret_cast<int (*)(int, int, int, int)>(dlsym(lib, "STREAMIO_Initialize"));
    auto dir = reinterpret_cast<int (*)(const char*, unsigned short)>(dlsym(lib, "STREAMIO_SetDirSvr"));
    auto open = reinterpret_cast<int (*)()>(dlsym(lib, "STREAMIO_SNOpenSnapshotTimer"));
    auto interval = reinterpret_cast<int (*)(int)>(dlsym(lib, "STREAMIO_SNSetSnapshotTimerInterval"));
    auto dev = reinterpret_cast<int (*)(const char*, int, int, int, int, int)>(dlsym(lib, "STREAMIO_SNSetSnapshotDev"));
    ASSERT_TRUE(init && dir && open && interval && dev);
    EXPECT_EQ(init(0, 128, 2000, 2), 0);
    EXPECT_EQ(dir("127.0.0.1", 9), 0);  // nobody answers: the job stays in progress
    EXPECT_EQ(interval(0), 0);
    EXPECT_EQ(open(), 0);
    EXPECT_EQ(dev("D1", 0, 0, 60, 1, 1), 0);
    usleep(1200 * 1000);  // the first step has opened the channel's job
    ASSERT_EQ(dlclose(lib), 0);
}

}  // namespace
