#include "termdesk/frame/manage/TransparentPath.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "basekit/foundation/switches/MgrAppInfo.h"
#include "basekit/model/DevFunc.h"
#include "basekit/model/VehicleBaseMgr.h"
#include "platform/core/Sync.h"
#include "termdesk/controls/DlgLoadingBase.h"

namespace {
int g_requestCounter = 0;  // UI thread only
}

struct CTransparentPath::Request {
    platform::ManualResetEvent event;
    bool extended = false;  // the form sent, which is also the form of the answer
    bool arrived = false;
    bool superseded = false;
    int result = kTransparentNoReply;
    TransparentRecordEx answer{};
};

CTransparentPath::~CTransparentPath() {
    Request* current;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        current = m_current;
    }
    Detach(current);
}

void CTransparentPath::AbandonWait() {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_current) m_current->event.Set();
}

int CTransparentPath::RequestCount() { return g_requestCounter; }

void CTransparentPath::Detach(Request* request) {
    CIMngCmd* handle = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (request && m_current != request) return;
        handle = m_hCommand;
        m_hCommand = nullptr;
        m_current = nullptr;
    }
    // Waits for a callback in progress; none comes after it.
    if (handle) HUBWIRE_MCReleaseHandle(handle);
}

int CTransparentPath::TransparentConfig(const char* deviceIDNO, int kind, const TransparentRecord& request,
                                        TransparentRecord& reply) {
    ++g_requestCounter;
    // The request before (possibly waiting further down this thread's stack)
    // ends: its handle goes, and its wait with it.
    Request* previous;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        previous = m_current;
    }
    if (previous) {
        Detach(previous);
        previous->superseded = true;
        previous->event.Set();
    }

    std::string idno;
    if (deviceIDNO && *deviceIDNO) {
        CDevFunc device = CVehicleBaseMgr::GetInstance()->FindDvsDeviceByIDNO(deviceIDNO);
        if (device.IsValid() && device.GetIDNOForChar()) idno = device.GetIDNOForChar();
    }
    if (idno.empty()) return kTransparentBadTarget;

    Request req;
    req.extended = CMgrAppInfo::GetInstance()->IsVersionExTrans2048() != 0;
    TransparentRecordEx wide{};
    std::memcpy(&wide, &request, sizeof(request));
    {
        // In place before the submit: an answer may come before it returns.
        std::lock_guard<std::mutex> lock(m_lock);
        m_current = &req;
        m_hCommand = nullptr;
    }
    CIMngCmd* handle = nullptr;
    const int sent =
        req.extended ? HUBWIRE_MCTransparentConfigEx(idno.c_str(), kind, &wide, this, &ReplyCallback, &handle)
                     : HUBWIRE_MCTransparentConfig(idno.c_str(), kind, &request, this, &ReplyCallback, &handle);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (sent == 0) m_hCommand = handle;
        else m_current = nullptr;
    }
    // A refused request has no answer to wait for.
    if (sent != 0) return sent;

    {
        CDlgLoadingBase popup(kLoadingTemplate, nullptr);
        popup.SetWaitEvent(req.event, kTimeoutMs);
        popup.DoModal();
    }
    Detach(&req);

    if (!req.arrived) return req.superseded ? kTransparentSuperseded : req.result;
    m_lastReplyLength = req.answer.nLength;
    const int32_t length = std::clamp<int32_t>(req.answer.nLength, 0, int32_t(sizeof(reply.data)));
    reply.nLength = length;
    std::memcpy(reply.data, req.answer.data, size_t(length));
    return 0;
}

void CTransparentPath::ReplyCallback(_tagMngCmdMsg* message, void* user) {
    if (!message) return;
    auto* self = static_cast<CTransparentPath*>(user);
    {
        std::lock_guard<std::mutex> lock(self->m_lock);
        // Every other request of this path has released its handle, and no
        // callback follows a release: a message that finds a current request is
        // its answer (its handle may not be stored yet when the answer is fast).
        Request* req = self->m_current;
        if (req && (!self->m_hCommand || message->pCmd == self->m_hCommand)) {
            if (message->nMsgCode == 0) {
                const auto* answer = reinterpret_cast<const uint8_t*>(message->nValue1);
                req->arrived = true;
                if (answer)
                    std::memcpy(&req->answer, answer,
                                req->extended ? sizeof(TransparentRecordEx) : sizeof(TransparentRecord));
            } else {
                req->arrived = false;
                req->result = int(message->nMsgCode);
            }
            req->event.Set();
        }
    }
    HUBWIRE_MCReleaseMsg(message);
}
