// The multi-column list on a 1920 x 1080 offscreen screen, driven by real clicks and
// keys: rows and cell records, choice lists and the in-cell combo, check cells and
// the header check state, the in-place editor, cells without records, and what the
// list draws.
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include "platform/ui/Message.h"
#include "termdesk/controls/DropListBox.h"
#include "termdesk/controls/DropWnd.h"
#include "termdesk/controls/EditMessages.h"
#include "termdesk/controls/MultiListCtrl.h"
#include "termdesk/controls/XCombo.h"
#include "termdesk/controls/XEdit.h"
#include "termdesk/controls/XHeaderCtrl.h"

namespace {

struct Note {
    uint32_t msg;
    uintptr_t row;
    intptr_t column;
    bool operator==(const Note&) const = default;
};
using Notes = std::vector<Note>;

// A dialog holding a list of three columns, recording what the list tells it.
class Dialog : public QWidget {
public:
    explicit Dialog(int rows = 3) {
        setGeometry(100, 100, 600, 400);
        list = new CMultiListCtrl(this);
        list->setGeometry(10, 10, 500, 300);
        list->InsertColumn(0, L"Name", 0, 120);
        list->InsertColumn(1, L"Value", 0, 150);
        list->InsertColumn(2, L"On", 2, 60);
        for (int i = 0; i < rows; ++i) list->InsertItem(i, L"row " + std::to_wstring(i));
        other = new QLineEdit(this);
        other->setGeometry(10, 350, 100, 20);
    }
    bool event(QEvent* event) override {
        if (auto* m = platform::ui::IsWindowMessage(event)) {
            notes.push_back({m->Msg(), m->WParam(), m->LParam()});
            if (onNote) onNote();
            return true;
        }
        return QWidget::event(event);
    }
    void Show() {
        show();
        activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(this));
        list->setFocus();
    }
    QPoint CellCentre(int row, int column) const {
        QRect r;
        list->GetCellRect(row, column, CMultiListCtrl::LVIR_BOUNDS, &r);
        return r.center();
    }
    void Click(int row, int column) { QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CellCentre(row, column)); }

    CMultiListCtrl* list;
    QLineEdit* other;
    Notes notes;
    std::function<void()> onNote;
};

void Flush() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Waits until the combo's closing timers have run.
void WaitCombo(CMultiListCtrl* list) {
    QTest::qWait(40);
    Flush();
    EXPECT_EQ(list->Combo(), nullptr);
}

CellEditRule IntRule(int minimum, int maximum) {
    CellEditRule rule;
    rule.editable = true;
    rule.checkRange = true;
    rule.minValue = minimum;
    rule.maxValue = maximum;
    return rule;
}

}  // namespace

TEST(MultiListTest, RowsCellsAndInvalidIndices) {
    Dialog d;
    CMultiListCtrl* l = d.list;
    EXPECT_EQ(l->InsertItem(-1, L"x"), -1);
    EXPECT_EQ(l->GetItemCount(), 3);
    EXPECT_EQ(l->InsertItem(99, L"last"), 3);  // past the end: appended
    EXPECT_EQ(l->GetItemText(3, 0), L"last");
    for (int c = 0; c < 3; ++c) {
        ASSERT_NE(l->GetCellData(0, c), nullptr);
        EXPECT_EQ(l->GetCellCheck(0, c), -1);
    }
    EXPECT_EQ(l->GetItemData(0), 0u);
    EXPECT_TRUE(l->SetItemData(1, 77));
    EXPECT_EQ(l->GetItemData(1), 77u);
    EXPECT_TRUE(l->SetItemText(1, 2, L"abc"));
    EXPECT_EQ(l->GetItemText(1, 2), L"abc");

    std::vector<std::wstring> items = {L"a"};
    const struct {
        int row, column;
    } bad[] = {{-1, 0}, {4, 0}, {0, -1}, {0, 3}};
    for (const auto& b : bad) {
        SCOPED_TRACE(testing::Message() << b.row << "," << b.column);
        EXPECT_FALSE(l->SetItemText(b.row, b.column, L"t"));
        EXPECT_FALSE(l->SetCellCheck(b.row, b.column, 1));
        EXPECT_FALSE(l->EnableCellEdit(b.row, b.column));
        EXPECT_FALSE(l->SetCellEditRule(b.row, b.column, CellEditRule()));
        EXPECT_FALSE(l->SetCellCombo(b.row, b.column, true, &items, 10, 0, false));
        EXPECT_EQ(l->GetCellCheck(b.row, b.column), -1);
        QRect r;
        EXPECT_FALSE(l->GetCellRect(b.row, b.column, CMultiListCtrl::LVIR_BOUNDS, &r));
    }
    EXPECT_FALSE(l->SetItemData(-1, 1));
    EXPECT_EQ(l->GetItemData(9), 0u);
    EXPECT_FALSE(l->SetCellCombo(0, 1, true, nullptr, 10, 0, false));
    EXPECT_EQ(l->GetHeaderCheckedState(3), -1);
    EXPECT_FALSE(l->SetHeaderCheckedState(-1, 1));
    EXPECT_EQ(l->CountCheckedItems(5), 0);
}

TEST(MultiListTest, ColumnRectsAndWidths) {
    Dialog d;
    CMultiListCtrl* l = d.list;
    l->InsertColumn(3, L"Tail", 0, 40);
    QRect r0, r3;
    ASSERT_TRUE(l->GetCellRect(0, 0, CMultiListCtrl::LVIR_BOUNDS, &r0));
    EXPECT_EQ(r0.left(), 0);
    EXPECT_EQ(r0.right() + 1, 120);
    // Column 0 ends where the next column of some width begins.
    l->SetColumnWidthEx(1, 0);
    const int spaced = 2 * l->GetHeaderCtrl()->m_nSpacing;
    EXPECT_EQ(l->GetColumnWidth(1), spaced);
    l->GetHeaderCtrl()->resizeSection(1, 0);
    ASSERT_TRUE(l->GetCellRect(0, 0, CMultiListCtrl::LVIR_BOUNDS, &r0));
    EXPECT_EQ(r0.right() + 1, 120);
    ASSERT_TRUE(l->GetCellRect(0, 3, CMultiListCtrl::LVIR_BOUNDS, &r3));
    EXPECT_EQ(r3.left(), 180);
    // Automatic widths: the widest text (or the title) with insets, then the spacing.
    l->SetItemText(1, 2, L"a rather long text");
    l->SetColumnWidthEx(2, CMultiListCtrl::LVSCW_AUTOSIZE);
    const int text = QFontMetrics(l->font()).horizontalAdvance("a rather long text");
    EXPECT_EQ(l->GetColumnWidth(2), text + 10 + spaced);
    l->SetColumnWidthEx(3, CMultiListCtrl::LVSCW_AUTOSIZE_USEHEADER);
    const int title = QFontMetrics(l->GetHeaderCtrl()->font()).horizontalAdvance("Tail");
    EXPECT_EQ(l->GetColumnWidth(3), title + spaced + spaced);
}

TEST(MultiListTest, ChoiceListsAreClampedSortedAndCopied) {
    Dialog d;
    CMultiListCtrl* l = d.list;
    {
        std::vector<std::wstring> three = {L"x", L"y", L"z"};
        ASSERT_TRUE(l->SetCellCombo(0, 1, true, &three, 10, 7, false));
        EXPECT_EQ(l->GetItemText(0, 1), L"x");
        std::vector<std::wstring> fruit = {L"banana", L"Apple", L"cherry"};
        ASSERT_TRUE(l->SetCellCombo(1, 1, true, &fruit, 10, 2, true));
        EXPECT_EQ(fruit, (std::vector<std::wstring>{L"Apple", L"banana", L"cherry"}));
        EXPECT_EQ(l->GetItemText(1, 1), L"cherry");
        std::vector<std::wstring> empty;
        ASSERT_TRUE(l->SetCellCombo(2, 1, true, &empty, 10, 0, false));
        EXPECT_EQ(l->GetItemText(2, 1), L"");
    }  // the caller's arrays are gone: the list keeps its own copies
    d.Show();
    d.Click(1, 1);
    ASSERT_NE(l->Combo(), nullptr);
    EXPECT_EQ(l->Combo()->GetCount(), 3);
    EXPECT_EQ(l->Combo()->GetLBText(0), L"Apple");
    EXPECT_EQ(l->Combo()->GetCurSel(), 2);
    QTest::keyClick(l->Combo(), Qt::Key_Escape);
    WaitCombo(l);
    EXPECT_EQ(l->GetItemText(1, 1), L"cherry");
    EXPECT_FALSE(l->IsModified());
    EXPECT_TRUE(d.notes.empty());
}

TEST(MultiListTest, InitialChoiceAfterAnEmptyEntryNamesTheArraysEntry) {
    Dialog d;
    CMultiListCtrl* l = d.list;
    std::vector<std::wstring> items = {L"", L"one", L"two"};
    ASSERT_TRUE(l->SetCellCombo(0, 1, true, &items, 10, 2, false));
    l->SetItemText(0, 1, L"something else");
    d.Show();
    d.Click(0, 1);
    ASSERT_NE(l->Combo(), nullptr);
    EXPECT_EQ(l->Combo()->GetCount(), 2);  // the empty entry is not offered
    EXPECT_EQ(l->Combo()->CurrentText(), L"two");
    EXPECT_EQ(l->GetItemText(0, 1), L"two");
}

TEST(MultiListTest, ComboChoiceByMouseIsWrittenMarkedAndReported) {
    Dialog d;
    CMultiListCtrl* l = d.list;
    std::vector<std::wstring> items = {L"low", L"mid", L"high"};
    ASSERT_TRUE(l->SetCellCombo(1, 1, true, &items, 10, 1, false));
    d.Show();
    d.Click(1, 1);
    CXCombo* combo = l->Combo();
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(l->GetCurSel(), 1);  // the click selected the row first
    EXPECT_EQ(combo->CurrentText(), L"mid");
    // Over the cell: its top one pixel higher, its left one pixel further right.
    QRect cell;
    l->GetCellRect(1, 1, CMultiListCtrl::LVIR_BOUNDS, &cell);
    const QPoint cellScreen = l->viewport()->mapToGlobal(cell.topLeft());
    EXPECT_EQ(l->ComboScreenRect().topLeft(), cellScreen + QPoint(1, -1));
    EXPECT_EQ(combo->mapToGlobal(QPoint(0, 0)), cellScreen + QPoint(1, -1));

    QTest::mouseClick(combo, Qt::LeftButton);
    ASSERT_TRUE(combo->IsDropped());
    CDropListBox* drop = combo->DropWnd()->ListBox();
    const int h = drop->ItemHeight();
    const QPoint item2(10, 2 * h + h / 2);
    QTest::mouseMove(drop, QPoint(10, h / 2));  // the list follows the pointer
    QTest::mouseMove(drop, item2);
    QTest::mouseClick(drop, Qt::LeftButton, {}, item2);
    Flush();
    WaitCombo(l);
    EXPECT_EQ(l->GetItemText(1, 1), L"high");
    EXPECT_TRUE(l->GetCellData(1, 1)->modified);
    EXPECT_TRUE(l->IsModified());
    EXPECT_EQ(d.notes, (Notes{{WM_XLISTCTRL_COMBO_SELECTION, 1, 1}}));

    // Later openings select the entry that matches the cell text; a choice of the same
    // text by Enter is reported but marks nothing new.
    d.notes.clear();
    d.Show();
    d.Click(1, 1);
    ASSERT_NE(l->Combo(), nullptr);
    EXPECT_EQ(l->Combo()->GetCurSel(), 2);
    QTest::keyClick(l->Combo(), Qt::Key_Return);
    WaitCombo(l);
    EXPECT_EQ(d.notes, (Notes{{WM_XLISTCTRL_COMBO_SELECTION, 1, 1}}));

    // A cell text that matches nothing selects item 0.
    l->SetItemText(1, 1, L"gone");
    d.Show();
    d.Click(1, 1);
    ASSERT_NE(l->Combo(), nullptr);
    EXPECT_EQ(l->Combo()->GetCurSel(), 0);
}

TEST(MultiListTest, ComboClosesWhenTheFocusLeavesOrAnotherChoiceCellOpens) {
    Dialog d;
    CMultiListCtrl* l = d.list;
    std::vector<std::wstring> items = {L"a", L"b", L"c"};
    l->SetCellCombo(0, 1, true, &items, 10, 0, false);
    l->SetCellCombo(1, 1, true, &items, 10, 0, false);
    d.Show();
    d.Click(0, 1);
    ASSERT_NE(l->Combo(), nullptr);
    QTest::keyClick(l->Combo(), Qt::Key_Down);  // b
    // Clicking another control: the focus loss applies the choice.
    QTest::mouseClick(d.other, Qt::LeftButton);
    WaitCombo(l);
    EXPECT_EQ(l->GetItemText(0, 1), L"b");
    EXPECT_EQ(d.notes, (Notes{{WM_XLISTCTRL_COMBO_SELECTION, 0, 1}}));

    // A click on the next choice cell finishes the open combo first, then opens one.
    d.notes.clear();
    d.Show();
    d.Click(0, 1);
    QTest::keyClick(l->Combo(), Qt::Key_Down);  // c
    d.Click(1, 1);
    ASSERT_NE(l->Combo(), nullptr);
    EXPECT_EQ(l->GetItemText(0, 1), L"c");
    EXPECT_EQ(d.notes, (Notes{{WM_XLISTCTRL_COMBO_SELECTION, 0, 1}}));
    QTest::qWait(40);
    Flush();
    // The new combo survives the old one's timers (they were stopped when it closed).
    ASSERT_NE(l->Combo(), nullptr);
    QTest::keyClick(l->Combo(), Qt::Key_Escape);
    WaitCombo(l);
    EXPECT_EQ(l->GetItemText(1, 1), L"a");
}

// A parent may change the list while it is told of a change: the list reads nothing
// it held before the message.
TEST(MultiListTest, ParentThatClearsTheListOnANotification) {
    Dialog d;
    CMultiListCtrl* l = d.list;
    std::vector<std::wstring> items = {L"a", L"b"};
    l->SetCellCombo(0, 1, true, &items, 10, 0, false);
    l->SetCellCombo(1, 1, true, &items, 10, 0, false);
    l->SetCellCheck(2, 2, 0);
    d.Show();
    d.Click(0, 1);
    QTest::keyClick(l->Combo(), Qt::Key_Down);
    d.onNote = [l]() { l->DeleteAllItems(); };
    d.Click(1, 1);  // applies the waiting combo, whose parent then clears the list
    EXPECT_EQ(d.notes, (Notes{{WM_XLISTCTRL_COMBO_SELECTION, 0, 1}}));
    EXPECT_EQ(l->GetItemCount(), 0);
    EXPECT_EQ(l->Combo(), nullptr);
    Flush();

    for (int i = 0; i < 3; ++i) l->InsertItem(i, L"row");
    l->SetCellCheck(2, 2, 0);
    l->SetHeaderCheckedState(2, 1);
    d.notes.clear();
    d.Click(2, 2);
    EXPECT_EQ(d.notes, (Notes{{WM_XLISTCTRL_CHECKBOX_CLICKED, 2, 2}}));
    EXPECT_EQ(l->GetItemCount(), 0);
}

TEST(MultiListTest, CheckCellsAndTheHeaderCheckState) {
    Dialog d;
    CMultiListCtrl* l = d.list;
    for (int row = 0; row < 3; ++row) ASSERT_TRUE(l->SetCellCheck(row, 2, 0));
    ASSERT_TRUE(l->SetHeaderCheckedState(2, 1));
    d.Show();
    d.Click(0, 2);
    EXPECT_EQ(l->GetCellCheck(0, 2), 1);
    EXPECT_TRUE(l->GetCellData(0, 2)->modified);
    d.Click(1, 2);
    d.Click(2, 2);
    EXPECT_EQ(l->GetHeaderCheckedState(2), 2);
    d.Click(1, 2);
    EXPECT_EQ(l->GetCellCheck(1, 2), 0);
    EXPECT_EQ(l->GetHeaderCheckedState(2), 1);
    EXPECT_EQ(d.notes, (Notes{{WM_XLISTCTRL_CHECKBOX_CLICKED, 0, 2},
                              {WM_XLISTCTRL_CHECKBOX_CLICKED, 1, 2},
                              {WM_XLISTCTRL_CHECKBOX_CLICKED, 2, 2},
                              {WM_XLISTCTRL_CHECKBOX_CLICKED, 1, 2}}));
    EXPECT_EQ(l->CountCheckedItems(2), 2);

    // A heading click sets every box from state 1 and clears them from 2; nothing is sent.
    d.notes.clear();
    const QHeaderView* header = l->GetHeaderCtrl();
    const QPoint heading(header->sectionViewportPosition(2) + 10, header->height() / 2);
    QTest::mouseClick(l->GetHeaderCtrl()->viewport(), Qt::LeftButton, {}, heading);
    EXPECT_EQ(l->GetHeaderCheckedState(2), 2);
    EXPECT_EQ(l->CountCheckedItems(2), 3);
    QTest::mouseClick(l->GetHeaderCtrl()->viewport(), Qt::LeftButton, {}, heading);
    EXPECT_EQ(l->GetHeaderCheckedState(2), 1);
    EXPECT_EQ(l->CountCheckedItems(2), 0);
    EXPECT_TRUE(d.notes.empty());

    // A row without a box keeps the state at 1; a column of state 0 ignores heading clicks.
    l->SetCellCheck(2, 2, -1);
    l->SetCellCheck(0, 2, 1);
    l->SetCellCheck(1, 2, 1);
    EXPECT_EQ(l->GetHeaderCheckedState(2), 1);
    l->SetCellCheck(0, 1, 0);
    const QPoint heading1(header->sectionViewportPosition(1) + 10, header->height() / 2);
    QTest::mouseClick(l->GetHeaderCtrl()->viewport(), Qt::LeftButton, {}, heading1);
    EXPECT_EQ(l->GetHeaderCheckedState(1), 0);
    EXPECT_EQ(l->GetCellCheck(0, 1), 0);
}

TEST(MultiListTest, EditorWritesRestoresAndReports) {
    Dialog d;
    CMultiListCtrl* l = d.list;
    l->SetItemText(0, 1, L"12");
    l->SetCellEditRule(0, 1, IntRule(0, 50));
    l->EnableCellEdit(1, 1);
    l->SetItemText(1, 1, L"old");
    d.Show();
    d.Click(0, 1);
    CXEdit* edit = l->Editor();
    ASSERT_TRUE(edit->isVisible());
    EXPECT_TRUE(l->IsEditing());
    EXPECT_EQ(platform::ui::ControlId(edit), CMultiListCtrl::kEditorId);
    EXPECT_EQ(edit->text(), "12");
    EXPECT_EQ(edit->selectedText(), "12");
    // Over the cell: 2 pixels in, 4 narrower, one pixel taller.
    QRect cell;
    l->GetCellRect(0, 1, CMultiListCtrl::LVIR_BOUNDS, &cell);
    const QPoint origin = l->viewport()->geometry().topLeft();
    EXPECT_EQ(edit->geometry(), QRect(cell.topLeft() + origin + QPoint(2, 0), QSize(cell.width() - 4, cell.height() + 1)));
    QTest::keyClicks(edit, "42");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(edit->isVisible());
    EXPECT_FALSE(l->IsEditing());
    EXPECT_EQ(l->GetItemText(0, 1), L"42");
    EXPECT_TRUE(l->GetCellData(0, 1)->modified);
    EXPECT_EQ(d.notes, (Notes{{WM_XLISTCTRL_EDIT_END, 0, 1}}));

    // A cleared text restores the saved one, marks nothing, and still reports.
    d.notes.clear();
    d.Click(1, 1);
    ASSERT_TRUE(edit->isVisible());
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), "");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(l->GetItemText(1, 1), L"old");
    EXPECT_FALSE(l->GetCellData(1, 1)->modified);
    EXPECT_EQ(d.notes, (Notes{{WM_XLISTCTRL_EDIT_END, 1, 1}}));

    // Escape puts the saved text back and sends nothing.
    d.notes.clear();
    d.Click(1, 1);
    QTest::keyClicks(edit, "new");
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(edit->isVisible());
    EXPECT_FALSE(l->IsEditing());
    EXPECT_EQ(l->GetItemText(1, 1), L"old");
    EXPECT_TRUE(d.notes.empty());
}

TEST(MultiListTest, InvalidEntryKeepsTheEditorOpenAndNoSecondEditStarts) {
    Dialog d;
    CMultiListCtrl* l = d.list;
    l->SetCellEditRule(0, 1, IntRule(0, 50));
    l->SetItemText(0, 1, L"5");
    l->EnableCellEdit(1, 1);
    l->SetItemText(1, 1, L"other");
    d.Show();
    d.Click(0, 1);
    CXEdit* edit = l->Editor();
    QTest::keyClicks(edit, "99");
    QTest::keyClick(edit, Qt::Key_Return);
    Flush();
    EXPECT_TRUE(edit->isVisible());
    EXPECT_TRUE(l->IsEditing());
    EXPECT_TRUE(d.notes.empty());
    EXPECT_EQ(l->GetItemText(0, 1), L"5");
    d.Click(1, 1);  // the editor stays on the first cell
    Flush();
    EXPECT_EQ(edit->text(), "99");
    // Cleared, the entry is valid and the first cell gets its own text back.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_FALSE(l->IsEditing());
    EXPECT_EQ(l->GetItemText(0, 1), L"5");
    EXPECT_EQ(l->GetItemText(1, 1), L"other");
    EXPECT_FALSE(l->IsModified());
    EXPECT_EQ(d.notes, (Notes{{WM_XLISTCTRL_EDIT_END, 0, 1}}));
}

TEST(MultiListTest, NarrowColumnsOpenNoEditorOrCombo) {
    Dialog d;
    CMultiListCtrl* l = d.list;
    std::vector<std::wstring> items = {L"a"};
    l->EnableCellEdit(0, 1);
    l->SetCellCombo(0, 2, true, &items, 10, 0, false);
    d.Show();
    for (const int width : {4, 5}) {
        SCOPED_TRACE(width);
        l->GetHeaderCtrl()->resizeSection(1, width);
        l->GetHeaderCtrl()->resizeSection(2, width);
        d.Click(0, 1);
        EXPECT_EQ(l->Editor()->isVisible(), width >= 5);
        if (l->Editor()->isVisible()) QTest::keyClick(l->Editor(), Qt::Key_Escape);
        d.Click(0, 2);
        EXPECT_EQ(l->Combo() != nullptr, width >= 5);
        if (l->Combo() != nullptr) {
            QTest::keyClick(l->Combo(), Qt::Key_Escape);
            WaitCombo(l);
        }
    }
}

TEST(MultiListTest, ScrollBarPressEndsTheEditOnce) {
    Dialog d(40);
    CMultiListCtrl* l = d.list;
    l->EnableCellEdit(0, 1);
    d.Show();
    d.Click(0, 1);
    QTest::keyClicks(l->Editor(), "x");
    QScrollBar* bar = l->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - 30));
    Flush();
    EXPECT_FALSE(l->Editor()->isVisible());
    EXPECT_EQ(l->GetItemText(0, 1), L"x");
    EXPECT_EQ(d.notes, (Notes{{WM_XLISTCTRL_EDIT_END, 0, 1}}));
    // Scrolled: the cell rectangles still are where the view draws the cells.
    ASSERT_GT(bar->value(), 0);
    for (const int row : {0, bar->value(), 39}) {
        QRect r;
        l->GetCellRect(row, 1, CMultiListCtrl::LVIR_BOUNDS, &r);
        EXPECT_EQ(r, l->visualRect(l->model()->index(row, 1))) << row;
    }
}

// Cells of a column added after the row have no record: every operation treats
// them as cells without cell data, and the row's array is never read past its end.
TEST(MultiListTest, CellsBeyondTheRowsArrayHaveNoCellData) {
    Dialog d(2);
    CMultiListCtrl* l = d.list;
    l->InsertColumn(3, L"Later", 0, 80);
    l->InsertItem(2, L"new row");
    EXPECT_NE(l->GetCellData(2, 3), nullptr);
    EXPECT_EQ(l->GetCellData(0, 3), nullptr);
    EXPECT_EQ(l->GetCellCheck(0, 3), -1);
    EXPECT_FALSE(l->SetCellCheck(0, 3, 1));
    EXPECT_FALSE(l->EnableCellEdit(0, 3));
    EXPECT_TRUE(l->SetItemText(0, 3, L"text"));  // the text is the view's, not the record's
    EXPECT_TRUE(l->SetCellCheck(2, 3, 1));
    EXPECT_TRUE(l->SetHeaderCheckedState(3, 1));
    EXPECT_TRUE(l->SetCellCheck(2, 3, 1));
    EXPECT_EQ(l->GetHeaderCheckedState(3), 1);  // rows without a box count as unchecked
    d.Show();
    l->SelectRow(1, false);
    d.Click(0, 3);
    EXPECT_EQ(l->GetCurSel(), 1);  // swallowed: no selection change
    EXPECT_FALSE(l->Editor()->isVisible());
    EXPECT_TRUE(d.notes.empty());
    l->grab();  // painting reads no record either

    // Deleting frees the arrays (LeakSanitizer checks at exit); the list is reusable.
    EXPECT_TRUE(l->DeleteItem(0));
    EXPECT_FALSE(l->DeleteItem(5));
    EXPECT_EQ(l->GetItemText(0, 0), L"row 1");
    EXPECT_TRUE(l->DeleteAllItems());
    EXPECT_EQ(l->GetItemCount(), 0);
    EXPECT_EQ(l->InsertItem(0, L"again"), 0);
    EXPECT_NE(l->GetCellData(0, 3), nullptr);
}

TEST(MultiListTest, PaintsCheckBoxCellsTextCellsAndSelection) {
    Dialog d(2);
    CMultiListCtrl* l = d.list;
    l->SetCellCheck(0, 2, 1);
    l->SetCellCheck(1, 2, 0);
    l->SetItemText(1, 1, L"value");
    d.Show();
    const QImage picture = l->viewport()->grab().toImage();
    QRect cell;
    l->GetCellRect(0, 2, CMultiListCtrl::LVIR_BOUNDS, &cell);
    // The box: centred (no text), side = height - 1, framed in 0x996633.
    const int side = cell.height() - 1;
    const int left = cell.left() + cell.width() / 2 - side / 2 - 1;
    const QColor frame(0x33, 0x66, 0x99);
    EXPECT_EQ(picture.pixelColor(left, cell.top() + side / 2), frame);
    EXPECT_EQ(picture.pixelColor(left + side - 1, cell.top() + side / 2), frame);
    EXPECT_EQ(picture.pixelColor(left - 1, cell.top() + side / 2), QColor(Qt::white));
    auto countMark = [&](int row) {
        QRect r;
        l->GetCellRect(row, 2, CMultiListCtrl::LVIR_BOUNDS, &r);
        int n = 0;
        for (int y = r.top(); y < r.top() + r.height(); ++y)
            for (int x = r.left(); x < r.left() + r.width(); ++x)
                if (picture.pixelColor(x, y) == QColor(0x33, 0x99, 0x33)) ++n;
        return n;
    };
    EXPECT_GT(countMark(0), 10);
    EXPECT_EQ(countMark(1), 0);

    // The selected row's first cell in highlight colours while the list has the focus;
    // without full-row selection the other cells stay white.
    l->SelectRow(1, false);
    l->setFocus();
    QImage selected = l->viewport()->grab().toImage();
    QRect c0, c1;
    l->GetCellRect(1, 0, CMultiListCtrl::LVIR_BOUNDS, &c0);
    l->GetCellRect(1, 1, CMultiListCtrl::LVIR_BOUNDS, &c1);
    EXPECT_EQ(selected.pixelColor(c0.left() + 2, c0.top() + 2), QColor(0, 120, 215));
    EXPECT_EQ(selected.pixelColor(c1.right() - 2, c1.top() + 2), QColor(Qt::white));
    l->SetFullRowSelect(true);
    selected = l->viewport()->grab().toImage();
    EXPECT_EQ(selected.pixelColor(c1.right() - 2, c1.top() + 2), QColor(0, 120, 215));

    // An empty list paints the window colour under the header.
    l->DeleteAllItems();
    const QImage empty = l->viewport()->grab().toImage();
    EXPECT_EQ(empty.pixelColor(empty.width() / 2, 40), QColor(Qt::white));
    EXPECT_EQ(l->EmptyText(), L" ");
}

TEST(MultiListTest, ToolIdsAndTips) {
    Dialog d;
    CMultiListCtrl* l = d.list;
    l->SetCellToolTip(2, 1, std::wstring(100, L'x'));
    EXPECT_EQ(l->OnToolHitTest(d.CellCentre(2, 1)), 2 * 1000 + 1 + 1);
    EXPECT_EQ(l->OnToolHitTest(QPoint(400, 5)), -1);  // right of the columns
    EXPECT_EQ(l->OnToolTipText(2002), std::wstring(80, L'x'));
    EXPECT_EQ(l->OnToolTipText(0), L"");
    EXPECT_EQ(l->OnToolTipText(1), L"");
}

TEST(MultiListTest, KeysMoveTheSelectionAndKeepItInView) {
    Dialog d(40);
    CMultiListCtrl* l = d.list;
    d.Show();
    ASSERT_TRUE(l->SelectRow(0, true));
    QTest::keyClick(l, Qt::Key_Down);
    EXPECT_EQ(l->GetCurSel(), 1);
    for (int i = 0; i < 3; ++i) QTest::keyClick(l, Qt::Key_PageDown);
    const int row = l->GetCurSel();
    EXPECT_GT(row, 20);
    QRect r;
    l->GetCellRect(row, 0, CMultiListCtrl::LVIR_BOUNDS, &r);
    EXPECT_TRUE(l->viewport()->rect().contains(r)) << row;
    EXPECT_FALSE(l->SelectRow(40, true));
}
