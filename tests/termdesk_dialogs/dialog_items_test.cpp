// The dialog layer: the _wtoi-rule parse table, the range check of typed
// numbers, and the exchange functions over controls found by template id.
#include <gtest/gtest.h>

#include <functional>

#include <QComboBox>
#include <QDateEdit>
#include <QTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QWidget>

#include <climits>

#include "platform/ui/Message.h"
#include "termdesk/controls/GuiCheckBox.h"
#include "termdesk/dialogs/DlgItems.h"
#include "termdesk/frame/CommandHelpers.h"
#include "termdesk/frame/CommandForm.h"

// Feeds literal texts to the number parser and its range check, then drives the control helpers on
// live Qt widgets and reads the result back. Widgets are children of a plain QWidget and many
// carry a numeric id set with SetControlId, which is how the dialog-and-id helpers find them;
// other helpers take the widget itself. Each test builds its own widgets, so tests don't depend on
// one another. Inside a test the steps do build on each other: texts, limits, selections and
// output variables carry over from one call to the next.
TEST(ParseWtoi, TableOfTexts) {
    struct Case {
        const wchar_t* text;
        int64_t value;
        int clamped;
        bool number;
        // Set when the number doesn't fit an int. The value field still holds it in 64 bits while
        // clamped goes to the nearer int limit: 4294967297 keeps its value and clamps to INT_MAX
        // instead of wrapping to 1. Past 64 bits the value saturates as well.
        bool overflow;
    } cases[] = {
        {L"120", 120, 120, true, false},
        {L"  \t-45", -45, -45, true, false},
        {L"\r\v\f\n12", 12, 12, true, false},  // every blank the read skips, up to \r
        {L"\x0E12", 0, 0, false, false},           // the character after \r is no blank
        {L"+7", 7, 7, true, false},
        {L"12x", 12, 12, true, false},
        {L"12 34", 12, 12, true, false},
        {L"", 0, 0, false, false},
        {L"   ", 0, 0, false, false},
        {L"abc", 0, 0, false, false},
        {L"-", 0, 0, false, false},
        {L"+-3", 0, 0, false, false},
        {L"- 3", 0, 0, false, false},
        {L"2147483647", 2147483647, INT_MAX, true, false},
        {L"2147483648", 2147483648LL, INT_MAX, true, true},
        {L"4294967297", 4294967297LL, INT_MAX, true, true},
        {L"-2147483648", -2147483648LL, INT_MIN, true, false},
        {L"-2147483649", -2147483649LL, INT_MIN, true, true},
        {L"99999999999999999999999", INT64_MAX, INT_MAX, true, true},
        {L"-99999999999999999999999", INT64_MIN, INT_MIN, true, true},
        {L"007", 7, 7, true, false},
        {L"\x0661\x0662", 0, 0, false, false},  // only ASCII digits count
    };
    for (const Case& c : cases) {
        WtoiResult r = ParseWtoi(c.text);
        QString t = QString::fromWCharArray(c.text);
        EXPECT_EQ(r.value, c.value) << t.toStdString();
        EXPECT_EQ(r.clamped, c.clamped) << t.toStdString();
        EXPECT_EQ(r.number, c.number) << t.toStdString();
        EXPECT_EQ(r.overflow, c.overflow) << t.toStdString();
    }
}

TEST(ParseWtoi, RangeRefusesWhatTheFieldCannotHold) {
    // Starts at a value outside the range below, so a call that returned true without writing
    // would be noticed.
    int64_t v = -1;
    EXPECT_TRUE(ParseIntInRange(L"65535", 0, 65535, &v));
    EXPECT_EQ(v, 65535);
    EXPECT_FALSE(ParseIntInRange(L"65536", 0, 65535, &v));
    EXPECT_FALSE(ParseIntInRange(L"-1", 0, 65535, &v));
    EXPECT_EQ(v, 65535) << "a refused text leaves the value alone";
    // The upper bound lies above INT_MAX, so the check has to use the 64-bit value. The clamped
    // int would turn 4294967295 into 2147483647.
    EXPECT_TRUE(ParseIntInRange(L"4294967295", INT_MIN, 4294967295LL, &v));
    EXPECT_EQ(v, 4294967295LL);
    EXPECT_FALSE(ParseIntInRange(L"4294967296", INT_MIN, 4294967295LL, &v));
    // The twenty nines saturate to INT64_MAX, one above the upper bound given here, so a saturated
    // number is refused and not taken for a real one.
    EXPECT_FALSE(ParseIntInRange(L"99999999999999999999", INT64_MIN + 1, INT64_MAX - 1, &v));
    EXPECT_TRUE(ParseIntInRange(L"", 0, 10, &v));
    EXPECT_EQ(v, 0) << "no number reads as 0, as GetDlgItemInt does";
}

TEST(DlgItems, ExchangeThroughTemplateIds) {
    QWidget dialog;
    // The edit and the check box sit inside this group, so a lookup by id has to search deeper
    // than the dialog's direct children.
    auto* group = new QWidget(&dialog);
    auto* edit = new QLineEdit(group);
    auto* text = new QPlainTextEdit(&dialog);
    auto* box = new CGuiCheckBox(group);
    platform::ui::SetControlId(edit, 4365);
    platform::ui::SetControlId(text, 4368);
    platform::ui::SetControlId(box, 4354);

    // The text is stored as given, blank and trailing letter included. Only reading it as a number
    // skips the blank and stops at the x.
    SetDlgItemText(&dialog, 4365, L" -12x");
    EXPECT_EQ(edit->text(), QString(" -12x"));
    EXPECT_EQ(GetDlgItemInt(&dialog, 4365), -12);
    EXPECT_EQ(GetDlgItemInt(&dialog, 9999), 0) << "a missing id reads as 0";
    EXPECT_EQ(GetDlgItemText(&dialog, 9999), L"");
    // Writing to a missing id has no expectation of its own; the test only has to get past the
    // call.
    SetDlgItemText(&dialog, 9999, L"x");

    CheckDlgButton(&dialog, 4354, true);
    EXPECT_TRUE(box->GetCheck());
    EXPECT_TRUE(IsDlgButtonChecked(&dialog, 4354));
    EXPECT_FALSE(IsDlgButtonChecked(&dialog, 9999));

    LimitDlgItemText(&dialog, 4365, 10);
    EXPECT_EQ(edit->maxLength(), 10);

    // The edit is still empty, so this separator is dropped. The one of the next call goes in, and
    // its three CR LF pairs read back as three plain line feeds.
    AppendDlgItemText(&dialog, 4368, L"first", L"\r\n\r\n\r\n");
    AppendDlgItemText(&dialog, 4368, L"second", L"\r\n\r\n\r\n");
    EXPECT_EQ(GetDlgItemText(&dialog, 4368), L"first\n\n\nsecond") << "no separator before the first text";
}

TEST(DlgItems, PrependStepAndSelectByData) {
    QWidget dialog;
    auto* text = new QPlainTextEdit(&dialog);
    auto* edit = new QLineEdit(&dialog);
    auto* combo = new QComboBox(&dialog);
    platform::ui::SetControlId(text, 4210);
    platform::ui::SetControlId(edit, 4396);
    platform::ui::SetControlId(combo, 4211);

    PrependDlgItemText(&dialog, 4210, L"old", L"");
    PrependDlgItemText(&dialog, 4210, L"new", L"\r\n");
    EXPECT_EQ(GetDlgItemText(&dialog, 4210), L"new\nold") << "text, separator, old content";

    // The lower limit is 1 for each row and is passed in the loop. The step is added first and the
    // sum clamped: -40 + 3 = -37 becomes 1, and 1795 + 10 = 1805 becomes 1800. With a step of 0
    // the text changes only if its number was out of range.
    struct Case {
        const wchar_t* before;
        int delta;
        int max;
        const wchar_t* after;
    } cases[] = {
        {L"5", 1, 99, L"6"},
        {L"99", 1, 99, L"99"},
        {L"1", -1, 99, L"1"},
        {L"0", 0, 99, L"1"},
        {L"", 0, 99, L"1"},
        {L"7x", 0, 99, L"7x"},  // the number stays 7: the text is not rewritten
        {L" 12 ", 0, 99, L" 12 "},
        {L"-40", 3, 99, L"1"},
        {L"99999999999", -1, 99, L"99"},
        {L"1795", 10, 1800, L"1800"},
        {L"1800", 10, 1800, L"1800"},
    };
    for (const Case& c : cases) {
        SetDlgItemText(&dialog, 4396, c.before);
        StepDlgItemNumber(&dialog, 4396, c.delta, 1, c.max);
        EXPECT_EQ(GetDlgItemText(&dialog, 4396), c.after) << c.before << " " << c.delta;
    }

    // Two entries share the data 3 to show that the first match wins. The last entry's data is -1,
    // the same number that reports no match, so finding it must give index 3.
    combo->addItem("all", 0xFF);
    combo->addItem("a", 3);
    combo->addItem("b", 3);
    combo->addItem("last", -1);
    // The dialog-and-id form and the combo form answer alike.
    using Select = std::function<int(int data, bool select)>;
    const std::pair<const char*, Select> forms[] = {
        {"by id", [&](int data, bool select) { return SelectComboByData(&dialog, 4211, data, select); }},
        {"on the combo", [&](int data, bool select) { return SelectComboByData(combo, data, select); }},
    };
    for (const auto& [name, select] : forms) {
        SCOPED_TRACE(name);
        // The form tested before leaves the last entry selected, so each pass starts again from
        // the first.
        combo->setCurrentIndex(0);
        EXPECT_EQ(select(3, false), 1) << "the first entry whose data is 3";
        EXPECT_EQ(combo->currentIndex(), 0) << "found without selecting";
        EXPECT_EQ(select(3, true), 1);
        EXPECT_EQ(combo->currentIndex(), 1);
        EXPECT_EQ(select(-1, true), 3) << "the last entry";
        EXPECT_EQ(combo->currentIndex(), 3);
        EXPECT_EQ(select(9, true), -1);
        EXPECT_EQ(combo->currentIndex(), 3) << "no match leaves the selection";
    }
    EXPECT_EQ(SelectComboByData(&dialog, 9999, 3), -1);
    EXPECT_EQ(SelectComboByData(static_cast<QComboBox*>(nullptr), 3), -1);
}

TEST(ControlItems, PickersTakeTheirFormatsAndTheDaysBounds) {
    QWidget dialog;
    // Both pickers hold more than they display: dd/MM/yy hides the century and h:m hides the
    // seconds. The full 2013 and the 09 seconds expected below can come only from the stored
    // values, not from the shown text.
    auto* date = new QDateEdit(QDate(2013, 7, 31), &dialog);
    auto* time = new QTimeEdit(QTime(8, 5, 9), &dialog);
    date->setDisplayFormat("dd/MM/yy");
    time->setDisplayFormat("h:m");

    SYSTEMTIME st{};
    ASSERT_TRUE(GetPickerDateTime(date, time, &st));
    EXPECT_EQ(SystemTimeToText(st), "2013-07-31 08:05:09");
    // SYSTEMTIME counts weekdays from Sunday as 0, so Wednesday is 3.
    EXPECT_EQ(st.wDayOfWeek, 3) << "a Wednesday";
    EXPECT_FALSE(GetPickerDateTime(date, nullptr, &st));

    // A format is taken only when it is given; true only when both were.
    EXPECT_FALSE(SetPickerFormats({L"yyyy-MM-dd", L""}, date, time));
    // The date format was applied although the call returned false; the result tells whether both
    // formats were set, not whether nothing happened.
    EXPECT_EQ(date->displayFormat(), QString("yyyy-MM-dd"));
    EXPECT_EQ(time->displayFormat(), QString("h:m")) << "an empty format leaves the picker's own";
    EXPECT_FALSE(SetPickerFormats({L"yyyy", L"HH"}, date, nullptr));
    EXPECT_TRUE(SetPickerDefaultFormats(date, time));
    EXPECT_EQ(date->text(), QString("2013-07-31"));
    EXPECT_EQ(time->text(), QString("08:05:09"));

    // A picker that shows a date goes to today; a time picker takes the time of day.
    auto* both = new QDateTimeEdit(QDateTime(QDate(2001, 1, 1), QTime(12, 0)), &dialog);
    // The picker shows a date, so 2001-01-01 moves to today along with noon moving to the last
    // second of the day.
    ASSERT_TRUE(SetPickerDayEnd(both));
    EXPECT_EQ(both->dateTime(), QDateTime(QDate::currentDate(), QTime(23, 59, 59)));
    ASSERT_TRUE(SetPickerDayStart(time));
    EXPECT_EQ(time->time(), QTime(0, 0, 0));
    EXPECT_FALSE(SetPickerDayStart(nullptr));
    EXPECT_EQ(date->date(), QDate(2013, 7, 31)) << "the day helpers leave other pickers alone";
}

TEST(ControlItems, EditsLimitAppendPrependAndStep) {
    QWidget dialog;
    auto* line = new QLineEdit(&dialog);
    QPlainTextEdit* multi = cmdform::MultiEdit(&dialog, 4368, 0, 0, 200, 80, 0);
    // QPlainTextEdit has no maximum length of its own, so the helper has to enforce one. Typing
    // seven letters below must leave the first five.
    ASSERT_TRUE(LimitEditText(multi, 5));
    ASSERT_TRUE(LimitEditText(line, 3));
    EXPECT_FALSE(LimitEditText(&dialog, 3)) << "no edit";
    dialog.show();
    line->setFocus();
    QTest::keyClicks(line, "12345");
    EXPECT_EQ(line->text(), QString("123"));
    multi->setFocus();
    QTest::keyClicks(multi, "abcdefg");
    EXPECT_EQ(multi->toPlainText(), QString("abcde")) << "the multi-line edit is cut back as typed";

    // The limit of 5 has to go first, since the text joined below grows to 12 characters.
    LimitEditText(multi, 0);  // no limit
    multi->clear();
    // A separator belongs to the call that adds text and goes in front of that text. The CR LF
    // here is dropped because the edit is empty, the empty one joins one and two directly, and the
    // bar lands before three.
    AppendEditText(multi, L"one", L"\r\n");
    AppendEditText(multi, L"two", L"");
    AppendEditText(multi, L"three", L"|");
    EXPECT_EQ(multi->toPlainText(), QString("one") + "two|three") << "a separator only between texts";
    EXPECT_EQ(multi->textCursor().position(), multi->toPlainText().size()) << "the caret follows";

    // The limit of 3 from above still holds, and the joined text needs 8 characters.
    line->setMaxLength(100);
    line->setText("old");
    PrependEditText(line, L"new", L", ");
    EXPECT_EQ(line->text(), QString("new, old"));
    EXPECT_EQ(line->cursorPosition(), 0);

    line->setText("1795");
    EXPECT_EQ(StepEditNumber(line, 10, 0, 1800), 1800);
    EXPECT_EQ(line->text(), QString("1800"));
    // A null edit gives 0 and not 1, so no step from an assumed 0 takes place.
    EXPECT_EQ(StepEditNumber(nullptr, 1, 0, 9), 0);
}

TEST(ControlItems, OffsetBetweenControlsAndMovingThem) {
    QWidget dialog;
    auto* group = new QWidget(&dialog);
    group->setGeometry(20, 30, 300, 200);
    auto* a = new QLineEdit(group);  // inside the group: screen positions count
    a->setGeometry(10, 10, 80, 22);
    auto* b = new QLineEdit(&dialog);
    b->setGeometry(200, 100, 60, 22);
    auto* c = new QLineEdit(&dialog);
    c->setGeometry(5, 5, 40, 20);
    platform::ui::SetControlId(a, 3015);
    platform::ui::SetControlId(b, 3013);
    platform::ui::SetControlId(c, 3016);

    int dx = 0, dy = 0;
    // Inside the group at (20, 30), a stands at (30, 40) in the dialog. From there to b at (200,
    // 100) is (170, 60); comparing the raw positions would give (190, 90).
    ASSERT_TRUE(GetCtrlOffset(a, b, &dx, &dy));
    EXPECT_EQ(QPoint(dx, dy), QPoint(170, 60));
    ASSERT_TRUE(GetDlgItemOffset(&dialog, 3013, 3015, &dx, &dy));
    EXPECT_EQ(QPoint(dx, dy), QPoint(-170, -60));
    EXPECT_FALSE(GetDlgItemOffset(&dialog, 3013, 9999, &dx, &dy));

    // The id in the middle has no control. The move has to skip it and still reach 3016.
    const int ids[] = {3013, 9999, 3016};
    MoveControls(&dialog, ids, 3, -7, 4);
    EXPECT_EQ(b->geometry(), QRect(193, 104, 60, 22)) << "moved, size kept";
    EXPECT_EQ(c->geometry(), QRect(-2, 9, 40, 20));
    MoveControls(&dialog, ids, 3, 0, 0);
    EXPECT_EQ(b->pos(), QPoint(193, 104));
    // After the first move b stands at (193, 104), so the offset from a is (163, 64). Moving by
    // its negative with a count of 1 touches only the first id and puts b at (30, 40).
    GetDlgItemOffset(&dialog, 3015, 3013, &dx, &dy);
    MoveControls(&dialog, ids, 1, -dx, -dy);
    // Neither starts at 0, so a call that wrote nothing couldn't pass for a zero offset.
    int left = -1, top = -1;
    GetDlgItemOffset(&dialog, 3015, 3013, &left, &top);
    EXPECT_EQ(QPoint(left, top), QPoint(0, 0)) << "b now stands where a stands";
}
