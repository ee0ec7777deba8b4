/*
 * Drives list cells and dialog buttons with Qt mouse and key events, so tests pass through the
 * controls' own event handling. Cell positions come from GetCellRect, and the clicks go to the
 * list's viewport. EditCell and ChooseCell first click the cell to bring up its editor or combo,
 * then send the keys to that control.
 */
#include "ListInput.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include "platform/ui/Message.h"
#include "termdesk/controls/MultiListCtrl.h"
#include "termdesk/controls/XCombo.h"
#include "termdesk/controls/XEdit.h"

namespace areatest {
namespace {
QPoint CellCentre(CMultiListCtrl* list, int row, int column) {
    QRect r;
    list->GetCellRect(row, column, CMultiListCtrl::LVIR_BOUNDS, &r);
    return r.center();
}
}  // namespace

void ClickCell(CMultiListCtrl* list, int row, int column) {
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CellCentre(list, row, column));
}

void ClickBox(CMultiListCtrl* list, int row) {
    QRect r;
    list->GetCellRect(row, 0, CMultiListCtrl::LVIR_BOUNDS, &r);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 8, r.center().y()));
}

void DoubleClickCell(CMultiListCtrl* list, int row, int column) {
    // Press and release, then the double click itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CellCentre(list, row, column));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, CellCentre(list, row, column));
}

void ClickButton(QWidget* dlg, int id) {
    QWidget* w = platform::ui::GetDlgItem(dlg, id);
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_NE(w, nullptr) << id;
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
}

void EditCell(CMultiListCtrl* list, int row, int column, const QString& text) {
    ClickCell(list, row, column);
    CXEdit* edit = list->Editor();
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(edit->isVisible()) << row << "," << column;
    // The typed text replaces the selection. With an empty text nothing is typed and the old
    // content stays.
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

void ChooseCell(CMultiListCtrl* list, int row, int column, int index) {
    ClickCell(list, row, column);
    CXCombo* combo = list->Combo();
    ASSERT_NE(combo, nullptr);
    // Moves downwards only, so `index` must not lie before the current choice. From choice 0 to
    // index 2 it presses Down twice.
    for (int i = combo->GetCurSel(); i < index; ++i) QTest::keyClick(combo, Qt::Key_Down);
    QTest::keyClick(combo, Qt::Key_Return);
    // Gives events and short timers started by the choice time to run before the caller looks at
    // the list.
    QTest::qWait(40);
    QCoreApplication::processEvents();
}
}  // namespace areatest
