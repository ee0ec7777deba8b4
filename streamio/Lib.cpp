// Lifetime exports and the library's load and unload.
#include "streamio/StreamioApi.h"

#include <mutex>

#include "framekit/framekit.h"
#include "hubwire/netcommon/LogWriter8.h"
#include "sockbench/sockbench.h"
#include "streamio/Global.h"
#include "taskbench/taskbench.h"

using namespace streamio;

namespace {

std::mutex g_lifeMutex;  // Initialize and UnInitialize from different threads

constexpr uint32_t kDefaultConnections = 128;
constexpr uint32_t kDefaultBuffers = 2000;
constexpr uint32_t kDefaultThreads = 2;

__attribute__((constructor)) void StreamioLoad() {
    // The library's INI file is found beside the library from its own
    // address (netcommon::GetModuleIniFile); the log names the module.
    netcommon::GetLogWriter().SetModuleName("streamio");
}

// The unload runs as the destructor of a static object, not as a plain
// destructor function: static destructors run in reverse order of
// construction across libraries, so this one runs while the pools this
// library uses (loaded before it) are still intact.
struct UnloadGuard {
    ~UnloadGuard() {
        STREAMIO_UnInitialize();
        ReleaseCGlobal();
    }
} g_unloadGuard;

}  // namespace

extern "C" {

int STREAMIO_Initialize(int decoderArg, int connections, int buffers, int threads) {
    std::lock_guard<std::mutex> lk(g_lifeMutex);
    CGlobal* g = GetCGlobal();
    if (g->GetPoolHandle()) return 0;
    uint32_t conns = static_cast<uint32_t>(connections);
    uint32_t bufs = static_cast<uint32_t>(buffers);
    uint32_t thr = static_cast<uint32_t>(threads);
    if (conns > 100000) conns = kDefaultConnections;
    if (bufs > 100000) bufs = kDefaultBuffers;
    if (thr > 200) thr = kDefaultThreads;
    SOCKBENCH_Initialize();
    SOCKBENCH_StartSockbench(conns, bufs);
    TASKBENCH_Initialize();
    void* pool = TASKBENCH_StartTaskbench(thr);
    if (!pool) {
        SOCKBENCH_StopSockbench();
        SOCKBENCH_UnInitialize();
        return 0;
    }
    FRAMEKIT_Initialize(decoderArg);
    g->SetPoolHandle(pool);
    g->SetDecoderArg(decoderArg);
    g->AddToPool();
    return 0;
}

int STREAMIO_UnInitialize() {
    std::lock_guard<std::mutex> lk(g_lifeMutex);
    CGlobal* g = GetCGlobal();
    void* pool = g->GetPoolHandle();
    if (!pool) return 0;
    // Socket pool first: its free callbacks mark every connection object as
    // let go; then the task pool; the decoder layer last, once no running
    // job can call it any more.
    SOCKBENCH_StopSockbench();
    SOCKBENCH_UnInitialize();
    g->RemoveFromPool();
    TASKBENCH_StopTaskbench(pool);
    g->SetPoolHandle(nullptr);
    TASKBENCH_UnInitialize();
    FRAMEKIT_UnInitialize(0);
    return 0;
}

int STREAMIO_SetSession(const char* session) {
    GetCGlobal()->SetSession(session);
    return 0;
}

int STREAMIO_SetDirSvr(const char* addr, unsigned short port) {
    GetCGlobal()->SetDirSvr(addr, port);
    return 0;
}

int STREAMIO_GetDirSvr(char* addr, int addrSize, unsigned short* port, char* session, int sessionSize) {
    CGlobal* g = GetCGlobal();
    if (addr && addrSize > 0) g->CopyDirSvrText(addr, size_t(addrSize));
    if (port) *port = g->DirSvrPort();
    if (session && sessionSize > 0) g->CopySession(session, size_t(sessionSize));
    return 0;
}
}
