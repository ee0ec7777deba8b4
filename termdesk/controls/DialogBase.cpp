/*
 * Creates a dialog's content late and once: the first show, modal run or CreateDialog call runs
 * OnCreate, then the colouring, then OnInitDialog. A failed creation is remembered, so the dialog
 * stays hidden and a modal run returns -1. Enter, Escape, closing the window and the close message
 * all lead to the virtual OnOK or OnCancel, which end the dialog unless overridden.
 */
#include "termdesk/controls/DialogBase.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>

#include "platform/ui/Interaction.h"
#include "platform/ui/Message.h"
#include "termdesk/controls/ControlHelpers.h"

CDialogBase::CDialogBase(int templateId, QWidget* parent) : QDialog(parent), m_nTemplateId(templateId) {
    platform::ui::HandleOf(this);
}

CDialogBase::~CDialogBase() = default;

bool CDialogBase::EnsureCreated() {
    if (m_bCreated) return true;
    if (m_bCreateFailed) return false;
    if (OnCreate() == -1) {
        m_bCreateFailed = true;
        return false;
    }
    // Set before OnInitDialog, so that showing the dialog from there does not create it a second
    // time. Colouring waits for OnCreate because it reaches only labels that already exist, and it
    // runs before OnInitDialog so that colours set there last.
    m_bCreated = true;
    ApplyControlColors();
    OnInitDialog();
    return true;
}

bool CDialogBase::CreateDialog() { return EnsureCreated(); }

void CDialogBase::setVisible(bool visible) {
    if (visible && !EnsureCreated()) return;
    QDialog::setVisible(visible);
}

int CDialogBase::DoModal() {
    if (!EnsureCreated()) return -1;
    return platform::ui::RunModal(this);
}

void CDialogBase::EndDialog(int code) { done(code); }

bool CDialogBase::OnInitDialog() { return true; }
void CDialogBase::OnOK() { EndDialog(IDOK); }
void CDialogBase::OnCancel() { EndDialog(IDCANCEL); }

void CDialogBase::ApplyControlColors() {
    const QColor back = platform::ui::ToQColor(ThemeColor(CPathManager::DlgPopupBaseCtrlBK));
    const QColor text = platform::ui::ToQColor(ThemeColor(CPathManager::DlgPopupBaseCtrlText));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, back);
    setPalette(pal);
    for (QLabel* label : findChildren<QLabel*>()) {
        QPalette lp = label->palette();
        lp.setColor(QPalette::WindowText, text);
        lp.setColor(QPalette::Window, back);
        label->setPalette(lp);
        label->setAutoFillBackground(false);
    }
}

intptr_t CDialogBase::OnWindowMessage(uint32_t msg, uintptr_t, intptr_t, bool* handled) {
    if (msg == platform::ui::WM_CLOSE_MSG) {
        *handled = true;
        OnCancel();
    }
    return 0;
}

bool CDialogBase::event(QEvent* event) {
    if (platform::ui::WindowMessageEvent* m = platform::ui::IsWindowMessage(event)) {
        bool handled = false;
        m->SetResult(OnWindowMessage(m->Msg(), m->WParam(), m->LParam(), &handled));
        return true;
    }
    return QDialog::event(event);
}

void CDialogBase::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            OnOK();
            return;
        case Qt::Key_Escape:
            OnCancel();
            return;
        default:
            // Goes past QDialog's own key handling, whose cancel shortcut would otherwise end the
            // dialog without OnCancel.
            QWidget::keyPressEvent(event);
    }
}

void CDialogBase::closeEvent(QCloseEvent* event) {
    // Closing is a cancel; OnCancel decides whether the dialog ends.
    event->ignore();
    // Ending the dialog hides it through done, so the ignored event does not keep it on screen.
    OnCancel();
}
