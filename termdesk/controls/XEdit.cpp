/*
 * Runs one cell edit from opening to outcome. SetText stores the text to compare against later and
 * SetRule stores the limits; losing the focus is the one point where the entry is checked, so
 * Enter merely moves the focus away. The outcome goes to the parent as window messages. A refused
 * entry posts a message to the editor itself, which event() turns into a refocus and a balloon
 * built from the rule's templates.
 */
#include "termdesk/controls/XEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>

#include "platform/core/Text.h"
#include "platform/ui/Color.h"
#include "platform/ui/Message.h"
#include "platform/ui/Screen.h"
#include "termdesk/controls/ControlHelpers.h"
#include "termdesk/controls/EditBalloon.h"
#include "termdesk/controls/EditMessages.h"

namespace {

// Posted to itself after an invalid entry: show the balloon, take the focus back.
constexpr uint32_t kMsgShowError = platform::ui::kWmUser + 0x123;
// Qt's own default limit of a line edit, used for a limit of 0 or less (no limit).
constexpr int kDefaultLimit = 32767;

// The rule keeps integer and float bounds in the same 32 bits, so valueType decides how they are
// read: 1065353216 prints as "1065353216" for type 1 and as "1" for type 2. Other types give an
// empty string, which makes ExpandTemplate leave the token as written.
std::wstring NumberText(int32_t bits, int valueType) {
    if (valueType == 1) return platform::Format(L"%d", bits);
    if (valueType == 2) return CXEdit::FormatDecimal(std::bit_cast<float>(bits));
    return {};
}

}  // namespace

CXEdit::CXEdit(QWidget* parent, const wchar_t* initialText)
    : QLineEdit(parent), m_strInitText(initialText ? initialText : L"") {
    setFrame(false);
    setText(QString::fromStdWString(m_strInitText));
    selectAll();
    // Connected after the first setText, so the initial text does not run the limit code.
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The limit holds for what is typed next; a longer text already there stays.
        const int limit = m_rule.maxLength > 0 ? m_rule.maxLength : kDefaultLimit;
        // setMaxLength cuts a text longer than the new limit, hence the maximum. With a limit of 5
        // and 8 characters set, the limit is 8; deleting down to 6 makes it 6, and from 5
        // characters on it stays 5.
        setMaxLength(std::max<int>(limit, static_cast<int>(text.size())));
    });
}

void CXEdit::SetText(const std::wstring& text) {
    m_strInitText = text;
    const QString shown = QString::fromStdWString(text);
    // Raised before setText, which would otherwise cut the text to the limit left by an earlier
    // edit.
    setMaxLength(std::max<int>(maxLength(), static_cast<int>(shown.size())));
    setText(shown);
    selectAll();
    setFocus(Qt::OtherFocusReason);
}

// Only stores the rule: the length limit follows at the next text change, the range at the next
// focus loss.
void CXEdit::SetRule(const CellEditRule& rule) { m_rule = rule; }

std::wstring CXEdit::FormatDecimal(double value) {
    std::wstring text = platform::Format(L"%lf", value);
    if (text.find(L'.') == std::wstring::npos) return text;  // inf, nan
    while (!text.empty() && text.back() == L'0') text.pop_back();
    // The loop stops at the point, so zeros before it survive: "90.000000" becomes "90." and then
    // "90".
    if (!text.empty() && text.back() == L'.') text.pop_back();
    return text;
}

// The form of the text is tested before it is converted, and both bounds are inclusive: for type 1
// with 1 to 10, "10" passes and "11" fails. A valueType other than 1 or 2 passes unchecked.
bool CXEdit::IsValidEntry(const std::wstring& text, const CellEditRule& rule) {
    if (!rule.checkRange || text.empty()) return true;
    if (rule.valueType == 1) {
        if (!IsIntegerText(text.c_str())) return false;
        const int value = platform::WToI(text.c_str());
        return rule.minValue <= value && value <= rule.maxValue;
    }
    if (rule.valueType == 2) {
        if (!IsDecimalText(text.c_str())) return false;
        const double value = platform::WToF(text.c_str());
        return static_cast<double>(rule.MinAsFloat()) <= value && value <= static_cast<double>(rule.MaxAsFloat());
    }
    return true;
}

// Works in one pass from left to right and never scans inserted text again, so an entry that
// itself contains "[MAX]" appears literally.
std::wstring CXEdit::ExpandTemplate(const std::wstring& text, const CellEditRule& rule, const std::wstring& value) {
    // Tokens match exactly, brackets and case included. The N and F forms force the integer or
    // float reading of a bound; the plain forms follow valueType. An empty result means "not
    // replaced".
    auto lookup = [&](const std::wstring& token) -> std::wstring {
        if (token == L"[MAX]") return NumberText(rule.maxValue, rule.valueType);
        if (token == L"[NMAX]") return platform::Format(L"%d", rule.maxValue);
        if (token == L"[FMAX]") return FormatDecimal(rule.MaxAsFloat());
        if (token == L"[MIN]") return NumberText(rule.minValue, rule.valueType);
        if (token == L"[NMIN]") return platform::Format(L"%d", rule.minValue);
        if (token == L"[FMIN]") return FormatDecimal(rule.MinAsFloat());
        if (token == L"[CHECK]") return rule.checkRange ? L"1" : L"0";
        if (token == L"[LIMIT]") return platform::Format(L"%d", rule.maxLength);
        if (token == L"[TYPE]") return platform::Format(L"%d", rule.valueType);
        if (token == L"[VALUE]") return value;
        return {};
    };
    std::wstring out;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != L'[') {
            out += text[i++];
            continue;
        }
        const size_t close = text.find(L']', i);
        const std::wstring replacement = close == std::wstring::npos ? std::wstring() : lookup(text.substr(i, close - i + 1));
        if (replacement.empty()) {
            // Copies just the bracket and goes on with the next character, so a token can still
            // start inside the failed one: "[[MAX]" gives "[" followed by the maximum.
            out += L'[';
            ++i;
        } else {
            out += replacement;
            i = close + 1;
        }
    }
    return out;
}

void CXEdit::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (parentWidget() != nullptr) parentWidget()->setFocus(Qt::OtherFocusReason);
            event->accept();
            return;
        case Qt::Key_Escape:
            if (parentWidget() != nullptr) platform::ui::SendWindowMessage(parentWidget(), WM_XEDIT_VK_ESCAPE, 0, 0);
            event->accept();
            return;
        default: QLineEdit::keyPressEvent(event);
    }
}

// The parent hears of a changed text before the editor hides, and of the check's result last, so
// that order must stay.
void CXEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    const std::wstring text = this->text().toStdWString();
    const bool valid = IsValidEntry(text, m_rule);
    QWidget* parent = parentWidget();
    if (!valid) {
        // Re-focusing inside a focus change would fight it: both come from the post.
        show();
        platform::ui::PostWindowMessage(this, kMsgShowError);
    } else {
        if (text != m_strInitText && parent != nullptr)
            platform::ui::SendWindowMessage(parent, WM_XEDIT_KILL_FOCUS, 0, 0);
        hide();
        // The list takes the focus back unless another control has just taken it.
        QWidget* now = QApplication::focusWidget();
        if (parent != nullptr && parent->isVisible() && (now == nullptr || now == this))
            parent->setFocus(Qt::OtherFocusReason);
    }
    if (parent != nullptr) platform::ui::SendWindowMessage(parent, WM_XEDIT_ERROR, valid ? 0 : 1, 0);
}

bool CXEdit::event(QEvent* event) {
    if (platform::ui::WindowMessageEvent* message = platform::ui::IsWindowMessage(event)) {
        if (message->Msg() == kMsgShowError) {
            setFocus(Qt::OtherFocusReason);
            ShowErrorBalloon();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void CXEdit::ShowErrorBalloon() {
    // Read when the posted message arrives, so [VALUE] shows the text the editor holds then.
    const std::wstring value = text().toStdWString();
    const std::wstring title = ExpandTemplate(m_rule.errorTitle, m_rule, value);
    const std::wstring body = ExpandTemplate(m_rule.errorText, m_rule, value);
    if (m_balloon == nullptr) m_balloon = new CEditBalloon(this);
    m_balloon->ShowError(QString::fromStdWString(title), QString::fromStdWString(body));
}

void CXEdit::paintEvent(QPaintEvent* event) {
    {
        // The inner scope ends this painter before the base class opens its own on the same
        // widget.
        QPainter p(this);
        p.fillRect(rect().adjusted(0, 0, 2, 0), platform::ui::ToQColor(platform::ui::SysColor(platform::ui::kColorWindow)));
    }
    QLineEdit::paintEvent(event);
    QPainter p(this);
    p.setPen(QPen(platform::ui::ToQColor(platform::ui::SysColor(platform::ui::kColorInactiveCaption)), 1));
    // In an editor 20 pixels high, only the bottom edge, at y = 18, falls inside the widget.
    p.setBrush(Qt::NoBrush);
    // The outline of (left - 1, top - 1, right + 2, bottom - 1); the client area clips it.
    p.drawRect(-1, -1, width() + 2, height() - 1);
}
