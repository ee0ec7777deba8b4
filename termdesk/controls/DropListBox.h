// CDropListBox: the list of the combo's drop-down: one row per item copy, a fixed row
// height from the combo's font, a top index and a selection. The row under the
// pointer becomes the selection (the list follows the pointer); a release on a row
// posts WM_COMBO_SELECT_ITEM (selection) and WM_COMBO_CLOSE_DROPDOWN to the combo.
// Selection moves skip disabled entries. Owned by the drop-down window. UI thread only.
#pragma once

#include <vector>

#include <QWidget>

#include "termdesk/controls/AdvComboItem.h"
#include "termdesk/controls/TermdeskExport.h"

class CAdvComboBox;
class CDropScrollBar;

class TERMDESK_API CDropListBox : public QWidget {
public:
    CDropListBox(CAdvComboBox* combo, CDropScrollBar* scrollBar, QWidget* parent);

    int AddItem(const AdvComboItem& item);
    int GetCount() const { return static_cast<int>(m_items.size()); }
    const AdvComboItem* Item(int index) const;
    int ItemHeight() const;
    int GetCurSel() const { return m_nCurSel; }
    // Selects target (stepping over disabled entries in the direction of the move);
    // -1 clears the selection. The selection is scrolled into view.
    void SetCurSel(int target);
    int TopIndex() const { return m_nTopIndex; }
    // Sets the top index (kept within the entries); update: move the scroll bar too.
    void SetTopIdx(int index, bool update);
    int GetVisibleRows() const;
    int GetBottomIndex() const { return m_nTopIndex + GetVisibleRows(); }
    int GetTextWidth(const std::wstring& text) const;
    void SetOptionFlags(unsigned flags) { m_dwOptions = flags; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int RowAt(int y) const;

    CAdvComboBox* m_pCombo;
    CDropScrollBar* m_pScrollBar;
    std::vector<AdvComboItem> m_items;
    int m_nTopIndex = 0;
    int m_nCurSel = -1;
    unsigned m_dwOptions = 0;
};
