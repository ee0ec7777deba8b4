// CDropScrollBar: the vertical scroll bar of the combo's drop-down, kept in step with
// the drop-down's list box: its range is the list's entries, its page the visible
// rows, and moving it moves the list's top index. Owned by the drop-down window.
// UI thread only.
#pragma once

#include <QScrollBar>

#include "termdesk/controls/TermdeskExport.h"

class CDropListBox;

class TERMDESK_API CDropScrollBar : public QScrollBar {
public:
    explicit CDropScrollBar(QWidget* parent);

    // Attaches the list: range 0 .. entries - 1, page = bottom index - top index, position 0.
    void SetListBox(CDropListBox* list);
    CDropListBox* ListBox() const { return m_pListBox; }

private:
    CDropListBox* m_pListBox = nullptr;
};
