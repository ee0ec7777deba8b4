// The dialog layer: the _wtoi-rule parse table, the range check of typed
// numbers, and the exchange functions over controls found by template id.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

#include <climits>

#include "platform/ui/Message.h"
#include "termdesk/controls/GuiCheckBox.h"
#include "termdesk/dialogs/DlgItems.h"

TEST(ParseWtoi, TableOfTexts) {
    struct Case {
        const wchar_t* text;
        int64_t value;
        int clamped;
        bool number;
        bool overflow;
    } cases[] = {
        {L"120", 120, 120, true, false},
        {L"  \t-45", -45, -45, true, false},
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
    int64_t v = -1;
    EXPECT_TRUE(ParseIntInRange(L"65535", 0, 65535, &v));
    EXPECT_EQ(v, 65535);
    EXPECT_FALSE(ParseIntInRange(L"65536", 0, 65535, &v));
    EXPECT_FALSE(ParseIntInRange(L"-1", 0, 65535, &v));
    EXPECT_EQ(v, 65535) << "a refused text leaves the value alone";
    EXPECT_TRUE(ParseIntInRange(L"4294967295", INT_MIN, 4294967295LL, &v));
    EXPECT_EQ(v, 4294967295LL);
    EXPECT_FALSE(ParseIntInRange(L"4294967296", INT_MIN, 4294967295LL, &v));
    EXPECT_FALSE(ParseIntInRange(L"99999999999999999999", INT64_MIN + 1, INT64_MAX - 1, &v));
    EXPECT_TRUE(ParseIntInRange(L"", 0, 10, &v));
    EXPECT_EQ(v, 0) << "no number reads as 0, as GetDlgItemInt does";
}

TEST(DlgItems, ExchangeThroughTemplateIds) {
    QWidget dialog;
    auto* group = new QWidget(&dialog);
    auto* edit = new QLineEdit(group);
    auto* text = new QPlainTextEdit(&dialog);
    auto* box = new CGuiCheckBox(group);
    platform::ui::SetControlId(edit, 4365);
    platform::ui::SetControlId(text, 4368);
    platform::ui::SetControlId(box, 4354);

    SetDlgItemText(&dialog, 4365, L" -12x");
    EXPECT_EQ(edit->text(), QString(" -12x"));
    EXPECT_EQ(GetDlgItemInt(&dialog, 4365), -12);
    EXPECT_EQ(GetDlgItemInt(&dialog, 9999), 0) << "a missing id reads as 0";
    EXPECT_EQ(GetDlgItemText(&dialog, 9999), L"");
    SetDlgItemText(&dialog, 9999, L"x");

    CheckDlgButton(&dialog, 4354, true);
    EXPECT_TRUE(box->GetCheck());
    EXPECT_TRUE(IsDlgButtonChecked(&dialog, 4354));
    EXPECT_FALSE(IsDlgButtonChecked(&dialog, 9999));

    LimitDlgItemText(&dialog, 4365, 10);
    EXPECT_EQ(edit->maxLength(), 10);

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

    struct Case {
        const wchar_t* before;
        int delta;
        const wchar_t* after;
    } cases[] = {
        {L"5", 1, L"6"}, {L"99", 1, L"99"}, {L"1", -1, L"1"}, {L"0", 0, L"1"},
        {L"", 0, L"1"},  {L"7x", 0, L"7"},  {L"-40", 3, L"1"}, {L"99999999999", -1, L"99"},
    };
    for (const Case& c : cases) {
        SetDlgItemText(&dialog, 4396, c.before);
        StepDlgItemNumber(&dialog, 4396, c.delta, 1, 99);
        EXPECT_EQ(GetDlgItemText(&dialog, 4396), c.after) << c.before << " " << c.delta;
    }

    combo->addItem("all", 0xFF);
    combo->addItem("a", 3);
    combo->addItem("b", 3);
    EXPECT_EQ(SelectComboByData(&dialog, 4211, 3, false), 1);
    EXPECT_EQ(combo->currentIndex(), 0) << "found without selecting";
    EXPECT_EQ(SelectComboByData(&dialog, 4211, 3), 1);
    EXPECT_EQ(combo->currentIndex(), 1);
    EXPECT_EQ(SelectComboByData(&dialog, 4211, 9), -1);
    EXPECT_EQ(SelectComboByData(&dialog, 9999, 3), -1);
}
