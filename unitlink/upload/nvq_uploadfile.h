// Uploads the server asks for: the device asks (message 141) about once a
// minute whether a file is wanted, starts an upload session to the server the
// answer names, reports the outcome (message 234) and pauses before asking
// again.  Runs on the manager thread.
#pragma once

#include <cstdint>

#include "../link/nvq_link.h"

class CNvqSessUploadFile;

#pragma pack(push, 1)
struct NvqUploadDesc {
    int32_t nFileType;
    char szParam[256];
    int32_t nFileId;
    char szFile[256];
    char szServer[64];
    int32_t nPort;
    char szText[40];
    uint8_t reserved[32];
};
#pragma pack(pop)
static_assert(sizeof(NvqUploadDesc) == 660);

class CNvqUploadFile : public CNvqUploadHook {
public:
    explicit CNvqUploadFile(CNvqContext &ctx);
    ~CNvqUploadFile() override;
    void OnLoginSuccess() override { NotifyUpload(); }
    void Step() override { ProcessUploadFile(); }
    void Notify() override { NotifyUpload(); }
    void RecvAnswer(int result, const void *desc) override {
        RecvUploadFile(result, *static_cast<const NvqUploadDesc *>(desc));
    }
    void Stop() override;

    void ProcessUploadFile();
    void NotifyUpload();
    void RecvUploadFile(int result, const NvqUploadDesc &d);

    // For tests: the state the steps look at.
    bool InCompleteWait() const { return m_bCompleteWait; }
    uint64_t WaitLength() const { return m_nWaitMs; }
    bool Uploading() const { return m_pSess != nullptr; }

    // The media server's registration answer (the result of the upload
    // session's login) when the session sent no file: report the upload with
    // result 16, or wait an hour before asking again.
    static constexpr uint32_t kRegistReport = 4099;
    static constexpr uint32_t kRegistWait = 4100;

private:
    CNvqContext &m_Ctx;
    void GetUploadFile();
    bool StartUpload();
    void CheckUpload();
    void CompleteUpload(uint64_t waitMs);
    void ResetRequest();

    CKvoMutex m_Mutex;
    bool m_bCompleteWait = false;
    uint64_t m_completeTime = 0;
    uint64_t m_nWaitMs = 86400000;
    bool m_bRequested = false;
    uint64_t m_lastRequest = 0;
    bool m_bHaveRequested = false;   // no request was made yet: the first step asks
    bool m_bAnswer = false, m_bAnswerValid = false;
    NvqUploadDesc m_Desc;
    CNvqSessUploadFile *m_pSess = nullptr;
};
