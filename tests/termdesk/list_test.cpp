// The result list: the comparison of cell texts, column-click sorting, what the
// rows and the header draw, copying and the keys, on the offscreen platform.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include <QPainter>

#include "SkinFolder.h"
#include "platform/ui/Interaction.h"
#include "platform/ui/Screen.h"
#include "termdesk/controls/ListSortKey.h"
#include "termdesk/controls/SortHeaderCtrl.h"
#include "termdesk/controls/XListCtrl.h"

using namespace tdtest;
using platform::ui::Rgb;

namespace {

// Tests the result list from the comparison of two texts up to sorting, drawing, copying and key
// handling, and at the end the header with image boxes. The comparison is tested alone first,
// because the sort tests then use it, or the keys made for it, to judge the order of the rows.
// ListTest fills a real list through Columns and Row. Tests that click or read pixels show the
// window and wait until it is exposed, then send Qt events or grab the viewport. The cursor
// override is shared by the process and cleared after each ListTest.
TEST(ListCompareTest, KindComesFromTheFirstText) {
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        int want;
    };
    // The first text decides the kind and the second is converted to it, so exchanging the
    // operands can change more than the sign: "" against "abc" compares 0 with 0, while "abc"
    // against "" compares texts. As text, "12 kg" sorts before "9 kg" because "1" comes before
    // "9".
    const Case cases[] = {
        {L"3.5", L"10", -1},                                 // numbers, not text
        {L"10", L"3.5", 1},
        {L"", L"0", 0},                                      // empty is the number 0
        {L"", L"abc", 0},                                    // "abc" converts to 0 when "" is first
        {L"abc", L"", 1},                                    // ... and is text when first
        {L"-5", L"-40", 1},                                  // a sign makes text: "-5" > "-40"
        {L"1.2.3", L"1.10", 1},                              // two dots: text
        {L"12 kg", L"9 kg", -1},                             // a unit: text
        {L"24-01-05 10:00:00", L"23-12-31 23:59:59", 1},     // date-times field by field
        {L"23-12-31 23:59:59", L"24-01-05 10:00:00", -1},
        {L"24-01-05 10:00:00", L"24-01-05 10:00:00", 0},
        {L"2024-01-05 10:00:00", L"2023-12-31 23:59:59", 1}, // four-digit year: text
        {L"2024-01-05 10:00:00", L"3", -1},                  // text: "2" < "3"
        {L"b", L"a", 1},
        {L"A", L"A", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareListTexts(c.a, c.b), c.want) << "'" << QString::fromWCharArray(c.a).toStdString() << "' vs '"
                                                      << QString::fromWCharArray(c.b).toStdString() << "'";
        // Descending exchanges the operands, the kind still chosen from the first.
        EXPECT_EQ(CompareListTexts(c.a, c.b, false), -c.want);
    }
    // Leading spaces are skipped and reading stops at the first character that does not belong to
    // the number.
    EXPECT_EQ(LeadingInt(L"  -12abc"), -12);
    // A number too large for int stops at the largest int instead of wrapping round.
    EXPECT_EQ(LeadingInt(L"99999999999"), 2147483647);
    EXPECT_DOUBLE_EQ(LeadingDouble(L" 12.5 kg"), 12.5);
    EXPECT_DOUBLE_EQ(LeadingDouble(L"kg"), 0);
}

// Holds one list of fixed size at 96 DPI, so pixel positions and row heights do not depend on the
// screen. Columns are left to the test, since the header test needs a different set.
class ListTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ui::SetScreenDpiOverride(96);
        list.resize(420, 220);
    }
    // Left in place, the faked cursor position would reach the tests that follow.
    void TearDown() override { platform::ui::ClearCursorPosOverride(); }
    // Columns A, B, a zero-width column Z, then the hidden data and state columns.
    void Columns() {
        list.InsertColumnEx(0, L"A", 0, 120);
        list.InsertColumnEx(1, L"B", 0, 120);
        list.InsertColumnEx(2, L"Z", 0, 0);
        list.InsertColumnEx(3, L"data", 0, 0);
        list.InsertColumnEx(4, L"state", 0, 0);
        list.SetDataColumns(3, 4);
    }
    // Appends at the end and returns the new row's index. The state goes to column 4, from which
    // the row's text colour is taken.
    int Row(const std::wstring& a, const std::wstring& b = L"", const std::wstring& state = L"") {
        const int r = list.InsertItem(list.GetItemCount(), a);
        list.SetItemText(r, 1, b);
        list.SetItemText(r, 4, state);
        return r;
    }
    // Texts from top to bottom as the rows now stand, which shows the outcome of a sort.
    std::vector<std::wstring> Column(int c) {
        std::vector<std::wstring> out;
        for (int r = 0; r < list.GetItemCount(); ++r) out.push_back(list.GetItemText(r, c));
        return out;
    }
    // In viewport coordinates, which suit both the mouse events and the grabbed pictures.
    QPoint CellCentre(int row, int column) {
        return list.visualRect(list.model()->index(row, column)).center();
    }
    // Clicks the middle of the title, away from the edges where a press would start resizing. The
    // event goes to the viewport because that is the widget that receives the mouse in a Qt
    // header.
    void ClickHeader(int column) {
        QHeaderView* h = list.horizontalHeader();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                          QPoint(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2));
    }
    CXListCtrl list;
};

TEST_F(ListTest, ColumnClicksSortDescendingFirstThenToggleAndKeepTheDirection) {
    Columns();
    // Column B puts a "b" before the same number, so A sorts as numbers and B as text.
    for (const wchar_t* t : {L"10", L"3.5", L"200", L"7"}) Row(t, std::wstring(L"b") + t);
    // The sort is expected to overwrite these values, so 1000 and up must not show afterwards.
    for (int r = 0; r < 4; ++r) list.SetItemData(r, 1000 + r);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));

    ClickHeader(0);  // first click: descending
    EXPECT_EQ(Column(0), (std::vector<std::wstring>{L"200", L"10", L"7", L"3.5"}));
    // The application value is the row's index before the sort.
    EXPECT_EQ(list.GetItemData(0), 2);
    EXPECT_EQ(list.GetItemData(3), 1);
    EXPECT_EQ(list.GetItemText(0, 1), L"b200");  // rows move whole
    EXPECT_EQ(list.GetAscending(), 0);

    ClickHeader(0);  // same column: ascending
    EXPECT_EQ(Column(0), (std::vector<std::wstring>{L"3.5", L"7", L"10", L"200"}));
    ClickHeader(1);  // another column: the last direction
    EXPECT_EQ(list.GetSortColumn(), 1);
    EXPECT_EQ(list.GetAscending(), 1);
    // Text order: "b200" comes before "b3.5" because "2" is less than "3".
    EXPECT_EQ(Column(1), (std::vector<std::wstring>{L"b10", L"b200", L"b3.5", L"b7"}));
    EXPECT_EQ(list.GetHeaderCtrl()->GetSortColumn(), 1);
}

TEST_F(ListTest, SortOfOneKindMatchesTheComparisonAndDescendingIsTheReverse) {
    Columns();
    // A fixed seed gives the same texts in each run, so a failure can be repeated.
    std::mt19937 rng(7);
    // Makes 300 texts of one kind: 0 decimal numbers, 1 date-times, 2 plain text. Rows with equal
    // keys need not swap places when the direction changes, so the counter i goes into the texts
    // to keep ties unlikely.
    const auto texts = [&](int kind) {
        std::vector<std::wstring> out;
        for (int i = 0; i < 300; ++i) {
            wchar_t buf[40];
            if (kind == 0) std::swprintf(buf, 40, L"%d.%d", int(rng() % 100000), i);
            if (kind == 1)
                std::swprintf(buf, 40, L"%02d-%02d-%02d %02d:%02d:%02d", int(rng() % 100), int(rng() % 12 + 1),
                              int(rng() % 28 + 1), int(rng() % 24), int(rng() % 60), i % 60);
            if (kind == 2) std::swprintf(buf, 40, L"v%06d-%d", int(rng() % 1000000), i);
            out.push_back(buf);
        }
        return out;
    };
    for (int kind = 0; kind < 3; ++kind) {
        list.DeleteAllItems();
        for (const auto& t : texts(kind)) Row(t);
        list.SortColumn(0, 1);
        const auto up = Column(0);
        // Within one kind the comparison is a consistent order, so checking neighbours is enough.
        for (size_t i = 1; i < up.size(); ++i) ASSERT_LE(CompareListTexts(up[i - 1], up[i]), 0) << kind;
        list.SortColumn(0, 0);
        auto down = Column(0);
        // Turned round, the descending column must be the ascending one, row for row.
        std::reverse(down.begin(), down.end());
        EXPECT_EQ(down, up) << kind;
    }
}

TEST_F(ListTest, HundredThousandMixedRowsSortWithoutFault) {
    Columns();
    std::mt19937 rng(11);
    // Mixes the kinds on purpose. Comparing such texts pair by pair gives no consistent order, as
    // "" equals "abc" but "abc" is greater than "", and std::sort requires one. That is why the
    // result is checked by keys.
    const wchar_t* samples[] = {L"", L"0", L"12", L"3.5", L"abc", L"-5", L"24-01-05 10:00:00", L"12 kg", L"1.2.3",
                                L"99-12-31 23:59:59", L"Ünïcode", L"."};
    std::vector<std::wstring> all;
    for (int i = 0; i < 100000; ++i) {
        std::wstring t = samples[rng() % 12];
        // Half of the texts get a number appended, which can change their kind: "." with 5 becomes
        // the number ".5".
        if (rng() % 2) t += std::to_wstring(rng() % 1000);
        all.push_back(t);
        Row(t);
    }
    list.SortColumn(0, 1);
    auto up = Column(0);
    ASSERT_EQ(up.size(), all.size());
    // Same rows, ordered by the keys.
    auto keys = MakeListSortKeys(up);
    for (size_t i = 1; i < keys.size(); ++i) ASSERT_LE(CompareListKeys(keys[i - 1], keys[i]), 0) << i;
    // Both copies are put into plain text order, so they match only if the sort has neither lost
    // nor doubled a row.
    std::sort(all.begin(), all.end());
    std::sort(up.begin(), up.end());
    EXPECT_EQ(up, all);
}

TEST_F(ListTest, RowsDrawStripesSelectionStateColoursAndCutTexts) {
    Columns();
    Row(L"even", L"", L"Warning");
    Row(L"odd", L"", L"warning");
    Row(L"sel", L"", L"Online");
    Row(std::wstring(300, L'x'));
    list.SelectRow(2);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    EXPECT_EQ(list.rowHeight(0), 18);
    const QImage img = Grab(list.viewport());
    // Column B has no text in these rows, so the pixel shows the bare background; 60 is the middle
    // of its 120 pixels.
    const int x = list.columnViewportPosition(1) + 60;  // empty cell in column B
    // Rows alternate between white and a light stripe, and the selection colour replaces the
    // stripe in row 2.
    EXPECT_EQ(At(img, x, CellCentre(0, 1).y()), Rgb(255, 255, 255));
    EXPECT_EQ(At(img, x, CellCentre(1, 1).y()), Rgb(242, 245, 249));
    EXPECT_EQ(At(img, x, CellCentre(2, 1).y()), Rgb(222, 242, 255));
    EXPECT_EQ(At(img, x, img.height() - 3), Rgb(242, 245, 249));  // below the rows

    // The text's pixels of a row's first cell, told apart by hue (edges are blended).
    const auto has = [&](int row, bool (*ink)(QColor)) {
        const QRect r = list.visualRect(list.model()->index(row, 0));
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int px = r.left(); px <= r.right(); ++px)
                if (ink(img.pixelColor(px, y))) return true;
        return false;
    };
    const auto red = [](QColor c) { return c.red() > 150 && c.green() < 110 && c.blue() < 110; };
    const auto dark = [](QColor c) { return c.red() < 110 && c.green() < 110 && c.blue() < 110; };
    const auto green = [](QColor c) { return c.green() > c.red() + 50 && c.green() > c.blue() + 50; };
    EXPECT_TRUE(has(0, red)) << "Warning is red";
    // State names are compared with their case, so this row keeps the dark default.
    EXPECT_FALSE(has(1, red)) << "warning (other case) is not a state";
    EXPECT_TRUE(has(1, dark));
    EXPECT_TRUE(has(2, green));
    EXPECT_FALSE(has(2, red));

    // 252 characters and three dots make 255; the 300 characters in the cell are not shown in
    // full.
    EXPECT_EQ(list.DisplayText(3, 0), std::wstring(252, L'x') + L"...");
    EXPECT_EQ(list.DisplayText(0, 0), L"even");
    EXPECT_EQ(list.GetStateColor(L"ConfirmedWarning"), Rgb(237, 35, 235));
    // An unknown state falls back to black.
    EXPECT_EQ(list.GetStateColor(L"unknown"), Rgb(0, 0, 0));
}

TEST_F(ListTest, HeaderMarksTheSortedColumnWithATriangle) {
    list.InsertColumnEx(0, L"A", 0, 80);
    list.InsertColumnEx(1, L"B", 0, 80);
    list.InsertColumnEx(2, L"C", 0, 80);
    list.InsertColumnEx(3, L"D", 0, 80);
    Row(L"1");
    Row(L"2");
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    list.SortColumn(2, 0);
    CSortHeaderCtrl* h = list.GetHeaderCtrl();
    const QImage img = Grab(h->viewport());
    // The triangle is found from the right edge of the sorted title, its centre 7 pixels to the
    // left of it.
    const int left2 = h->sectionViewportPosition(2), right2 = left2 + h->sectionSize(2);
    // Descending: a downward triangle, its wide edge at the top (y = 6), its tip near y = 11.
    EXPECT_EQ(At(img, right2 - 7, 7), Rgb(74, 76, 78));
    // Two pixels left of the centre is still inside at y = 7 but outside at y = 9, so the shape
    // narrows downwards.
    EXPECT_EQ(At(img, right2 - 9, 7), Rgb(74, 76, 78));
    EXPECT_NE(At(img, right2 - 9, 9), Rgb(74, 76, 78));
    EXPECT_EQ(At(img, right2 - 7, 9), Rgb(74, 76, 78));
    // The sorted cell is on the darker gradient; the others are white.
    const platform::ui::ColorRef sortedTop = At(img, left2 + 40, 1);
    // Only the red part is checked, as the exact shade depends on the place in the gradient.
    EXPECT_LT(platform::ui::RedOf(sortedTop), 200);
    for (int c : {0, 1, 3}) EXPECT_EQ(At(img, h->sectionViewportPosition(c) + 40, 2), Rgb(255, 255, 255)) << c;
    EXPECT_EQ(At(img, h->sectionViewportPosition(1), 10), Rgb(166, 166, 166));  // frame
    // Ascending points up: wide edge at the bottom.
    list.SortColumn(2, 1);
    const QImage up = Grab(h->viewport());
    // The same two points with the results exchanged: now the shape widens downwards.
    EXPECT_EQ(At(up, right2 - 9, 9), Rgb(74, 76, 78));
    EXPECT_NE(At(up, right2 - 9, 7), Rgb(74, 76, 78));
}

TEST_F(ListTest, CopyKeysCopyTheCellOrTheVisibleColumnsOfTheRow) {
    Columns();
    Row(L"r0", L"s0");
    Row(L"x", L"y");
    // The zero-width, data and state columns get texts so that the copied row can show they are
    // left out.
    list.SetItemText(1, 2, L"zero-width");
    list.SetItemText(1, 3, L"42");
    list.SetItemText(1, 4, L"Online");
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QClipboard* clip = QGuiApplication::clipboard();
    // A known content to start with, so that a key press that copies nothing would be noticed.
    clip->setText(QStringLiteral("before"));

    // Before any mouse move there is no tip, but the copy happens.
    platform::ui::SetCursorPosOverride(list.viewport()->mapToGlobal(CellCentre(1, 0)));
    QTest::keyClick(&list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clip->text(), QStringLiteral("x"));
    EXPECT_EQ(list.TipText(), L"");

    // The move event brings up the tip, while the copy key reads the faked cursor position set
    // below, so both are needed.
    QTest::mouseMove(list.viewport(), CellCentre(1, 1));
    EXPECT_EQ(list.TipText(), L"y");  // the cell tip
    platform::ui::SetCursorPosOverride(list.viewport()->mapToGlobal(CellCentre(1, 1)));
    QTest::keyClick(&list, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    // One "title:text" line for each visible column, and each line ends with CR LF.
    EXPECT_EQ(clip->text(), QStringLiteral("A:x\r\nB:y\r\n"));
    EXPECT_EQ(list.TipText(), L"复制一行数据 完成");
    QTest::keyClick(&list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clip->text(), QStringLiteral("y"));
    EXPECT_EQ(list.TipText(), L"复制单元格数据 完成");
    // Reads the number from the data column set by SetDataColumns; the empty one in row 0 counts
    // as 0.
    EXPECT_EQ(list.GetItemInt(1), 42);
    EXPECT_EQ(list.GetItemInt(0), 0);

    // Below the rows: nothing copied, no tip.
    QTest::mouseMove(list.viewport(), QPoint(10, list.viewport()->height() - 5));
    EXPECT_EQ(list.TipText(), L"");
    platform::ui::SetCursorPosOverride(list.viewport()->mapToGlobal(QPoint(10, list.viewport()->height() - 5)));
    QTest::keyClick(&list, Qt::Key_C, Qt::ControlModifier);
    // Still the text of the last successful copy: a key press outside the rows leaves the
    // clipboard alone.
    EXPECT_EQ(clip->text(), QStringLiteral("y"));
    EXPECT_EQ(list.TipText(), L"");
}

TEST_F(ListTest, SelectAllUnlessSingleAndSpaceChangesNothing) {
    Columns();
    for (int i = 0; i < 5; ++i) Row(std::to_wstring(i));
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    list.SelectRow(1);
    // In a plain Qt view the space key acts on the selection, so this checks that the list keeps
    // it out.
    QTest::keyClick(&list, Qt::Key_Space);
    EXPECT_EQ(list.GetSelectedCount(), 1);
    EXPECT_TRUE(list.IsRowSelected(1));
    QTest::keyClick(&list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(list.GetSelectedCount(), 5);

    list.clearSelection();
    // With single selection Ctrl+A must leave the one selected row as it is.
    list.SetSingleSelection(true);
    list.SelectRow(3);
    QTest::keyClick(&list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(list.GetSelectedCount(), 1);
    // The selection follows its row through a sort.
    list.SortColumn(0, 0);
    EXPECT_TRUE(list.IsRowSelected(1));
    EXPECT_EQ(list.GetItemText(1, 0), L"3");
}

}  // namespace

#include <QSignalSpy>
#include <QTableWidget>

#include "termdesk/controls/XHeaderCtrl.h"

namespace {

// Uses CXHeaderCtrl on a plain table widget, apart from the result list. Each column gets its own
// number as image index, so one picture shows the four cases side by side.
TEST(XHeaderCtrlTest, DrawsBoxesForImageIndicesAndCountsADoubleClickAsAPress) {
    platform::ui::SetScreenDpiOverride(96);
    QTableWidget table(1, 4);
    auto* header = new CXHeaderCtrl(&table);
    // The table takes ownership of the header, so it is not deleted here.
    table.setHorizontalHeader(header);
    table.setHorizontalHeaderLabels({"zero", "one", "two", "three"});
    for (int c = 0; c < 4; ++c) {
        header->resizeSection(c, 90);
        header->SetItemImage(c, c);
    }
    table.resize(420, 120);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    const QImage img = Grab(header->viewport());
    // The box is 13 pixels wide and high at 96 DPI and centred vertically in the header.
    const int s = 13, top = (header->height() - s) / 2;
    // Looks at three things: the frame colour half way down the left edge, white in the first
    // pixel inside the frame, and the green of the mark anywhere inside.
    const auto box = [&](int c) {  // what is drawn in the box of column c
        const int L = header->sectionViewportPosition(c) + header->m_nSpacing;
        struct {
            bool framed, white, green;
        } seen{At(img, L, top + 6) == Rgb(153, 102, 51), At(img, L + 1, top + 1) == Rgb(255, 255, 255), false};
        for (int y = top + 1; y < top + s - 1; ++y)
            for (int x = L + 1; x < L + s - 1; ++x)
                if (At(img, x, y) == Rgb(51, 153, 51)) seen.green = true;
        return seen;
    };
    EXPECT_FALSE(box(0).framed);  // index 0: nothing
    EXPECT_TRUE(box(1).framed && box(1).white && !box(1).green);
    EXPECT_TRUE(box(2).framed && box(2).green);
    EXPECT_TRUE(box(3).framed && box(3).green);
    // Indices 2 and 3 both contain green, so single pixels are checked as well: 3 is green near
    // the middle, and 2 leaves its corner white.
    EXPECT_EQ(At(img, header->sectionViewportPosition(3) + header->m_nSpacing + 5, top + 6), Rgb(51, 153, 51));
    EXPECT_EQ(At(img, header->sectionViewportPosition(2) + header->m_nSpacing + 1, top + 1), Rgb(255, 255, 255));

    // The spy must be connected before the clicks, or it would miss them.
    QSignalSpy presses(header, &QHeaderView::sectionPressed);
    const QPoint at(header->sectionViewportPosition(1) + 45, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);  // a double click: press, release,
    // Qt delivers the second press as a double-click event. A plain QHeaderView reports that as
    // sectionDoubleClicked, so the count of 2 shows that this header also treats it as a press.
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, {}, at); // then the double click itself
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(presses.count(), 2);

    // A title that does not fit is cut with an ellipsis to the width there is.
    QImage surface(200, 30, QImage::Format_RGB32);
    // Painting goes to an image because only the returned width matters here.
    QPainter dc(&surface);
    CXHeaderCtrl::Item item;
    item.text = L"a title much too long for the space it is given";
    // The return value is the width used: all 40 pixels for the cut title, less for "ok" despite
    // the 200 on offer, and 0 for an empty text.
    EXPECT_EQ(header->DrawHeaderItem(&dc, QRect(0, 0, 40, 20), item), 40);
    item.text = L"ok";
    EXPECT_LT(header->DrawHeaderItem(&dc, QRect(0, 0, 200, 20), item), 40);
    item.text.clear();
    EXPECT_EQ(header->DrawHeaderItem(&dc, QRect(0, 0, 200, 20), item), 0);
}

}  // namespace
