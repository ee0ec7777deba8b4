// Server-requested uploads (see nvq_uploadfile.h).
#include "nvq_uploadfile.h"

#include <cstring>

#include "../session/nvq_sess_file.h"

CNvqUploadHook *NvqNewUploadHook(CNvqContext &ctx) { return new CNvqUploadFile(ctx); }

CNvqUploadFile::CNvqUploadFile(CNvqContext &ctx) : m_Ctx(ctx) { memset(&m_Desc, 0, sizeof(m_Desc)); }

CNvqUploadFile::~CNvqUploadFile() { Stop(); }

void CNvqUploadFile::Stop() {
    CKvoAutoLock lock(m_Mutex);
    if (m_pSess) {
        m_pSess->StopSession();
        delete m_pSess;
        m_pSess = nullptr;
    }
}

void CNvqUploadFile::ResetRequest() {
    m_lastRequest = GetTick();
    m_bHaveRequested = true;
    m_bAnswer = m_bAnswerValid = false;
    memset(&m_Desc, 0, sizeof(m_Desc));
}

void CNvqUploadFile::ProcessUploadFile() {
    CKvoAutoLock lock(m_Mutex);
    if (m_bCompleteWait) {
        if (GetTick() - m_completeTime >= m_nWaitMs) {
            KVO_INF("CNvqUploadFile::ProcessUploadFile reset complete");
            m_bCompleteWait = false;
            m_bRequested = false;
        }
        return;
    }
    if (m_pSess) CheckUpload();
    else GetUploadFile();
}

void CNvqUploadFile::GetUploadFile() {
    if (!m_bHaveRequested || GetTick() - m_lastRequest >= 60000) {
        if (m_bRequested) {
            CompleteUpload(120000);
            return;
        }
        if (m_Ctx.SendReadUploadFile() == 0) m_bRequested = true;
        ResetRequest();
        KVO_INF("CNvqUploadFile::GetUploadFile SendReadUploadFile");
        return;
    }
    if (!m_bAnswer) return;
    if (!m_bAnswerValid) {
        KVO_INF("CNvqUploadFile::GetUploadFile FileUnvalid");
        CompleteUpload(86400000);
    } else if (!StartUpload()) {
        KVO_INF("CNvqUploadFile::GetUploadFile StartUpload Failed");
        CompleteUpload(86400000);
    }
    m_bRequested = false;
    m_bAnswer = false;
}

bool CNvqUploadFile::StartUpload() {
    m_pSess = new CNvqSessUploadFile(m_Ctx, m_Desc.szText, m_Desc.nFileType, m_Desc.szParam, m_Desc.szFile);
    m_pSess->SetSessInfo("", "", m_Desc.szServer, m_Desc.nPort);
    m_pSess->SetName("CNvqSession::UploadFile");
    if (!m_pSess->StartConnect(10240, 102400)) {
        KVO_INF("CNvqUploadFile::StartUpload StartSession failed");
        delete m_pSess;
        m_pSess = nullptr;
        return false;
    }
    KVO_INF("CNvqUploadFile::StartUpload Suc");
    return true;
}

void CNvqUploadFile::CheckUpload() {
    if (!m_pSess->IsFinished()) return;
    // isRegist and RegResult: whether the media server answered the session's
    // login (its registration answer) and the result it gave.
    const bool answered = m_pSess->LoginAnswered();
    const uint32_t answer = m_pSess->LoginResult();
    KVO_INF("CNvqUploadFile::CheckUpload SendUploadFileComplete SessFinished:%d SendFinished:%d, isRegist:%d, "
            "RegResult:%d",
            m_pSess->IsFinished() ? 1 : 0, m_pSess->SendFinished() ? 1 : 0, answered ? 1 : 0, int(answer));
    int code = m_pSess->ResultCode();
    m_pSess->StopSession();
    if (m_pSess->SendFinished()) {
        m_Ctx.SendUploadFileComplete(m_Desc.nFileId, m_Desc.nFileType, code);
    } else if (answered && answer == kRegistReport) {
        m_Ctx.SendUploadFileComplete(m_Desc.nFileId, m_Desc.nFileType, 16);
    } else if (answered && answer == kRegistWait) {
        CompleteUpload(3600000);
    }
    delete m_pSess;
    m_pSess = nullptr;
    ResetRequest();
}

void CNvqUploadFile::CompleteUpload(uint64_t waitMs) {
    KVO_INF("CNvqUploadFile::CompleteUpload %d", int(waitMs));
    m_bCompleteWait = true;
    m_nWaitMs = waitMs;
    m_completeTime = GetTick();
}

void CNvqUploadFile::NotifyUpload() {
    CKvoAutoLock lock(m_Mutex);
    if (m_bCompleteWait) {
        m_bCompleteWait = false;
        m_bRequested = false;
        m_bHaveRequested = false;
    } else if (!m_pSess) {
        m_bRequested = false;
        m_bHaveRequested = false;
    }
}

void CNvqUploadFile::RecvUploadFile(int result, const NvqUploadDesc &d) {
    CKvoAutoLock lock(m_Mutex);
    KVO_INF("CNvqUploadFile::RecvUploadFile nResult:%d, %d,%s", result, d.nFileType, d.szServer);
    m_bAnswer = true;
    m_bAnswerValid = result == 1;
    if (m_bAnswerValid) m_Desc = d;
}
