/*
 * Sends one prebuilt request to the login server from a worker thread and hands one result to a
 * callback. The worker repeats connect, send and receive until a try finishes or the tries run
 * out, then passes on the last try's result. The callback has to be set before that moment, or the
 * result goes nowhere. Callback and user value are shared between threads under one lock.
 */
#include "hubwire/client/CIHttpCmd.h"

#include "hubwire/client/CIDirLogin.h"
#include "hubwire/netcommon/HttpText.h"

CIHttpCmd::CIHttpCmd(const char* devIdno, const char* query, const char* body) {
    hubwire::PutField(m_devIdno, sizeof(m_devIdno), devIdno);
    m_request = netcommon::BuildHttpRequest(2, 74, query ? query : "", body);
}

CIHttpCmd::~CIHttpCmd() {
    Stop();
    netcommon::CloseSock(m_sock);
}

// Null passes because the constructor turns it into an empty query. In "a=1\n" the LF at index 3
// is the last of 4 characters and passes; in "a\nb" it is at index 1 of 3 and fails.
bool CIHttpCmd::IsQueryAcceptable(const char* query) {
    if (!query) return true;
    size_t n = std::strlen(query);
    for (size_t i = 0; i < n; ++i) {
        if (query[i] == '\r') return false;
        if (query[i] == '\n' && i + 1 != n) return false;
    }
    return true;
}

void CIHttpCmd::SetCallback(void* user, HUBWIRE_NORMALCMD_CB cb) {
    CAutoLock lock(&m_cbLock);
    m_cb = cb;
    m_user = user;
}

int CIHttpCmd::Start() {
    // Stop does not reset m_started, so an object runs once; a failed thread start leaves it false
    // and Start can be called again.
    if (m_started) return 1;
    if (!m_thread.StartThread(&CIHttpCmd::ThreadProc, this)) return 1;
    m_started = true;
    return 0;
}

void CIHttpCmd::Stop() {
    {
        // Cleared before the worker ends, so its closing Deliver finds no callback. Deliver holds
        // this lock during the call, so a callback running on the worker ends first.
        CAutoLock lock(&m_cbLock);
        m_cb = nullptr;
        m_user = nullptr;
    }
    m_waker.Wake();
    m_thread.StopThread(platform::kInfinite);
}

unsigned CIHttpCmd::ThreadProc(void* self) {
    static_cast<CIHttpCmd*>(self)->Run();
    return 0;
}

void CIHttpCmd::Run() {
    int result = 1;
    for (;;) {
        if (m_thread.WaitStop(10)) break;
        int before = m_tries++;
        // With a try count of 3, the tries see 0, 1 and 2, and 3 ends the loop. A complete or
        // oversized reply sets m_finished and ends it earlier; 101 and 110 lead to another try.
        if (before >= hubwire::GetTryCount() || m_finished) break;
        m_reply.clear();
        m_finished = false;
        result = OneTry();
    }
    Deliver(result);
}

int CIHttpCmd::OneTry() {
    uint16_t port;
    std::string host = CIDirLogin::Instance().LoginServer(&port);
    int result;
    if (netcommon::ConnectTcpHost(&m_sock, host.c_str(), port, 10000) != 0 ||
        netcommon::SendAllData(m_sock, m_request.data(), int(m_request.size()), 10000) != int(m_request.size())) {
        result = 101;
    } else {
        result = 0;
        uint32_t lastData = platform::GetTickCount();
        char piece[1460];
        while (!m_thread.IsStopSet() && !m_finished) {
            int ready = netcommon::WaitSockReadyWake(m_sock, 0, 200, &m_waker);
            if (ready == -2) break;  // stopped
            if (ready > 0) {
                int n = netcommon::RecvSockData(m_sock, piece, sizeof(piece));
                if (n <= 0) {
                    netcommon::DebugTrace("CIHttpCmd::RecvFromSvr Disconnect");
                    result = 110;
                    break;
                }
                // Tested before the piece is added, so a reply of exactly kMaxReply bytes still
                // fits. Setting m_finished prevents a retry.
                if (m_reply.size() + size_t(n) > size_t(kMaxReply)) {
                    hubwire::Log().Log(2, "CIHttpCmd::RecvFromSvr reply longer than %d bytes refused", kMaxReply);
                    result = 6;
                    m_reply.clear();
                    m_finished = true;
                    break;
                }
                m_reply.insert(m_reply.end(), piece, piece + n);
                lastData = platform::GetTickCount();
                // The zero terminates the text for the check but is not counted in the length; it
                // is removed so the next piece joins directly.
                m_reply.push_back(0);
                m_finished = netcommon::IsHttpReplyComplete(m_reply.data(), int(m_reply.size() - 1)) != 0;
                m_reply.pop_back();
                netcommon::DebugTrace("CIHttpCmd::RecvFromSvr [Finished:%d, Length:%d]", int(m_finished),
                                      int(m_reply.size()));
            }
            // The 30 seconds restart with each piece, so a slow but steady reply may take longer
            // in total.
            if (!m_finished && netcommon::IsTickElapsed(&lastData, 30000)) {
                netcommon::DebugTrace("CIHttpCmd::RecvFromSvr Timeout");
                result = 110;
                break;
            }
        }
    }
    netcommon::CloseSock(m_sock);
    m_sock = -1;
    return result;
}

void CIHttpCmd::Deliver(int result) {
    int message = result;
    std::string body;
    bool haveBody = false;
    if (result == 0 && !m_reply.empty()) {
        int status = 0;
        m_reply.push_back(0);
        if (netcommon::ParseHttpReply(m_reply.data(), int(m_reply.size() - 1), &status, &body)) {
            message = status == 200 ? 0 : 1;
            haveBody = true;
        } else {
            message = 6;
        }
        // Only the status and the length at the default level: bodies can carry
        // terminal passwords and authentication codes.
        hubwire::Log().Log(2, "CIHttpCmd::ProcessRecvHttp [nMsg:%d, length:%d]", message, int(body.size()));
        hubwire::Log().Log(1, "CIHttpCmd::ProcessRecvHttp [szContent:%s]", body.c_str());
    } else if (result == 6) {
        message = 6;
    }
    netcommon::DebugTrace("CIHttpCmd::CallHttpCmdCB [nMsg:%d, length:%d]", message, int(body.size()));
    CAutoLock lock(&m_cbLock);
    // The text belongs to the local body, so the callback must copy what it wants to keep.
    if (m_cb) m_cb(message, haveBody ? body.c_str() : nullptr, m_user);
}
