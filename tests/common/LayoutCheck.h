// The geometry check of a window's controls, read from the widgets (never from
// pixels). A fault is
//   - a visible control that leaves its parent;
//   - two visible sibling controls that overlap. A group box (CXGroupBox,
//     QGroupBox) frames its siblings: one inside the frame, under the caption
//     band, is in its place; one that crosses the frame or the caption band sits
//     on the box;
//   - a label or a button whose text needs more room than the control has (one
//     line measured with the control's font; a label that wraps or holds line
//     feeds by the height of its lines).
// The walk goes into dialogs, plain container widgets and the contents of scroll
// areas, not into the inner parts of Qt's own composite widgets (combo boxes,
// spin boxes, lists), which lay themselves out. UI thread only.
#pragma once

#include <QAbstractButton>
#include <QDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>
#include <QSplitter>
#include <QString>
#include <QTextDocument>
#include <QWidget>

#include <string>
#include <vector>

#include "platform/ui/Message.h"
#include "termdesk/controls/CxButton.h"
#include "termdesk/controls/GuiCheckBox.h"
#include "termdesk/controls/XGroupBox.h"

namespace fleettest {

// How a control is named in a fault: its class, its control id and its text.
inline std::string DescribeControl(const QWidget* w) {
    std::string name = w->metaObject()->className();
    if (dynamic_cast<const CXGroupBox*>(w)) name = "CXGroupBox";
    if (dynamic_cast<const CCxButton*>(w)) name = "CCxButton";
    if (dynamic_cast<const CGuiCheckBox*>(w)) name = "CGuiCheckBox";
    if (const int id = platform::ui::ControlId(w)) name += " " + std::to_string(id);
    QString text;
    if (auto* l = qobject_cast<const QLabel*>(w)) text = l->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) text = b->text();
    if (auto* g = dynamic_cast<const CXGroupBox*>(w)) text = g->Text();
    if (!text.isEmpty()) name += " \"" + text.left(40).replace('\n', ' ').toStdString() + "\"";
    const QRect r = w->geometry();
    return name + " at " + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
           "x" + std::to_string(r.height());
}

// The room a group box leaves its framed siblings, in its parent's coordinates;
// empty when the control is no group box.
inline QRect GroupInterior(const QWidget* w) {
    if (auto* g = dynamic_cast<const CXGroupBox*>(w)) {
        const int band = QFontMetrics(g->font()).height() + 1;
        return w->geometry().adjusted(2, band, -2, -2);
    }
    if (auto* g = qobject_cast<const QGroupBox*>(w)) return g->contentsRect().translated(g->pos());
    return {};
}

// Widgets whose children are controls of the window (and not the parts of a
// composite widget).
inline bool IsContainer(const QWidget* w) {
    const QMetaObject* m = w->metaObject();
    return qobject_cast<const QDialog*>(w) || m == &QWidget::staticMetaObject || m == &QFrame::staticMetaObject ||
           qobject_cast<const QGroupBox*>(w) || qobject_cast<const QSplitter*>(w);
}

// A control's text is cut: it needs more than the control's room.
inline bool TextIsCut(const QWidget* w, std::string* need) {
    QString text;
    QFont font = w->font();
    int room = w->width(), extra = 0;
    bool wraps = false;
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        if (l->textFormat() == Qt::RichText || Qt::mightBeRichText(l->text())) return false;
        text = l->text();
        room = l->contentsRect().width() - 2 * l->margin() - 2 * std::max(0, l->indent());
        wraps = l->wordWrap() || text.contains('\n');
    } else if (auto* b = dynamic_cast<const CCxButton*>(w)) {
        text = b->text();
        font = b->DrawFont();
        extra = 4;  // a line of frame on either side
    } else if (auto* c = dynamic_cast<const CGuiCheckBox*>(w)) {
        text = c->text();
        extra = c->BoxRect().right + 4;
    } else if (auto* b = qobject_cast<const QAbstractButton*>(w)) {
        text = b->text();
        const QSize hint = b->sizeHint();
        if (hint.width() > w->width()) {
            *need = std::to_string(hint.width()) + " wide";
            return !text.isEmpty();
        }
        return false;
    } else {
        return false;
    }
    text.remove('&');
    if (text.trimmed().isEmpty()) return false;
    const QFontMetrics fm(font);
    if (wraps) {
        const int height = fm.boundingRect(QRect(0, 0, room, 100000), Qt::TextWordWrap, text).height();
        *need = std::to_string(height) + " high";
        return height > w->height();
    }
    const int width = fm.horizontalAdvance(text) + extra;
    *need = std::to_string(width) + " wide";
    return width > room || fm.height() > w->height() + 2;
}

inline void CollectLayoutFaults(const QWidget* parent, const std::string& where, std::vector<std::string>& faults) {
    std::vector<const QWidget*> shown;
    for (const QWidget* c : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!c->isWindow() && c->isVisibleTo(parent) && !c->geometry().isEmpty()) shown.push_back(c);
    for (size_t i = 0; i < shown.size(); ++i) {
        const QWidget* a = shown[i];
        if (!parent->rect().contains(a->geometry()))
            faults.push_back(where + DescribeControl(a) + " leaves its parent of " + std::to_string(parent->width()) +
                             "x" + std::to_string(parent->height()));
        std::string need;
        if (TextIsCut(a, &need)) faults.push_back(where + DescribeControl(a) + " cuts its text (" + need + ")");
        for (size_t j = i + 1; j < shown.size(); ++j) {
            const QWidget* b = shown[j];
            if (!a->geometry().intersects(b->geometry())) continue;
            const QRect inA = GroupInterior(a), inB = GroupInterior(b);
            if (inA.contains(b->geometry()) || inB.contains(a->geometry())) continue;
            faults.push_back(where + DescribeControl(a) + (inA.isEmpty() && inB.isEmpty() ? " overlaps " : " sits on ") +
                             DescribeControl(b));
        }
        if (auto* scroll = qobject_cast<const QScrollArea*>(a)) {
            if (scroll->widget()) CollectLayoutFaults(scroll->widget(), where + DescribeControl(a) + " / ", faults);
        } else if (IsContainer(a)) {
            CollectLayoutFaults(a, where + DescribeControl(a) + " / ", faults);
        }
    }
}

// Every fault of the window's visible controls, each named with the path of
// containers it lies in.
inline std::vector<std::string> LayoutFaults(const QWidget* window) {
    std::vector<std::string> faults;
    CollectLayoutFaults(window, "", faults);
    return faults;
}

}  // namespace fleettest
