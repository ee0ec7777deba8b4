/*
 * Passes bar moves on to the list's top index and takes its range from the list, which must
 * already be filled.
 */
#include "termdesk/controls/DropScrollBar.h"

#include "termdesk/controls/DropListBox.h"

CDropScrollBar::CDropScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QScrollBar::valueChanged, this, [this](int value) {
        if (m_pListBox != nullptr) m_pListBox->SetTopIdx(value, false);
    });
}

void CDropScrollBar::SetListBox(CDropListBox* list) {
    m_pListBox = list;
    const int page = std::max(1, list->GetBottomIndex() - list->TopIndex());
    // The range ends at the last useful top index: 20 entries with a page of 8 give 0 to 12.
    setRange(0, std::max(0, list->GetCount() - page));
    setPageStep(page);
    setSingleStep(1);
    setValue(0);
}
