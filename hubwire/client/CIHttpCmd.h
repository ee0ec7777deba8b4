// A normal command: one HTTP-style request (main type 2, sub type 74) to the
// login server over TCP, one reply whose body goes to the caller's callback.
// Its worker connects, sends, reads the whole reply, retries up to the try
// count and reports exactly one result.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hubwire/client/ClientBase.h"
#include "hubwire/netcommon/NetSock.h"

typedef void (*HUBWIRE_NORMALCMD_CB)(int message, const char* content, void* user);

class CIHttpCmd {
public:
    // Largest reply held; a longer one ends the try as unparsable (message 6).
    static constexpr int kMaxReply = 16 * 1024 * 1024;

    CIHttpCmd(const char* devIdno, const char* query, const char* body);
    ~CIHttpCmd();
    // A query with a CR, or with an LF anywhere but at its end, would add lines
    // to the request: refused.
    static bool IsQueryAcceptable(const char* query);

    void SetCallback(void* user, HUBWIRE_NORMALCMD_CB cb);
    int Start();  // 0 started; 1 when it ran before or the thread failed
    void Stop();
    const std::string& Request() const { return m_request; }

private:
    static unsigned ThreadProc(void* self);
    void Run();
    int OneTry();
    void Deliver(int result);

    char m_devIdno[32] = {};
    int m_sock = -1;
    int m_tries = 0;
    bool m_finished = false;
    std::string m_request;
    std::vector<char> m_reply;
    CMutexLock m_lock;
    HUBWIRE_NORMALCMD_CB m_cb = nullptr;
    void* m_user = nullptr;
    CThreadBase m_thread;
    netcommon::CSockWaker m_waker;
    CMutexLock m_cbLock;
    bool m_started = false;
};
