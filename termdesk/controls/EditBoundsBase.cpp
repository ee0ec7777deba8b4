/*
 * Reads the text as a number when the field loses the focus and passes a value outside the range
 * to OnOutOfRange.
 */
#include "termdesk/controls/EditBoundsBase.h"

#include "platform/core/Text.h"

CEditBoundsBase::CEditBoundsBase(QWidget* parent) : QLineEdit(parent) {}

CEditBoundsBase::~CEditBoundsBase() = default;

int CEditBoundsBase::SetRange(int minimum, int maximum) {
    m_nMin = minimum;
    m_nMax = maximum;
    m_nMin64 = 0;
    m_nMax64 = 0;
    return m_nMin;
}

void CEditBoundsBase::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (m_nMin >= m_nMax) return;
    const std::wstring text = this->text().toStdWString();
    // With a range of 1 to 10 an empty field counts as 0 and is reported.
    const int value = text.empty() ? 0 : platform::ParseInt(std::wstring_view(text));
    if (value < m_nMin || value > m_nMax) OnOutOfRange();
}
