/*
 * Shows an error balloon under an edit field and takes it away again. ShowError measures the
 * texts, places the window and starts the timer; paintEvent repeats the same margins and font
 * heights, so a change to the layout has to be made in both. The balloon goes at the time-out, at
 * a click on it, or when the watched edit gets a key press or is hidden.
 */
#include "termdesk/controls/EditBalloon.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTimer>

#include "platform/ui/Color.h"
#include "platform/ui/Screen.h"

namespace {
constexpr int kMargin = 8;
constexpr int kIcon = 16;
constexpr int kHideMs = 10000;
}  // namespace

CEditBalloon::CEditBalloon(QWidget* edit)
    : QWidget(edit, Qt::ToolTip | Qt::FramelessWindowHint), m_edit(edit), m_hideTimer(new QTimer(this)) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_hideTimer->setSingleShot(true);
    connect(m_hideTimer, &QTimer::timeout, this, &QWidget::hide);
    // The edit's events pass through eventFilter first; being its child, the balloon is deleted
    // with the edit.
    edit->installEventFilter(this);
}

QRect CEditBalloon::IconRect() const { return QRect(kMargin, kMargin, kIcon, kIcon); }

void CEditBalloon::ShowError(const QString& title, const QString& text) {
    m_title = title;
    m_text = text;
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics fmTitle(bold);
    const QFontMetrics fmText(font());
    const int textWidth = std::max(fmTitle.horizontalAdvance(m_title), fmText.horizontalAdvance(m_text));
    const int width = kMargin + kIcon + kMargin + textWidth + kMargin;
    // The title row is as high as the taller of icon and title. With both fonts 15 high this is 8
    // + 16 + 4 + 15 + 8 = 51.
    const int height = kMargin + std::max(kIcon, fmTitle.height()) + 4 + fmText.height() + kMargin;
    resize(width, height);
    // A quarter of the way along the edit's lower edge: 50 pixels in for an edit 200 wide.
    move(m_edit->mapToGlobal(QPoint(m_edit->width() / 4, m_edit->height())));
    show();
    raise();
    update();
    // Starting a running timer begins its interval anew, so a second error gets the full 10
    // seconds.
    m_hideTimer->start(kHideMs);
}

void CEditBalloon::paintEvent(QPaintEvent*) {
    using platform::ui::SysColor;
    using platform::ui::ToQColor;
    QPainter p(this);
    p.fillRect(rect(), ToQColor(SysColor(platform::ui::kColorInfoBk)));
    p.setPen(ToQColor(SysColor(platform::ui::kColorInfoText)));
    // The outline is drawn one pixel beyond the rectangle's width and height, so without the -1
    // the right and bottom lines would fall outside.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    // The error icon: a red disc with a white cross.
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(220, 40, 40));
    p.setPen(Qt::NoPen);
    p.drawEllipse(IconRect());
    p.setPen(QPen(Qt::white, 2));
    const QRect cross = IconRect().adjusted(5, 5, -5, -5);
    p.drawLine(cross.topLeft(), cross.bottomRight());
    p.drawLine(cross.topRight(), cross.bottomLeft());
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(ToQColor(SysColor(platform::ui::kColorInfoText)));
    QFont bold = font();
    bold.setBold(true);
    const int x = kMargin + kIcon + kMargin;
    p.setFont(bold);
    const QFontMetrics fmTitle(bold);
    // drawText takes the baseline, not the top, so the ascent is added to the top of the line.
    p.drawText(x, kMargin + fmTitle.ascent(), m_title);
    p.setFont(font());
    const QFontMetrics fmText(font());
    p.drawText(x, kMargin + std::max(kIcon, fmTitle.height()) + 4 + fmText.ascent(), m_text);
}

bool CEditBalloon::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit && isVisible() && (event->type() == QEvent::KeyPress || event->type() == QEvent::Hide))
        hide();
    // The event is not consumed: the key that hides the balloon still reaches the edit.
    return false;
}

void CEditBalloon::mousePressEvent(QMouseEvent*) { hide(); }
