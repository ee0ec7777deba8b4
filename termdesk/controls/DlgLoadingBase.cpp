/*
 * Plays the theme's animation while a caller's event is pending. OnInitDialog builds and places
 * the picture and starts a poll timer; a tick tests the event and the elapsed time, and the one
 * that finds the wait over posts WM_LOADING_DONE, whose handler ends the dialog. SetWaitEvent has
 * to come before the dialog is created, because the timer starts only in OnInitDialog and only
 * with an event.
 */
#include "termdesk/controls/DlgLoadingBase.h"

#include <QGuiApplication>
#include <QScreen>

#include "platform/core/Tick.h"
#include "platform/ui/Message.h"
#include "platform/ui/Timer.h"
#include "termdesk/controls/PictureEx.h"

CDlgLoadingBase::CDlgLoadingBase(int templateId, QWidget* parent) : CDialogBase(templateId, parent) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
}

CDlgLoadingBase::~CDlgLoadingBase() {
    if (m_pPicture) m_pPicture->Clear();
}

void CDlgLoadingBase::SetWaitEvent(platform::ManualResetEvent& event, uint32_t timeoutMs) {
    m_hEvent = &event;
    m_dwTimeout = timeoutMs;
}

bool CDlgLoadingBase::OnInitDialog() {
    CDialogBase::OnInitDialog();
    m_pPicture = new CPictureEx(this);
    platform::ui::SetControlId(m_pPicture, kPictureId);
    m_pPicture->setAttribute(Qt::WA_TransparentForMouseEvents);
    const std::wstring path = GetPathManager()->GetThemePath() + L"loading.gif";
    if (m_pPicture->LoadFromFile(path.c_str())) {
        m_pPicture->SetBackground(RGB(255, 255, 255));
        const QSize size = m_pPicture->GetPictureSize();
        if (size.width() > 0 && size.height() > 0) {
            setGeometry(0, 0, size.width(), size.height());
            m_pPicture->setGeometry(0, 0, size.width(), size.height());
        }
    }
    // Centred on the parent's window, else on the screen.
    const QWidget* over = parentWidget() ? parentWidget()->window() : nullptr;
    QRect area = over ? over->frameGeometry() : QRect();
    if (area.isEmpty() && QGuiApplication::primaryScreen()) area = QGuiApplication::primaryScreen()->availableGeometry();
    // Half the popup's size is taken off the centre: a 100 x 60 popup over a centre of (400, 300)
    // lands at (350, 270).
    if (!area.isEmpty()) move(area.center() - QPoint(width() / 2, height() / 2));
    // White is see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    m_pPicture->SetColorKey(true);
    m_pPicture->Play();
    if (m_hEvent != nullptr) {
        m_dwStart = platform::GetTickCount();
        platform::ui::SetTimer(this, kPollTimer, kPollMs);
    }
    return true;
}

intptr_t CDlgLoadingBase::OnWindowMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam, bool* handled) {
    if (msg == platform::ui::WM_TIMER_MSG && wParam == static_cast<uintptr_t>(kPollTimer)) {
        *handled = true;
        // The wait ends at a tick, not at the moment of the event: one set 1,200 ms after the
        // start is noticed at about 2,000 ms.
        if (!m_bDone && m_hEvent != nullptr)
            m_bDone = m_hEvent->IsSet() || platform::TickDiff(platform::GetTickCount(), m_dwStart) >= m_dwTimeout;
        if (m_bDone) {
            // The timer stops before the post, so no later tick adds a second WM_LOADING_DONE.
            platform::ui::KillTimer(this, kPollTimer);
            platform::ui::PostWindowMessage(this, WM_LOADING_DONE, 0, 0);
        }
        return 0;
    }
    if (msg == WM_LOADING_DONE) {
        *handled = true;
        // The base's OnOK by name: the override of this class is empty, so a virtual call would
        // leave the popup open.
        CDialogBase::OnOK();
        return 0;
    }
    return CDialogBase::OnWindowMessage(msg, wParam, lParam, handled);
}
