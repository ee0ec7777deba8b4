/*
 * Moves values between dialog controls and plain C++ types. The functions taking a dialog and an
 * id find the control through DlgItem and mostly pass it to a twin that works on the control
 * itself, so the rules for text, pickers and stepping live in one place. A missing control travels
 * on as a null pointer, which the casts and checks turn into an empty result or no action. Typed
 * numbers go through ParseWtoi, whose clamped result serves the int readers and whose 64-bit value
 * serves the range check.
 */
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

// Reads in three steps: blanks, one sign, digits. " -12x" gives -12 with number set, while "-"
// gives 0 with number false.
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
        // Tests before multiplying, because signed overflow is undefined. The division rounds
        // toward zero, so the bound is the lowest acc for which acc * 10 - digit still fits. Once
        // huge is set it stays set, whatever digits follow.
        if (acc < (INT64_MIN + digit) / 10) huge = true;
        else acc = acc * 10 - digit;
    }
    if (huge) acc = INT64_MIN;
    // INT64_MIN has no positive counterpart, so it becomes INT64_MAX instead of being negated. For
    // "12" acc is -12 and the value 12.
    int64_t value = negative ? acc : (acc == INT64_MIN ? INT64_MAX : -acc);
    r.value = value;
    r.overflow = huge || value > INT_MAX || value < INT_MIN;
    r.clamped = value > INT_MAX ? INT_MAX : (value < INT_MIN ? INT_MIN : int(value));
    return r;
}

// The two 64-bit extremes mark saturated input, so they are refused even when min and max would
// admit them. On failure out keeps its old value; a null out makes this a pure check.
bool ParseIntInRange(std::wstring_view text, int64_t min, int64_t max, int64_t* out) {
    WtoiResult r = ParseWtoi(text);
    if (r.value == INT64_MAX || r.value == INT64_MIN || r.value < min || r.value > max) return false;
    if (out) *out = r.value;
    return true;
}

QWidget* DlgItem(const QWidget* dialog, int id) { return dialog ? platform::ui::GetDlgItem(dialog, id) : nullptr; }

// Kinds other than these three, a combo box for instance, read as empty text.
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

// Numbers beyond the int range saturate: "99999999999" gives INT_MAX.
int GetDlgItemInt(const QWidget* dialog, int id) { return ParseWtoi(GetDlgItemText(dialog, id)).clamped; }

bool IsDlgButtonChecked(const QWidget* dialog, int id) {
    QWidget* w = DlgItem(dialog, id);
    // CGuiCheckBox is tried first so that its own check state decides; CheckDlgButton uses the
    // same order, which keeps reading and writing in step.
    if (auto* box = dynamic_cast<CGuiCheckBox*>(w)) return box->GetCheck();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->isChecked();
    return false;
}

void CheckDlgButton(QWidget* dialog, int id, bool checked) {
    QWidget* w = DlgItem(dialog, id);
    if (auto* box = dynamic_cast<CGuiCheckBox*>(w)) box->SetCheck(checked);
    else if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setChecked(checked);
}

void LimitDlgItemText(QWidget* dialog, int id, int length) { LimitEditText(DlgItem(dialog, id), length); }

void AppendDlgItemText(QWidget* dialog, int id, const std::wstring& text, const std::wstring& separator) {
    AppendEditText(DlgItem(dialog, id), text, separator);
}

namespace {
// The cast to the common base class accepts QDateEdit and QTimeEdit alike, and gives null for any
// other control.
QDateTimeEdit* Picker(const QWidget* dialog, int id) { return qobject_cast<QDateTimeEdit*>(DlgItem(dialog, id)); }
}  // namespace

bool GetDlgPickerDateTime(const QWidget* dialog, int dateId, int timeId, SYSTEMTIME* out) {
    return GetPickerDateTime(Picker(dialog, dateId), Picker(dialog, timeId), out);
}

void SetDlgPickerFormats(QWidget* dialog, int dateId, int timeId) {
    SetPickerDefaultFormats(Picker(dialog, dateId), Picker(dialog, timeId));
}

bool SetDlgPickerDateTime(QWidget* dialog, int dateId, int timeId, const SYSTEMTIME& st) {
    auto* date = qobject_cast<QDateEdit*>(DlgItem(dialog, dateId));
    auto* time = qobject_cast<QTimeEdit*>(DlgItem(dialog, timeId));
    const QDate d(st.wYear, st.wMonth, st.wDay);
    const QTime t(st.wHour, st.wMinute, st.wSecond);
    // Everything is checked before the first write, so a bad value such as 30 February cannot
    // leave one picker changed and the other not.
    if (!date || !time || st.wYear == 0 || !d.isValid() || !t.isValid()) return false;
    date->setDate(d);
    time->setTime(t);
    return true;
}

void SetDlgPickerDayStart(QWidget* dialog, int timeId) { SetPickerDayStart(Picker(dialog, timeId)); }

void SetDlgPickerDayEnd(QWidget* dialog, int timeId) { SetPickerDayEnd(Picker(dialog, timeId)); }

void SetDlgPickersToday(QWidget* dialog, int beginDateId, int beginTimeId, int endDateId, int endTimeId) {
    SetDlgPickerFormats(dialog, beginDateId, beginTimeId);
    SetDlgPickerFormats(dialog, endDateId, endTimeId);
    // The clock is read once for both ends, so a call around midnight cannot give the pair two
    // different days.
    SYSTEMTIME day = platform::GetLocalTime();
    day.wHour = day.wMinute = day.wSecond = 0;
    day.wMilliseconds = 0;
    SetDlgPickerDateTime(dialog, beginDateId, beginTimeId, day);
    day.wHour = 23;
    day.wMinute = day.wSecond = 59;
    SetDlgPickerDateTime(dialog, endDateId, endTimeId, day);
}

int StepDlgItemNumber(QWidget* dialog, int id, int delta, int min, int max) {
    return StepEditNumber(DlgItem(dialog, id), delta, min, max);
}

void PrependDlgItemText(QWidget* dialog, int id, const std::wstring& text, const std::wstring& separator) {
    PrependEditText(DlgItem(dialog, id), text, separator);
}

int SelectComboByData(QWidget* dialog, int id, int data, bool select) {
    return SelectComboByData(qobject_cast<QComboBox*>(DlgItem(dialog, id)), data, select);
}

int SelectComboByData(QComboBox* combo, int data, bool select) {
    if (!combo) return -1;
    for (int i = 0; i < combo->count(); ++i) {
        bool ok = false;
        // An entry whose data is no number converts to 0 with ok false; without the test on ok it
        // would match a search for 0.
        if (combo->itemData(i).toInt(&ok) == data && ok) {
            if (select) combo->setCurrentIndex(i);
            return i;
        }
    }
    return -1;
}

// Entries already in the box are not removed, so a refill needs the box cleared first. name is
// called once for each code, both ends included.
void FillDlgComboCodes(QWidget* dialog, int id, int first, int last, std::wstring (*name)(int)) {
    auto* combo = qobject_cast<QComboBox*>(DlgItem(dialog, id));
    if (!combo) return;
    for (int code = first; code <= last; ++code) ComboInsertItem(combo, name(code), code);
    combo->setCurrentIndex(0);
}

// A result of 0 may also be the data of a selected entry, so it does not prove that nothing is
// selected.
intptr_t GetDlgComboData(const QWidget* dialog, int id) {
    auto* box = qobject_cast<QComboBox*>(DlgItem(dialog, id));
    return box ? platform::ui::ComboItemData(box, box->currentIndex()) : 0;
}

bool GetPickerDateTime(const QDateTimeEdit* date, const QDateTimeEdit* time, SYSTEMTIME* out) {
    if (!date || !time || !out) return false;
    const QDate d = date->date();
    const QTime t = time->time();
    SYSTEMTIME st{};
    st.wYear = uint16_t(d.year());
    st.wMonth = uint16_t(d.month());
    // Qt counts Monday as 1 to Sunday as 7, SYSTEMTIME Sunday as 0 to Saturday as 6; the remainder
    // turns 7 into 0 and leaves the rest.
    st.wDayOfWeek = uint16_t(d.dayOfWeek() % 7);
    st.wDay = uint16_t(d.day());
    st.wHour = uint16_t(t.hour());
    st.wMinute = uint16_t(t.minute());
    st.wSecond = uint16_t(t.second());
    *out = st;
    return true;
}

// The static object lives until the program ends, so callers may keep the reference.
const PickerFormats& PickerDisplayFormats() {
    static const PickerFormats formats{L"yyyy-MM-dd", L"HH:mm:ss"};
    return formats;
}

// The pickers are handled separately: with one missing, the other still takes its format although
// the result is false.
bool SetPickerFormats(const PickerFormats& formats, QDateTimeEdit* date, QDateTimeEdit* time) {
    bool dateSet = false, timeSet = false;
    if (date && !formats.date.empty()) {
        date->setDisplayFormat(QString::fromStdWString(formats.date));
        dateSet = true;
    }
    if (time && !formats.time.empty()) {
        time->setDisplayFormat(QString::fromStdWString(formats.time));
        timeSet = true;
    }
    return dateSet && timeSet;
}

bool SetPickerDefaultFormats(QDateTimeEdit* date, QDateTimeEdit* time) {
    return SetPickerFormats(PickerDisplayFormats(), date, time);
}

namespace {
// Shared by the day-start and day-end setters. A picker that shows a date is moved to today as
// well, so a date chosen earlier in it is lost.
bool SetPickerToday(QDateTimeEdit* picker, const QTime& time) {
    if (!picker) return false;
    const SYSTEMTIME now = platform::GetLocalTime();
    // A picker without date sections keeps Qt's fixed date.
    if (picker->displayedSections() & QDateTimeEdit::DateSections_Mask)
        picker->setDate(QDate(now.wYear, now.wMonth, now.wDay));
    picker->setTime(time);
    return true;
}
}  // namespace

bool SetPickerDayStart(QDateTimeEdit* picker) { return SetPickerToday(picker, QTime(0, 0, 0)); }

bool SetPickerDayEnd(QDateTimeEdit* picker) { return SetPickerToday(picker, QTime(23, 59, 59)); }

bool LimitEditText(QWidget* edit, int max) {
    if (auto* e = qobject_cast<QLineEdit*>(edit)) {
        // 32767 is QLineEdit's own default length, so a limit of 0 or less puts the edit back to
        // that.
        e->setMaxLength(max > 0 ? max : 32767);
        return true;
    }
    // Multi-line edits made by cmdform::MultiEdit cut their text back to this.
    if (auto* e = qobject_cast<QPlainTextEdit*>(edit)) {
        // QPlainTextEdit has no length limit of its own, so the number is left as a dynamic
        // property, with 0 standing for no limit. Setting it does not shorten text already there.
        e->setProperty("maxLength", max > 0 ? max : 0);
        return true;
    }
    return false;
}

void AppendEditText(QWidget* edit, const std::wstring& text, const std::wstring& separator) {
    if (auto* e = qobject_cast<QPlainTextEdit*>(edit)) {
        QString all = e->toPlainText();
        if (!all.isEmpty()) all += QString::fromStdWString(separator);
        all += QString::fromStdWString(text);
        e->setPlainText(all);
        // setPlainText puts the caret back at the start, so it has to be moved to the end before
        // the view can follow it.
        e->moveCursor(QTextCursor::End);
        e->ensureCursorVisible();
    } else if (auto* e = qobject_cast<QLineEdit*>(edit)) {
        QString all = e->text();
        if (!all.isEmpty()) all += QString::fromStdWString(separator);
        e->setText(all + QString::fromStdWString(text));
        e->end(false);
    }
}

void PrependEditText(QWidget* edit, const std::wstring& text, const std::wstring& separator) {
    // The separator is added even when the edit is empty, unlike in AppendEditText: text "a" with
    // separator ";" gives "a;" in an empty edit.
    const QString head = QString::fromStdWString(text + separator);
    if (auto* e = qobject_cast<QPlainTextEdit*>(edit)) {
        e->setPlainText(head + e->toPlainText());
        e->moveCursor(QTextCursor::Start);
        e->ensureCursorVisible();
    } else if (auto* e = qobject_cast<QLineEdit*>(edit)) {
        e->setText(head + e->text());
        e->home(false);
    }
}

int StepEditNumber(QWidget* edit, int delta, int min, int max) {
    // Lets just the two edit kinds through, which is what makes the static casts to QPlainTextEdit
    // below valid.
    if (!qobject_cast<QLineEdit*>(edit) && !qobject_cast<QPlainTextEdit*>(edit)) return 0;
    std::wstring old;
    if (auto* e = qobject_cast<QLineEdit*>(edit)) old = e->text().toStdWString();
    else old = static_cast<QPlainTextEdit*>(edit)->toPlainText().toStdWString();
    const int value = ParseWtoi(old).clamped;
    // The sum is taken in 64 bits so that INT_MAX + 1 cannot overflow before the clamp; min must
    // not exceed max. With the range 1..99, an empty edit stepped by 1 becomes 1, and "150"
    // stepped by -1 gives 149 and is cut to 99.
    const int stepped = int(std::clamp<int64_t>(int64_t(value) + delta, min, max));
    // An unchanged number leaves the text as typed: "99" stepped up at a maximum of 99 is not
    // rewritten, which also avoids a needless change signal.
    if (stepped != value) {
        const QString text = QString::number(stepped);
        if (auto* e = qobject_cast<QLineEdit*>(edit)) e->setText(text);
        else static_cast<QPlainTextEdit*>(edit)->setPlainText(text);
    }
    return stepped;
}

bool GetCtrlOffset(const QWidget* a, const QWidget* b, int* dx, int* dy) {
    if (!a || !b) return false;
    // Screen coordinates make the difference meaningful even when the two controls have different
    // parents.
    const QPoint d = b->mapToGlobal(QPoint(0, 0)) - a->mapToGlobal(QPoint(0, 0));
    if (dx) *dx = d.x();
    if (dy) *dy = d.y();
    return true;
}

bool GetDlgItemOffset(const QWidget* dialog, int idA, int idB, int* dx, int* dy) {
    return GetCtrlOffset(DlgItem(dialog, idA), DlgItem(dialog, idB), dx, dy);
}

void MoveControls(QWidget* parent, const int* ids, int count, int dx, int dy) {
    if ((dx == 0 && dy == 0) || !parent || !ids) return;
    // Ids without a control are skipped, and an id listed twice is moved twice. Each position is
    // relative to the control's direct parent, so listing a container together with its children
    // would shift the children twice on the screen.
    for (int i = 0; i < count; ++i) {
        if (QWidget* w = DlgItem(parent, ids[i])) {
            w->move(w->pos() + QPoint(dx, dy));
            w->update();
        }
    }
}
