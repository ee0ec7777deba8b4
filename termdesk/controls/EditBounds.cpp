/*
 * Turns the base class's focus-loss check into something the user sees: the language texts and
 * both bounds become one message in a balloon that is kept for later errors.
 */
#include "termdesk/controls/EditBounds.h"

#include "platform/core/Text.h"
#include "termdesk/controls/EditBalloon.h"
#include "termdesk/controls/Foundation.h"

namespace {
constexpr int kTextRangeTitle = 12701;
constexpr int kTextRangePrefix = 12702;
}  // namespace

CEditBounds::CEditBounds(QWidget* parent) : CEditBoundsBase(parent) {}

void CEditBounds::OnOutOfRange() {
    CLanguage* language = CLanguage::GetInstance();
    const std::wstring title = language->GetString(kTextRangeTitle);
    const std::wstring text =
        platform::Format(L"%s%d~%d", language->GetString(kTextRangePrefix).c_str(), Minimum(), Maximum());
    // Made at the first error only; as a child of this field it is deleted with it.
    if (m_balloon == nullptr) m_balloon = new CEditBalloon(this);
    m_balloon->ShowError(QString::fromStdWString(title), QString::fromStdWString(text));
}
