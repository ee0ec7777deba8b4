/*
 * Sizes and places the combo's popup, then lays out the list, the scroll bar and the grip inside
 * it. Create works out the geometry from the item count, the text widths and the room on the
 * screen; after that resizeEvent does the layout, whether the size came from Create or from a drag
 * of the grip. Keys and the wheel are handed to the combo, and events that end the choice are
 * posted to it, so the combo alone decides when the popup goes.
 */
#include "termdesk/controls/DropWnd.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionSizeGrip>

#include "platform/ui/Color.h"
#include "platform/ui/Message.h"
#include "platform/ui/Screen.h"
#include "termdesk/controls/AdvComboBox.h"
#include "termdesk/controls/DropListBox.h"
#include "termdesk/controls/DropScrollBar.h"

CDropWnd::CDropWnd(CAdvComboBox* combo, const std::vector<AdvComboItem>& items, unsigned options)
    : QWidget(combo, Qt::Popup | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint),
      m_pCombo(combo),
      m_items(items),
      m_dwOptions(options) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The press that ends the popup is not replayed to the widget beneath it.
    setAttribute(Qt::WA_NoMouseReplay);
    setMouseTracking(true);
    setFont(combo->font());
    // The scroll bar comes first because the list takes its pointer; the link back is made by
    // SetListBox in Create.
    m_pScrollBar = new CDropScrollBar(this);
    m_pListBox = new CDropListBox(combo, m_pScrollBar, this);
    m_pListBox->SetOptionFlags(options);
    // The application losing activation ends the choice.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive) platform::ui::PostWindowMessage(m_pCombo, WM_COMBO_CLOSE_DROPDOWN, 0, 0);
    });
}

void CDropWnd::Create(const QRect& cs) {
    const QRect screen = m_pCombo->screen() != nullptr ? m_pCombo->screen()->geometry() : QRect(0, 0, 1024, 768);
    const int screenW = screen.width();
    const int screenH = screen.height();
    const int h = std::max(1, m_pListBox->ItemHeight());
    const int n = static_cast<int>(m_items.size());
    // All rows plus the frame's 2 pixels: 10 rows of 16 give 162.
    const int whole = n * h + 2;
    const int d = m_pCombo->GetDropHeight();
    const QRect combo(m_pCombo->mapToGlobal(QPoint(0, 0)), m_pCombo->size());
    // The combo's drop height counts rows. A negative value, or one above the item count, means
    // all of them.
    const bool all = d == -1 || d > n || d < -1;
    int top = cs.y();
    int height = 0;
    if ((screenH - cs.y()) / h < m_pCombo->GetMinDropRows()) {
        // cs.y() is the combo's bottom edge, so room is the space above the combo. With a bottom
        // edge at 1040, a combo 24 high and whole at 162, room is 1016 and the popup spans 854 to
        // 1016, ending where the combo begins. If whole exceeds room, the popup starts at 0 and
        // the rest is reached by scrolling.
        const int room = cs.y() - combo.height();
        if (all) {
            top = std::max(room - whole, 0);
            height = std::min(whole, room - top);
        } else {
            top = std::max(room - d * h - 2, 0);
            height = room - top;
        }
    } else if (all) {
        height = whole;
        if (cs.y() + height > screenH) height = screenH - cs.y();
        // An empty list has a whole of 2; this keeps the popup at least as high as the grip's
        // strip.
        height = std::max(height, kScrollArrow);
    } else {
        height = std::min(d * h, screenH - cs.y()) + 2;
    }
    height = std::max(height, 1);

    int widest = 0;
    for (const AdvComboItem& item : m_items) widest = std::max(widest, m_pListBox->GetTextWidth(item.text));
    // Text 100 wide gives 125. For a creation width of 200 that is below 183, so the popup takes
    // the full 200.
    int w = widest + 8 + kScrollWidth;
    if (w < cs.width() - kScrollWidth) w = cs.width();
    if (w < combo.width()) w = combo.width();
    int x = cs.x();
    // A popup past the right edge moves left: x 1800 and width 200 on a screen 1920 wide give x
    // 1720.
    if (x + w > screenW) x = screenW - w;
    if (x < 0) x = 0;
    if (x == 0) w = std::min(w, screenW);

    m_nMaxWidth = w + 100;
    m_nMaxHeight = height + 100;
    setGeometry(x, top, w, height);
    for (const AdvComboItem& item : m_items) m_pListBox->AddItem(item);
    m_pListBox->show();
    // Qt delivers the resize of a hidden widget when it is shown, so the list does not have its
    // final height yet. The page and range set here are worked out again in resizeEvent during
    // show().
    m_pScrollBar->SetListBox(m_pListBox);
    m_pScrollBar->show();
    show();
}

void CDropWnd::resizeEvent(QResizeEvent*) {
    const int cx = width();
    const int cy = height();
    // A QRect made of two points includes both, hence the -1 terms. At 200 x 100 the list spans x
    // 1 to 181, and the bar and the grip x 184 to 198, one above the other.
    m_rcList = QRect(QPoint(0, 0), QPoint(cx - kScrollWidth - 1, cy - 1)).adjusted(1, 1, -1, -1);
    m_pListBox->setGeometry(m_rcList);
    m_rcScroll = QRect(QPoint(cx - kScrollWidth, 0), QPoint(cx - 1, cy - kScrollArrow - 1)).adjusted(1, 1, -1, -1);
    m_pScrollBar->setGeometry(m_rcScroll);
    m_rcGrip = QRect(QPoint(cx - kScrollWidth, cy - kScrollArrow), QPoint(cx - 1, cy - 1)).adjusted(1, 1, -1, -1);
    if (m_pScrollBar->ListBox() != nullptr) {
        const int page = std::max(1, m_pListBox->GetBottomIndex() - m_pListBox->TopIndex());
        m_pScrollBar->setPageStep(page);
        // A taller popup lowers the maximum. With 20 entries and top index 12, a page growing from
        // 8 to 10 cuts the bar's value to 10, and its signal moves the list along, so no blank
        // rows appear at the end.
        m_pScrollBar->setRange(0, std::max(0, m_pListBox->GetCount() - page));
    }
    update();
}

void CDropWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), platform::ui::ToQColor(platform::ui::SysColor(platform::ui::kColorBtnFace)));
    p.setPen(platform::ui::ToQColor(platform::ui::SysColor(platform::ui::kColor3dDkShadow)));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    QStyleOptionSizeGrip grip;
    grip.initFrom(this);
    grip.rect = m_rcGrip;
    grip.corner = Qt::BottomRightCorner;
    style()->drawControl(QStyle::CE_SizeGrip, &grip, &p, this);
}

void CDropWnd::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (m_bResizing) {
        const int comboWidth = m_pCombo->width();
        // The inner max keeps the upper bound from falling below the lower one, which std::clamp
        // requires.
        const int w = std::clamp(m_nResizeX + pos.x(), comboWidth, std::max(comboWidth, m_nMaxWidth));
        int h = m_nResizeY + pos.y();
        if (h < kScrollArrow) h = kScrollWidth + 1;
        else if (h > m_nMaxHeight) h = m_nMaxHeight;
        else h += 2;
        resize(w, h);
        return;
    }
    setCursor(m_rcGrip.contains(pos) ? Qt::SizeFDiagCursor : Qt::ArrowCursor);
}

void CDropWnd::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (m_rcGrip.contains(pos)) {
        m_bResizing = true;
        // The distance from the pointer to the edge is kept for the whole drag: a press at x 195
        // in a width of 200 stores 5, and a move to x 230 then asks for 235.
        m_nResizeX = width() - pos.x();
        m_nResizeY = height() - pos.y();
        return;
    }
    // The popup sees every press while it is open: one outside it ends the choice.
    if (!rect().contains(pos)) platform::ui::PostWindowMessage(m_pCombo, WM_COMBO_CLOSE_DROPDOWN, 0, 0);
}

void CDropWnd::mouseReleaseEvent(QMouseEvent*) {
    if (!m_bResizing) return;
    m_bResizing = false;
    m_pListBox->repaint();
}

void CDropWnd::keyPressEvent(QKeyEvent* event) { m_pCombo->HandleKey(event); }

void CDropWnd::wheelEvent(QWheelEvent* event) { m_pCombo->HandleWheel(event->angleDelta().y()); }
