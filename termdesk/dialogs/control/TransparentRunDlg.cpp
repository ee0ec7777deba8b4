/*
 * Runs a dialog's step once for each target device and gives the step its synchronous call, its
 * result row and its controls. m_vecTargets ties them together: RunTransparent fills it and keeps
 * the current device at the front, CallTransparent sends to that front entry, and the entry is
 * removed when the step returns. m_reply holds one reply at a time, so a step must read it before
 * its next call.
 */
#include "termdesk/dialogs/control/TransparentRunDlg.h"

#include <QLabel>
#include <QPointer>
#include <QLineEdit>
#include <QRadioButton>

#include <algorithm>
#include <cstring>

#include "basekit/foundation/core/HostCallbacks.h"
#include "platform/ui/Message.h"
#include "termdesk/controls/Foundation.h"
#include "termdesk/frame/HostRegistry.h"

CTransparentRunDlg::CTransparentRunDlg(int templateId, QWidget* parent) : CBaseDlg(templateId, parent) {
    m_btnCancel = MakeButton(3032, L" 取消");
    QObject::connect(m_btnCancel, &QAbstractButton::clicked, this, [this] { RequestClose(); });
}

void CTransparentRunDlg::RunTransparent(const std::function<void(const std::string&)>& step, bool wholeWindow,
                                        const std::wstring& noTargetText) {
    if (m_bRunning) return;
    std::vector<std::string> targets;
    if (m_pTree) targets = m_pTree->GetCheckedDevices();
    else CollectTargets(&targets);
    // Without targets the run ends here, before anything is disabled or the host is told.
    if (targets.empty()) {
        std::wstring text = noTargetText.empty() ? CLanguage::GetInstance()->GetString(12812) : noTargetText;
        ShowMsgTipEx(text.c_str(), L"", 0);
        return;
    }
    m_bRunning = true;
    m_vecTargets = targets;
    if (wholeWindow) setEnabled(false);
    else EnableControls(false);
    NotifyHostState(1);
    // The dialog may go while a wait runs (the window closed): QPointer tells.
    QPointer<CTransparentRunDlg> self(this);
    // With targets A and B the step gets A, the list shrinks to B, the step gets B, and the empty
    // list ends the loop.
    while (self && !m_vecTargets.empty()) {
        step(m_vecTargets.front());
        if (!self) break;
        // The step may have emptied the list itself, and erasing from an empty vector is
        // undefined.
        if (!m_vecTargets.empty()) m_vecTargets.erase(m_vecTargets.begin());
    }
    // Sent before the check of self, so that the host gets its 0 for the earlier 1 even when the
    // dialog is gone. After that check members may be used again.
    NotifyHostState(0);
    if (!self) return;
    m_vecTargets.clear();
    if (wholeWindow) setEnabled(true);
    else EnableControls(true);
    m_bRunning = false;
}

int CTransparentRunDlg::CallTransparent(const std::string& dev, int kind, const std::vector<uint8_t>& body) {
    TransparentRecord request{};
    // A body longer than the record's data is cut to fit. An empty one skips the copy, as its data
    // pointer may be null.
    request.nLength = int32_t(std::min<size_t>(body.size(), sizeof(request.data)));
    if (request.nLength > 0) std::memcpy(request.data, body.data(), size_t(request.nLength));
    // Cleared first, so that no bytes of an earlier device's reply can be taken for this one's.
    std::memset(&m_reply, 0, sizeof(m_reply));
    // SendTransparent serves the first target of the list: this one.
    if (m_vecTargets.empty() || m_vecTargets.front() != dev) m_vecTargets.insert(m_vecTargets.begin(), dev);
    int result = SendTransparent(&request, &m_reply, kind);
    // Keeps the length within the data array for those who read the reply by it: -1 becomes 0, and
    // a length above the array's size becomes that size.
    m_reply.nLength = std::clamp<int32_t>(m_reply.nLength, 0, int32_t(sizeof(m_reply.data)));
    return result;
}

void CTransparentRunDlg::AddRowFor(const std::string& dev, int result) {
    CommandContext ctx{};
    // One byte of the zero-filled field is left over, so the device number stays terminated; a
    // longer one is cut.
    std::memcpy(ctx.devIdno, dev.data(), std::min<size_t>(dev.size(), sizeof(ctx.devIdno) - 1));
    ctx.result = result;
    AddResultRow(&ctx);
}

CCxTextButton* CTransparentRunDlg::MakeButton(int id, const std::wstring& text) {
    auto* b = new CCxTextButton(this);
    platform::ui::SetControlId(b, id);
    b->SetText(text.c_str());
    return b;
}

CGuiCheckBox* CTransparentRunDlg::MakeCheckBox(int id, const std::wstring& caption) {
    auto* b = new CGuiCheckBox(this);
    platform::ui::SetControlId(b, id);
    b->setText(QString::fromStdWString(caption));
    // The owner-drawn box has no size of its own: the box, a gap and the caption.
    b->setMinimumSize(b->fontMetrics().horizontalAdvance(b->text()) + 24, b->fontMetrics().height() + 6);
    return b;
}

QLineEdit* CTransparentRunDlg::MakeEdit(int id) {
    auto* e = new QLineEdit(this);
    platform::ui::SetControlId(e, id);
    return e;
}

QRadioButton* CTransparentRunDlg::MakeRadio(int id, const std::wstring& caption) {
    auto* r = new QRadioButton(QString::fromStdWString(caption), this);
    platform::ui::SetControlId(r, id);
    return r;
}

QLabel* CTransparentRunDlg::MakeLabel(const std::wstring& text) {
    auto* l = new QLabel(QString::fromStdWString(text), this);
    // Qt would otherwise detect markup by itself and could render a text with tags as rich text.
    l->setTextFormat(Qt::PlainText);
    return l;
}
