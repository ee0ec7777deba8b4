// Base services of the kit: tick and sleep (with a scalable clock), locks,
// threads, the watchdog, the logger, files and folders, and the kit's calls
// on the platform socket layer. Nothing here depends on the rest of the
// system.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// ---------------------------------------------------------------- time
// The tick is a 32-bit millisecond counter widened to 64 bits; it wraps
// after about 49.7 days.  The clock can run scaled (tests): every tick,
// Sleep and socket wait of the kit follows the same scale.
uint64_t GetTick();
void Sleep(uint32_t ms);
// Real milliseconds a wait of `ms` kit milliseconds lasts (at least 1 when ms > 0).
int kvoRealWaitMs(int ms);
void kvoSetTimeScale(int scale);
int kvoGetTimeScale();
// Set the current tick (tests of the wrap rule).
void kvoSetTick(uint32_t tick);
// True when tick - mark >= the time-out; a tick below the mark (wrapped
// counter) moves the mark to the tick and answers false.
bool kvoTIMEIsTimeOut(uint64_t &mark, uint32_t ms, uint32_t msHigh = 0);
struct tm LocalNow();

// ---------------------------------------------------------------- locks
class CKvoMutex {
public:
    CKvoMutex() = default;
    virtual ~CKvoMutex() = default;
    CKvoMutex(const CKvoMutex &) = delete;
    CKvoMutex &operator=(const CKvoMutex &) = delete;
    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }

private:
    std::recursive_mutex m_mutex;
};

class CKvoAutoLock {
public:
    explicit CKvoAutoLock(CKvoMutex *m) : m_pMutex(m) { if (m_pMutex) m_pMutex->Lock(); }
    explicit CKvoAutoLock(CKvoMutex &m) : CKvoAutoLock(&m) {}
    virtual ~CKvoAutoLock() { Unlock(); }
    void Unlock() {
        if (m_pMutex) { m_pMutex->Unlock(); m_pMutex = nullptr; }
    }

private:
    CKvoMutex *m_pMutex;
};

// ---------------------------------------------------------------- watchdog
class CKvoThrdDog {
public:
    CKvoThrdDog();
    virtual ~CKvoThrdDog() = default;
    void Feed();
    bool IsRunningNormal();
    uint64_t LastFeed();
    int Misses();

    CKvoMutex m_Mutex;
    uint64_t m_lastFeed;
    long m_threadId;
    int m_misses;
    char m_name[64];
};

class CKvoFeedDog {
public:
    static CKvoFeedDog &Instance();
    virtual ~CKvoFeedDog();
    int AddThrdDog(CKvoThrdDog **out, const char *name);
    int FeedThrdDog(CKvoThrdDog *dog);
    int DelThrdDog(CKvoThrdDog *dog);
    bool IsRunningNormal();
    size_t Count();

private:
    CKvoFeedDog() = default;
    CKvoMutex m_Mutex1;
    CKvoMutex m_SetMutex;
    std::set<CKvoThrdDog *> m_Dogs;
};

// ---------------------------------------------------------------- threads
typedef int (*KvoThreadProc)(void *user);

// A thread with a polled stop flag.  StopThread waits at most the stop
// time-out for the thread to end; a thread that does not end is logged at
// ERR and left running detached (never killed).
class CKvoThread {
public:
    CKvoThread() = default;
    virtual ~CKvoThread();
    CKvoThread(const CKvoThread &) = delete;
    CKvoThread &operator=(const CKvoThread &) = delete;

    bool StartThread(KvoThreadProc proc = nullptr, void *user = nullptr);
    bool StopThread(uint32_t timeoutMs = 10000);
    bool IsRunning() const { return m_running.load(); }
    bool IsStop() const { return m_stop.load(); }
    void RequestStop() { m_stop = true; }

    void RegisterDog(const char *name);
    void FeedDog();
    void UnregisterDog();
    CKvoThrdDog *Dog() const { return m_dog; }

    virtual int Run() { return 0; }

private:
    struct State {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
    };
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::shared_ptr<State> m_state;
    CKvoThrdDog *m_dog = nullptr;
    uint64_t m_lastFeed = 0;
    KvoThreadProc m_proc = nullptr;
    void *m_user = nullptr;
};

long kvoThreadId();

// ---------------------------------------------------------------- logger
enum { KVO_LOG_INF = 0, KVO_LOG_DBG = 1, KVO_LOG_WRN = 2, KVO_LOG_ERR = 3 };
enum { KVO_LOG_CONSOLE = 1, KVO_LOG_FILE = 2 };

class CKvoLog {
public:
    static CKvoLog &Instance();
    virtual ~CKvoLog();
    bool Init(const char *name, const char *folder, int maxMB, int level, int outputs);
    void SetLevelAndOutputs(int level, int outputs);
    void Write(int level, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
    void WriteV(int level, const char *fmt, va_list ap);
    void CloseLogFile();
    // Back to the state before Init (logger off, no folder).
    void Reset();
    std::string CurrentFile();
    int Level() const { return m_level; }
    int Outputs() const { return m_outputs; }

private:
    CKvoLog() = default;
    bool OpenLogFile();
    void WriteLogFile(const char *line, size_t len);

    CKvoMutex m_Mutex;
    char m_prefix[32] = {0};
    int m_prefixLen = 0;
    std::atomic<int> m_level{KVO_LOG_DBG};
    std::string m_folder;
    std::atomic<int> m_outputs{0};
    int m_maxMB = 1;
    std::string m_file;
    int64_t m_size = 0;
    int m_fd = -1;
    char m_line[1028];
};

#define KVO_INF(...) CKvoLog::Instance().Write(KVO_LOG_INF, __VA_ARGS__)
#define KVO_DBG(...) CKvoLog::Instance().Write(KVO_LOG_DBG, __VA_ARGS__)
#define KVO_WRN(...) CKvoLog::Instance().Write(KVO_LOG_WRN, __VA_ARGS__)
#define KVO_ERR(...) CKvoLog::Instance().Write(KVO_LOG_ERR, __VA_ARGS__)

// ---------------------------------------------------------------- files
struct KvoFileInfo {
    std::string path;
    int64_t size;
    uint16_t dosDate;
    uint16_t dosTime;
    int64_t mtime;   // seconds, for ordering within the same DOS second
};
bool CreateFolderTree(const std::string &path);
bool CreateFolders(const std::string &path);
int64_t ListFiles(const std::string &folder, std::vector<KvoFileInfo> &files);
bool PruneFolder(const std::string &folder, int maxMB);
int64_t FileSize(const std::string &path);
bool RemoveFile(const std::string &path);
void SplitString(const std::string &text, char sep, std::vector<std::string> &out);
std::string kvoErrorText(int err);

// ---------------------------------------------------------------- sockets
// The kit's calls on the platform socket layer (platform/net, linked
// statically without the platform core): IPv4, non-blocking, address reuse.
// Times are kit milliseconds.
namespace platform::net {
struct WaitClock;
}
// The kit's clock for the layer's waits (WaitReadyOn, WaitItemsOn).
const platform::net::WaitClock &KitWaitClock();
int kvoGetHostIP(const char *name, uint32_t &addrNetOrder);
int CreateUdpSocket(int &out);
int kvoInitTcpListen(int &out, int port, const char *bindAddress = nullptr);
// Starts a non-blocking connect; on failure `why` (when given) says what failed:
// "cannot resolve the name ..." or "cannot connect to A:P: <reason>".
int kvoInitTcpConnectEx(int &out, const char *host, int port, int localPort, std::string *why = nullptr);
int TcpConnectWait(int &out, const char *host, int port, int timeoutMs, int localPort);
// 0 connected; -1 not yet (time-out) or failed, with the socket's error in
// `error` when the connect ended with one (0 while it is still pending).
int WaitConnected(int sock, int timeoutMs, int *error = nullptr);
// > 0 ready, 0 time-out, < 0 error.
int WaitSocket(int sock, bool write, int timeoutMs);
int WaitReadWrite(int sock, bool &readable, bool &writable, int timeoutMs);
// Bytes sent; 0 when not writable in time; -1 on a closed socket or error.
int TcpSend(int sock, const void *data, int len, int timeoutMs);
// Bytes received; 0 when nothing arrived in time; -1 on error or when the
// peer closed the connection (an orderly close is a closed link, not "nothing").
int TcpRecv(int sock, void *buf, int size, int timeoutMs);
int TcpRecvNow(int sock, void *buf, int size);
int UdpSend(int sock, const void *data, int len, uint32_t addrNetOrder, int port, int timeoutMs);
int UdpRecv(int sock, void *buf, int size, uint32_t &addr, int &port, int timeoutMs);
int UdpRecvNow(int sock, void *buf, int size, uint32_t &addr, int &port);
// Closes the descriptor (without a shutdown first) and sets it to -1.
int CloseSocket(int &sock);
