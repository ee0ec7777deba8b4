// CTransparentPath: the synchronous transparent configuration of one command
// window. TransparentConfig sends one binary request for one device through
// hubwire's management commands (2/46 over UDP, or 2/83 over TCP when the
// server's extension level is 6 or more), shows the modal loading popup while
// it waits at most 20,000 ms for the answer, and hands back the device's reply.
//
// One request per window is current: a new one (also one started from a
// message handled during the modal wait) releases the handle of the one before
// and ends that one's wait, which then returns kTransparentSuperseded with its
// reply record untouched. When its wait ends, a request always releases its own
// handle before it reads what the callback wrote, so a late answer never writes
// into a request that is reading or gone, and never into a later request.
//
// Owned by the command window (a member of it); TransparentConfig runs on the
// UI thread. The reply callback runs on hubwire's threads: it tests and writes
// the current request under m_lock, which the UI thread takes to switch or
// detach requests. hubwire is never called under m_lock (its submit takes the
// command's callback lock, and its release waits for a callback in progress,
// which may wait for m_lock). The destructor detaches the current request; it
// must not run inside that request's modal wait (CDlgMain defers its deletion).
#pragma once

#include <cstdint>
#include <mutex>

#include "hubwire/client/HubwireApi.h"
#include "termdesk/controls/TermdeskExport.h"
#include "termdesk/frame/TransparentHost.h"

class QWidget;

class TERMDESK_API CTransparentPath {
public:
    static constexpr int kLoadingTemplate = 4044;
    static constexpr uint32_t kTimeoutMs = 20000;

    CTransparentPath() = default;
    ~CTransparentPath();
    CTransparentPath(const CTransparentPath&) = delete;
    CTransparentPath& operator=(const CTransparentPath&) = delete;

    // 0 with the device's answer in reply (its length word clamped to 0..1024,
    // at most 1,024 data bytes); hubwire's refusal; the reply's error code;
    // kTransparentNoReply; kTransparentSuperseded; kTransparentBadTarget.
    int TransparentConfig(const char* deviceIDNO, int kind, const TransparentRecord& request,
                          TransparentRecord& reply);
    // Ends the wait of the current request at the popup's next tick (the window
    // is going); it returns as without an answer unless its answer came.
    void AbandonWait();
    // The reply's length word as the device sent it (last answered request).
    int32_t LastReplyLength() const { return m_lastReplyLength; }
    // Requests started by any window of the process.
    static int RequestCount();

private:
    struct Request;
    static void ReplyCallback(_tagMngCmdMsg* message, void* user);
    // Takes the handle away from the current request (under m_lock) and releases
    // it outside; afterwards no callback writes into that request.
    void Detach(Request* request);

    std::mutex m_lock;
    Request* m_current = nullptr;   // under m_lock
    CIMngCmd* m_hCommand = nullptr; // the current request's handle, under m_lock
    int32_t m_lastReplyLength = 0;
};
