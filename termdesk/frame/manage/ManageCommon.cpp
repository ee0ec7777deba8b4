/*
 * Builds labels, combo boxes and text editors with a control id and a fixed geometry, and converts
 * the text that goes in and out of them. EditText takes text out of an editor with CR LF line
 * ends, and SetEditText is the way back in; ToGbk and IsSendableText turn wide text into bytes and
 * check them. The controls belong to the parent passed in, so a caller does not delete them.
 */
#include "termdesk/frame/manage/ManageCommon.h"

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>

#include "termdesk/controls/Foundation.h"
#include "platform/ui/Message.h"
#include "termdesk/frame/CommandHelpers.h"

namespace manage {
std::wstring LangText(int id) { return CLanguage::GetInstance()->GetString(id); }

void ShowTip(const std::wstring& text) { ShowMsgTipEx(text.c_str(), L"", 0); }

QLabel* MakeLabel(QWidget* parent, int id, const QRect& rect, bool wrap) {
    auto* label = new QLabel(parent);
    platform::ui::SetControlId(label, id);
    label->setGeometry(rect);
    if (wrap) {
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    return label;
}

QComboBox* MakeCombo(QWidget* parent, int id, const QRect& rect) {
    auto* combo = new QComboBox(parent);
    platform::ui::SetControlId(combo, id);
    combo->setGeometry(rect);
    return combo;
}

QPlainTextEdit* MakeTextEdit(QWidget* parent, int id, const QRect& rect, bool readOnly, int maxChars) {
    auto* edit = new QPlainTextEdit(parent);
    platform::ui::SetControlId(edit, id);
    edit->setGeometry(rect);
    edit->setReadOnly(readOnly);
    if (maxChars > 0) {
        // Setting the shortened text fires textChanged again; that nested call finds the size at
        // the limit and returns, so the recursion ends. With maxChars 10, twelve pasted characters
        // become the first ten. The cursor is moved because setPlainText puts it at the start.
        QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, maxChars] {
            const QString text = edit->toPlainText();
            if (text.size() <= maxChars) return;
            edit->setPlainText(text.left(maxChars));
            edit->moveCursor(QTextCursor::End);
        });
    }
    return edit;
}

std::wstring EditText(const QPlainTextEdit* edit) {
    std::wstring out;
    for (wchar_t c : edit->toPlainText().toStdWString()) {
        if (c == L'\n') out += L'\r';
        out += c;
    }
    return out;
}

void SetEditText(QPlainTextEdit* edit, const std::wstring& text) {
    QString q = QString::fromStdWString(text);
    q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    edit->setPlainText(q);
}

void FillResultCombo(QComboBox* combo) {
    combo->clear();
    // Codes 0 to 3 are paired with texts 15036 to 15039.
    for (int code = 0; code < 4; ++code) ComboInsertItem(combo, LangText(15036 + code), code);
    combo->setCurrentIndex(0);
}

int SelectedData(const QComboBox* combo, int fallback) {
    return combo->currentIndex() < 0 ? fallback : combo->currentData().toInt();
}

bool ToGbk(const std::wstring& text, std::string* out) {
    out->clear();
    if (text.empty()) return true;
    std::string buffer(text.size() * 4 + 1, '\0');
    int n = WideToGbk(text.c_str(), buffer.data(), int(buffer.size()));
    if (n <= 0) return false;
    // The count n is taken to include the terminating zero, which is dropped: n = 3 leaves two
    // bytes.
    out->assign(buffer.data(), size_t(n - 1));
    return true;
}

bool IsSendableText(const std::string& gbk, size_t maxBytes) {
    // The limit counts bytes, so a two-byte Chinese character uses up two.
    return gbk.size() <= maxBytes && gbk.find('|') == std::string::npos;
}
}  // namespace manage
