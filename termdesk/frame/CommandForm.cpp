/*
 * Builds the child controls of a command dialog and later works on them by control id. Each
 * builder makes a widget with the dialog as its Qt parent and hands it to Place, which gives it
 * its id and rectangle. The item functions look the widget up again through
 * platform::ui::GetDlgItem and choose the Qt call by testing its class, so a control must be built
 * before its id is used. SetLangTexts joins both halves, feeding language texts or template
 * captions through SetItemText.
 */
#include "termdesk/frame/CommandForm.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTimeEdit>

#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/text/Language.h"
#include "platform/core/Codec.h"
#include "platform/core/Text.h"
#include "platform/ui/Message.h"
#include "termdesk/controls/CxTextButton.h"
#include "termdesk/controls/EditBounds.h"
#include "termdesk/controls/GuiCheckBox.h"
#include "termdesk/controls/XGroupBox.h"
#include "termdesk/dialogs/DlgItems.h"

namespace cmdform {

namespace {
// Returns the pointer with its own type, so a builder can create, place and return a control in
// one expression. The id set here is the key for the item functions below.
template <typename T>
T* Place(T* w, int id, int x, int y, int width, int height) {
    platform::ui::SetControlId(w, id);
    w->setGeometry(x, y, width, height);
    return w;
}

// The edit owns the validator, which goes with it. The pattern also matches an empty text, so a
// field can be cleared. Qt applies validators to user input, not to setText, so SetItemText can
// still store other characters.
void DigitsOnly(QLineEdit* edit) {
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
}
}  // namespace

std::wstring LangText(int id) { return CLanguage::GetInstance()->GetString(id); }

QLabel* Label(QWidget* dlg, int id, int x, int y, int w, int h) {
    auto* label = new QLabel(dlg);
    // Qt's default format guesses, and would render a text that looks like HTML as markup.
    label->setTextFormat(Qt::PlainText);
    return Place(label, id, x, y, w, h);
}

QLineEdit* Edit(QWidget* dlg, int id, int x, int y, int w, bool digitsOnly) {
    auto* edit = new QLineEdit(dlg);
    if (digitsOnly) DigitsOnly(edit);
    return Place(edit, id, x, y, w, 22);
}

CEditBounds* BoundsEdit(QWidget* dlg, int id, int x, int y, int w) {
    auto* edit = new CEditBounds(dlg);
    DigitsOnly(edit);
    return Place(edit, id, x, y, w, 22);
}

QPlainTextEdit* MultiEdit(QWidget* dlg, int id, int x, int y, int w, int h, int limit) {
    auto* edit = new QPlainTextEdit(dlg);
    // The handler reads the limit from this property at each change, so a new value written to it
    // takes effect without reconnecting.
    edit->setProperty("maxLength", limit);
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit] {
        const int max = edit->property("maxLength").toInt();
        const QString text = edit->toPlainText();
        // A missing property reads as 0, which like a negative value means no limit. The size
        // counts UTF-16 units, so a character outside the basic plane uses two.
        if (max <= 0 || text.size() <= max) return;
        // setPlainText would emit textChanged and enter this handler again. With a limit of 5,
        // "abcdefg" becomes "abcde"; typing in the middle of a full text therefore drops
        // characters at its end.
        QSignalBlocker block(edit);
        edit->setPlainText(text.left(max));
        // setPlainText puts the cursor at the start, so without this the next typed character
        // would land before the text.
        edit->moveCursor(QTextCursor::End);
    });
    return Place(edit, id, x, y, w, h);
}

CGuiCheckBox* Check(QWidget* dlg, int id, int x, int y, int w) { return Place(new CGuiCheckBox(dlg), id, x, y, w, 20); }

// Qt makes radio buttons with the same parent exclude one another. All those built here on one
// dialog form a single set, and a Group drawn around some of them does not split it, because the
// group box is their sibling and not their parent.
QRadioButton* Radio(QWidget* dlg, int id, int x, int y, int w) { return Place(new QRadioButton(dlg), id, x, y, w, 20); }

QComboBox* DropList(QWidget* dlg, int id, int x, int y, int w) { return Place(new QComboBox(dlg), id, x, y, w, 22); }

CXGroupBox* Group(QWidget* dlg, int id, int x, int y, int w, int h) {
    auto* group = new CXGroupBox(dlg);
    group->lower();  // behind the controls it frames
    return Place(group, id, x, y, w, h);
}

CCxTextButton* Button(QWidget* dlg, int id, int x, int y, int w) { return Place(new CCxTextButton(dlg), id, x, y, w, 26); }

// A null lookup fails every cast and ends at the empty text, so the result does not tell a missing
// control from an empty one.
std::wstring GetItemText(QWidget* dlg, int id) {
    QWidget* w = platform::ui::GetDlgItem(dlg, id);
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text().toStdWString();
    if (auto* p = qobject_cast<QPlainTextEdit*>(w)) return p->toPlainText().toStdWString();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text().toStdWString();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText().toStdWString();
    if (auto* g = dynamic_cast<CXGroupBox*>(w)) return g->Text().toStdWString();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text().toStdWString();
    return {};
}

// Setting a multi-line edit fires its textChanged handler, so the limit given to MultiEdit also
// cuts texts set from code. For a combo box the text goes to the edit line; no list entry is
// selected.
void SetItemText(QWidget* dlg, int id, const std::wstring& text) {
    QWidget* w = platform::ui::GetDlgItem(dlg, id);
    const QString q = QString::fromStdWString(text);
    if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(q);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(w)) p->setPlainText(q);
    else if (auto* l = qobject_cast<QLabel*>(w)) l->setText(q);
    else if (auto* c = qobject_cast<QComboBox*>(w)) c->setEditText(q);
    else if (auto* g = dynamic_cast<CXGroupBox*>(w)) g->SetText(q);
    else if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(q);
}

void LimitItemText(QWidget* dlg, int id, int limit) { LimitEditText(platform::ui::GetDlgItem(dlg, id), limit); }

void EnableItem(QWidget* dlg, int id, bool enable) {
    if (QWidget* w = platform::ui::GetDlgItem(dlg, id)) w->setEnabled(enable);
}

bool IsItemChecked(QWidget* dlg, int id) {
    QWidget* w = platform::ui::GetDlgItem(dlg, id);
    // This test comes first so that a CGuiCheckBox answers through its own GetCheck, whatever it
    // derives from. SetItemChecked keeps the same order, so both use the same state.
    if (auto* c = dynamic_cast<CGuiCheckBox*>(w)) return c->GetCheck();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->isChecked();
    return false;
}

void SetItemChecked(QWidget* dlg, int id, bool checked) {
    QWidget* w = platform::ui::GetDlgItem(dlg, id);
    if (auto* c = dynamic_cast<CGuiCheckBox*>(w)) c->SetCheck(checked);
    else if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setChecked(checked);
}

void ShowFieldTip(const std::wstring& label) { ShowMsgTipEx((label + LangText(12703)).c_str(), L"", 0); }

bool FitsGbk(const std::wstring& text) {
    // A character without a GBK form does not survive the way back, so the texts differ. A
    // question mark the user typed does survive and is accepted, as is an empty text.
    return platform::DecodeText(platform::EncodeText(text, "GBK"), "GBK") == text;
}

int TextToInt(const std::wstring& text) { return platform::ParseInt(std::wstring_view(text)); }

}  // namespace cmdform

namespace cmdform {

void Pickers(QWidget* dlg, int dateId, int timeId, int x, int y) {
    auto* date = new QDateEdit(QDate::currentDate(), dlg);
    date->setCalendarPopup(true);
    Place(date, dateId, x, y, 110, 22);
    auto* time = new QTimeEdit(QTime::currentTime(), dlg);
    // The date is 110 wide and a gap of 4 follows: with x = 10 the time starts at 124 and ends at
    // 214.
    Place(time, timeId, x + 114, y, 90, 22);
    SetPickerDefaultFormats(date, time);
}

}  // namespace cmdform

namespace cmdform {

void SetLangTexts(QWidget* dlg, const LangLabel* labels, int count) {
    for (int i = 0; i < count; ++i) {
        const std::wstring text = LangText(labels[i].textId);
        // The caption is turned into a string only when the language text is empty, and it must
        // not be null then.
        SetItemText(dlg, labels[i].id, text.empty() ? std::wstring(labels[i].caption) : text);
    }
}

}  // namespace cmdform
