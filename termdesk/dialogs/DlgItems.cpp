#include "termdesk/dialogs/DlgItems.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateEdit>
#include <QTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>

#include <algorithm>
#include <climits>

#include "basekit/foundation/theme/DrawHelpers.h"
#include "platform/core/Time.h"
#include "platform/ui/Combo.h"
#include "platform/ui/Message.h"
#include "termdesk/controls/GuiCheckBox.h"

WtoiResult ParseWtoi(std::wstring_view text) {
    WtoiResult r;
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || (text[i] >= L'\t' && text[i] <= L'\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    // Accumulated as a negative number so that INT64_MIN stays exact.
    int64_t acc = 0;
    bool huge = false;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        r.number = true;
        int digit = int(text[i] - L'0');
        if (acc < (INT64_MIN + digit) / 10) huge = true;
        else acc = acc * 10 - digit;
    }
    if (huge) acc = INT64_MIN;
    int64_t value = negative ? acc : (acc == INT64_MIN ? INT64_MAX : -acc);
    r.value = value;
    r.overflow = huge || value > INT_MAX || value < INT_MIN;
    r.clamped = value > INT_MAX ? INT_MAX : (value < INT_MIN ? INT_MIN : int(value));
    return r;
}

bool ParseIntInRange(std::wstring_view text, int64_t min, int64_t max, int64_t* out) {
    WtoiResult r = ParseWtoi(text);
    if (r.value == INT64_MAX || r.value == INT64_MIN || r.value < min || r.value > max) return false;
    if (out) *out = r.value;
    return true;
}

QWidget* DlgItem(const QWidget* dialog, int id) { return dialog ? platform::ui::GetDlgItem(dialog, id) : nullptr; }

std::wstring GetDlgItemText(const QWidget* dialog, int id) {
    QWidget* w = DlgItem(dialog, id);
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text().toStdWString();
    if (auto* e = qobject_cast<QPlainTextEdit*>(w)) return e->toPlainText().toStdWString();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text().toStdWString();
    return {};
}

void SetDlgItemText(QWidget* dialog, int id, const std::wstring& text) {
    QWidget* w = DlgItem(dialog, id);
    QString t = QString::fromStdWString(text);
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(t);
    else if (auto* e = qobject_cast<QPlainTextEdit*>(w)) e->setPlainText(t);
    else if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(t);
}

int GetDlgItemInt(const QWidget* dialog, int id) { return ParseWtoi(GetDlgItemText(dialog, id)).clamped; }

bool IsDlgButtonChecked(const QWidget* dialog, int id) {
    QWidget* w = DlgItem(dialog, id);
    if (auto* box = dynamic_cast<CGuiCheckBox*>(w)) return box->GetCheck();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->isChecked();
    return false;
}

void CheckDlgButton(QWidget* dialog, int id, bool checked) {
    QWidget* w = DlgItem(dialog, id);
    if (auto* box = dynamic_cast<CGuiCheckBox*>(w)) box->SetCheck(checked);
    else if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setChecked(checked);
}

void LimitDlgItemText(QWidget* dialog, int id, int length) {
    if (auto* e = qobject_cast<QLineEdit*>(DlgItem(dialog, id))) e->setMaxLength(length > 0 ? length : 32767);
}

void AppendDlgItemText(QWidget* dialog, int id, const std::wstring& text, const std::wstring& separator) {
    QWidget* w = DlgItem(dialog, id);
    if (auto* e = qobject_cast<QPlainTextEdit*>(w)) {
        QString all = e->toPlainText();
        if (!all.isEmpty()) all += QString::fromStdWString(separator);
        all += QString::fromStdWString(text);
        e->setPlainText(all);
        e->moveCursor(QTextCursor::End);
        e->ensureCursorVisible();
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        QString all = e->text();
        if (!all.isEmpty()) all += QString::fromStdWString(separator);
        e->setText(all + QString::fromStdWString(text));
        e->end(false);
    }
}

bool GetDlgPickerDateTime(const QWidget* dialog, int dateId, int timeId, SYSTEMTIME* out) {
    auto* date = qobject_cast<QDateEdit*>(DlgItem(dialog, dateId));
    auto* time = qobject_cast<QTimeEdit*>(DlgItem(dialog, timeId));
    if (!date || !time || !out) return false;
    const QDate d = date->date();
    const QTime t = time->time();
    SYSTEMTIME st{};
    st.wYear = uint16_t(d.year());
    st.wMonth = uint16_t(d.month());
    st.wDayOfWeek = uint16_t(d.dayOfWeek() % 7);
    st.wDay = uint16_t(d.day());
    st.wHour = uint16_t(t.hour());
    st.wMinute = uint16_t(t.minute());
    st.wSecond = uint16_t(t.second());
    *out = st;
    return true;
}

void SetDlgPickerFormats(QWidget* dialog, int dateId, int timeId) {
    if (auto* date = qobject_cast<QDateEdit*>(DlgItem(dialog, dateId))) date->setDisplayFormat("yyyy-MM-dd");
    if (auto* time = qobject_cast<QTimeEdit*>(DlgItem(dialog, timeId))) time->setDisplayFormat("HH:mm:ss");
}

bool SetDlgPickerDateTime(QWidget* dialog, int dateId, int timeId, const SYSTEMTIME& st) {
    auto* date = qobject_cast<QDateEdit*>(DlgItem(dialog, dateId));
    auto* time = qobject_cast<QTimeEdit*>(DlgItem(dialog, timeId));
    const QDate d(st.wYear, st.wMonth, st.wDay);
    const QTime t(st.wHour, st.wMinute, st.wSecond);
    if (!date || !time || st.wYear == 0 || !d.isValid() || !t.isValid()) return false;
    date->setDate(d);
    time->setTime(t);
    return true;
}

void SetDlgPickerDayStart(QWidget* dialog, int timeId) {
    if (auto* time = qobject_cast<QTimeEdit*>(DlgItem(dialog, timeId))) time->setTime(QTime(0, 0, 0));
}

void SetDlgPickerDayEnd(QWidget* dialog, int timeId) {
    if (auto* time = qobject_cast<QTimeEdit*>(DlgItem(dialog, timeId))) time->setTime(QTime(23, 59, 59));
}

void SetDlgPickersToday(QWidget* dialog, int beginDateId, int beginTimeId, int endDateId, int endTimeId) {
    SetDlgPickerFormats(dialog, beginDateId, beginTimeId);
    SetDlgPickerFormats(dialog, endDateId, endTimeId);
    SYSTEMTIME day = platform::GetLocalTime();
    day.wHour = day.wMinute = day.wSecond = 0;
    day.wMilliseconds = 0;
    SetDlgPickerDateTime(dialog, beginDateId, beginTimeId, day);
    day.wHour = 23;
    day.wMinute = day.wSecond = 59;
    SetDlgPickerDateTime(dialog, endDateId, endTimeId, day);
}

int StepDlgItemNumber(QWidget* dialog, int id, int delta, int min, int max) {
    const std::wstring old = GetDlgItemText(dialog, id);
    const int64_t stepped = std::clamp<int64_t>(int64_t(ParseWtoi(old).clamped) + delta, min, max);
    const std::wstring text = std::to_wstring(stepped);
    if (text != old) SetDlgItemText(dialog, id, text);
    return int(stepped);
}

void PrependDlgItemText(QWidget* dialog, int id, const std::wstring& text, const std::wstring& separator) {
    QWidget* w = DlgItem(dialog, id);
    const QString head = QString::fromStdWString(text + separator);
    if (auto* e = qobject_cast<QPlainTextEdit*>(w)) {
        e->setPlainText(head + e->toPlainText());
        e->moveCursor(QTextCursor::Start);
        e->ensureCursorVisible();
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setText(head + e->text());
        e->home(false);
    }
}

int SelectComboByData(QWidget* dialog, int id, int data, bool select) {
    auto* combo = qobject_cast<QComboBox*>(DlgItem(dialog, id));
    if (!combo) return -1;
    for (int i = 0; i < combo->count(); ++i) {
        bool ok = false;
        if (combo->itemData(i).toInt(&ok) == data && ok) {
            if (select) combo->setCurrentIndex(i);
            return i;
        }
    }
    return -1;
}

void FillDlgComboCodes(QWidget* dialog, int id, int first, int last, std::wstring (*name)(int)) {
    auto* combo = qobject_cast<QComboBox*>(DlgItem(dialog, id));
    if (!combo) return;
    for (int code = first; code <= last; ++code) ComboInsertItem(combo, name(code), code);
    combo->setCurrentIndex(0);
}

intptr_t GetDlgComboData(const QWidget* dialog, int id) {
    auto* box = qobject_cast<QComboBox*>(DlgItem(dialog, id));
    return box ? platform::ui::ComboItemData(box, box->currentIndex()) : 0;
}
