/*
 * Builds a borderless dialog around a title bar, a shadow and hooks for the derived class.
 * OnCreate makes the title bar and then the body; a resize lays out the title bar before
 * OnSizeBody, and painting draws the background before OnPaintBody, so the hooks find the base's
 * part done. Mouse events on the body go through m_drag, which moves the popup itself.
 */
#include "termdesk/controls/DlgPopupBase.h"

#include <QMouseEvent>
#include <QPainter>

#include "platform/ui/Message.h"
#include "termdesk/controls/ControlHelpers.h"
#include "termdesk/controls/MemDCEx.h"
#include "termdesk/controls/WndPopoTitle.h"

CDlgPopupBase::CDlgPopupBase(int templateId, QWidget* parent)
    : CDialogBase(templateId, parent), m_nTitleHeight(DpiScaleDamped(30)) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
}

CDlgPopupBase::~CDlgPopupBase() = default;

int CDlgPopupBase::OnCreate() {
    if (m_pTitle == nullptr) {
        m_pTitle = new CWndPopoTitle(this);
        platform::ui::SetControlId(m_pTitle, kTitleId);
        m_pTitle->setGeometry(1, 1, std::max(0, width() - 2), m_nTitleHeight);
        m_pTitle->SetHeight(m_nTitleHeight);
    }
    OnCreateBody();
    return 0;
}

bool CDlgPopupBase::OnInitDialog() {
    CDialogBase::OnInitDialog();
    m_shadow.AttachTo(this);
    return true;
}

void CDlgPopupBase::SetTitle(const QString& text) {
    setWindowTitle(text);
    if (m_pTitle) m_pTitle->update();
}

void CDlgPopupBase::MoveChildTo(int x, int y, QWidget* child) { MoveWindowKeepSize(x, y, child); }

void CDlgPopupBase::resizeEvent(QResizeEvent* event) {
    CDialogBase::resizeEvent(event);
    // A resize can come before OnCreate has made the title bar, hence the test. One pixel stays
    // free on each side for the frame: a popup 300 wide gets a bar of 298.
    if (m_pTitle) m_pTitle->setGeometry(1, 1, std::max(0, width() - 2), m_pTitle->Height());
    OnSizeBody(0, width(), height());
    if (!IsFlatDesign()) SetRoundRectRegion(this);
    update();
}

void CDlgPopupBase::paintEvent(QPaintEvent*) {
    QPainter screen(this);
    // Declared after screen and so destroyed before it, while the painter it was given still
    // exists.
    CMemDCEx mem(&screen, QRect(), false);
    DrawDialogBackground(mem.Painter(), platform::ui::Rect{0, 0, width(), height()});
    OnPaintBody(mem.Painter());
}

// A press on the body (no control under it) drags the popup, as a caption would.
void CDlgPopupBase::mousePressEvent(QMouseEvent* event) {
    m_drag.Press(event);
    event->accept();
}

void CDlgPopupBase::mouseMoveEvent(QMouseEvent* event) {
    m_drag.Move(event, this);
    event->accept();
}

void CDlgPopupBase::mouseReleaseEvent(QMouseEvent* event) {
    m_drag.Release(event, this);
    event->accept();
}
