/*
 * Uploads a local file, then sends its download instruction to vehicles as a text command.
 * m_upload holds the state of the upload and supplies both the instruction and the file details,
 * while the dialog connects it to the window: its callbacks are posted as window messages,
 * OnWindowMessage picks them out and OnUploadMsg turns them into the status line. OnSend goes no
 * further until m_upload reports a destination.
 */
#include "termdesk/dialogs/DlgEquipmentPromote.h"

#include <QFileDialog>

#include "basekit/foundation/core/HostCallbacks.h"
#include "platform/core/Text.h"
#include "platform/ui/Message.h"
#include "termdesk/controls/CxTextButton.h"
#include "termdesk/controls/MultiListCtrl.h"
#include "termdesk/dialogs/DlgItems.h"
#include "termdesk/frame/CommandForm.h"

using namespace cmdform;

// m_hSelf is declared before m_upload, so it is already set when the callback copies it. The
// callback holds the handle by value and not the dialog pointer, so the worker thread touches no
// member of the dialog.
CDlgEquipmentPromote::CDlgEquipmentPromote()
    : CBaseDlg(kTemplateId),
      m_hSelf(platform::ui::HandleOf(this)),
      m_upload([handle = m_hSelf](uint32_t serial, int message, int parameter) {
          // Serial and message share wParam: serial 3 with message 5 becomes 0x300000005. This
          // relies on a 64-bit uintptr_t.
          platform::ui::PostWindowMessage(handle, WM_UPLOAD_MSG, (uintptr_t(serial) << 32) | uint32_t(message),
                                          intptr_t(parameter));
      }) {
    Edit(this, 4371, 8, 10, 390);
    CCxTextButton* browse = Button(this, 4000, 406, 8, 84);
    CCxTextButton* upload = Button(this, 3033, 498, 8, 84);
    browse->SetText(L"浏览");
    upload->SetText(L"上传文件");
    Label(this, 4372, 8, 42, 574);
    Group(this, 4172, 8, 68, 574, 180);
    auto* list = new CMultiListCtrl(this);
    platform::ui::SetControlId(list, 4325);
    list->setGeometry(16, 88, 558, 152);
    // Plain buttons: not the base's skinned members, so they keep their captions.
    CCxTextButton* send = Button(this, 3031, 406, 256, 84);
    CCxTextButton* cancel = Button(this, 3032, 498, 256, 84);
    send->SetText(L"设置");
    cancel->SetText(L"取消");
    connect(browse, &QAbstractButton::clicked, this, [this] { OnBrowse(); });
    connect(upload, &QAbstractButton::clicked, this, [this] { OnUpload(); });
    connect(send, &QAbstractButton::clicked, this, [this] { OnSend(); });
    connect(cancel, &QAbstractButton::clicked, this, [this] { RequestClose(); });
}

bool CDlgEquipmentPromote::OnInitDialog() {
    CBaseDlg::OnInitDialog();
    SetItemText(this, 4172, L"发送列表");
    if (auto* list = dynamic_cast<CMultiListCtrl*>(DlgItem(this, 4325))) {
        list->SetFullRowSelect(true);
        list->InsertColumn(0, LangText(13421), 0, 90);
        list->InsertColumn(1, LangText(13431), 0, 115);
        list->InsertColumn(2, LangText(12957), 0, 300);
    }
    return true;
}

void CDlgEquipmentPromote::OnBrowse() {
    const QString path = QFileDialog::getOpenFileName(this, QString(), QString(), "Promote file (*)");
    // A cancelled file dialog returns an empty path, and the edit then keeps what it had.
    if (!path.isEmpty()) SetDlgItemText(this, 4371, path.toStdWString());
}

void CDlgEquipmentPromote::OnUpload() {
    // An empty result means the upload has started, so the status of the previous one is wiped.
    InputCheck refusal = m_upload.Start(GetDlgItemText(this, 4371));
    if (!refusal) {
        SetItemText(this, 4372, L"");
        return;
    }
    // An upload that could not start is an upload state; the others are messages.
    if (refusal->text.rfind(CFirmwareUpload::kStatusPrefix, 0) == 0) SetItemText(this, 4372, refusal->text);
    else ShowMsgTipEx(refusal->text.c_str(), L"", 0);
}

intptr_t CDlgEquipmentPromote::OnUploadMsg(uintptr_t wParam, intptr_t lParam) {
    // Undoes the packing of the constructor's callback: the high half is the upload serial, the
    // low half the message.
    const std::wstring status = m_upload.OnUploadMsg(uint32_t(wParam >> 32), int(uint32_t(wParam)), int(lParam));
    // A message that yields no text leaves the last status on show.
    if (!status.empty()) SetItemText(this, 4372, status);
    return 0;
}

// Used for both the question in OnSend and the result description, so the operator confirms the
// same details that are reported.
std::wstring CDlgEquipmentPromote::FileText() const {
    return platform::Format(L"升级文件:%s;\r\n文件大小:%llu;\r\nMD5:%S;\r\n", m_upload.FileName().c_str(),
                            static_cast<unsigned long long>(m_upload.FileSize()), m_upload.FileMd5().c_str());
}

void CDlgEquipmentPromote::OnSend() {
    if (!m_upload.HasDestination()) return;
    // The terminals will fetch and install this file: the operator confirms it.
    const std::wstring question = L"确定让所选车辆下载并安装此升级文件?\r\n" + FileText();
    // Any answer other than IDOK ends here with nothing sent.
    if (ShowMsgTipEx(question.c_str(), L"", 1) != IDOK) return;
    SendCommand(kMessageId);
}

Json::Value CDlgEquipmentPromote::BuildParam() { return m_upload.InstructionParam(); }

std::wstring CDlgEquipmentPromote::DescribeParam() { return FileText(); }

intptr_t CDlgEquipmentPromote::OnWindowMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam, bool* handled) {
    if (msg == WM_UPLOAD_MSG) {
        *handled = true;
        return OnUploadMsg(wParam, lParam);
    }
    return CBaseDlg::OnWindowMessage(msg, wParam, lParam, handled);
}
