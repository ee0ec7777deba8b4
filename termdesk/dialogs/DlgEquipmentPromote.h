// CDlgEquipmentPromote: the firmware push, template 4047 (window kind 102), in
// two steps. Upload (3033) sends the local file of edit 4371 (Browse, 4000,
// picks it) through hubwire's FTP upload with MD5 to the platform's file
// server; static 4372 shows the progress and the outcome. Set (3031) then asks
// the operator to confirm the file (name, size and MD5) and sends the text
// message 0x8300 with the upgrade instruction {"Flag":1,"TextInfo":
// "$$upgrade;server;port;user;password;path;"} of the finished upload to the
// vehicles checked in the tree; without a finished upload it does nothing. The
// result row names the file, its size and MD5, never the FTP credentials.
//
// Threads: the upload's messages come from hubwire's worker, which only posts
// them to this window (message 0x401, wParam = upload serial << 32 | message,
// lParam = parameter); everything else runs on the UI thread. The main window
// owns the dialog.
#pragma once

#include <cstdint>

#include "termdesk/dialogs/bodies/FirmwareUpload.h"
#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgEquipmentPromote : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4047;
    static constexpr int kMessageId = 0x8300;
    static constexpr uint32_t WM_UPLOAD_MSG = 0x401;

    CDlgEquipmentPromote();

    bool OnInitDialog() override;
    void OnBrowse();
    void OnUpload();
    void OnSend();
    intptr_t OnUploadMsg(uintptr_t wParam, intptr_t lParam);

    void EnableControls(bool) override {}
    Json::Value BuildParam() override;
    std::wstring DescribeParam() override;

    const CFirmwareUpload& Upload() const { return m_upload; }

protected:
    intptr_t OnWindowMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam, bool* handled) override;

private:
    std::wstring FileText() const;

    uint64_t m_hSelf = 0;  // this window's handle, for the worker's posts
    CFirmwareUpload m_upload;
};
