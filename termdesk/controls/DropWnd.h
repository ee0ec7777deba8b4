// CDropWnd: the drop-down of the advanced combo box: a frameless topmost popup with
// the list of the items (CDropListBox), its scroll bar (CDropScrollBar) and a size
// grip in the bottom-right corner. It places itself below the combo, or above it when
// fewer than the combo's minimum rows fit below, never narrower than the combo; the
// grip resizes it up to 100 pixels wider and taller than it opened. A press outside
// it posts WM_COMBO_CLOSE_DROPDOWN to the combo; keys go on to the combo. The combo
// creates, owns and deletes it; it owns its list box and scroll bar. UI thread only.
#pragma once

#include <vector>

#include <QRect>
#include <QWidget>

#include "termdesk/controls/AdvComboItem.h"
#include "termdesk/controls/TermdeskExport.h"

class CAdvComboBox;
class CDropListBox;
class CDropScrollBar;

class TERMDESK_API CDropWnd : public QWidget {
public:
    // The width of a vertical scroll bar and the height of its arrow (SM_CXVSCROLL,
    // SM_CYVSCROLL) at 96 DPI.
    static constexpr int kScrollWidth = 17;
    static constexpr int kScrollArrow = 17;

    CDropWnd(CAdvComboBox* combo, const std::vector<AdvComboItem>& items, unsigned options);

    // Places the drop-down from its creation rectangle (screen coordinates: the combo's
    // bottom edge), fills the list and shows it without activation.
    void Create(const QRect& creation);

    CDropListBox* ListBox() const { return m_pListBox; }
    CDropScrollBar* ScrollBar() const { return m_pScrollBar; }
    QRect GripRect() const { return m_rcGrip; }
    int MaxWidth() const { return m_nMaxWidth; }
    int MaxHeight() const { return m_nMaxHeight; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    int m_nMaxWidth = 1000;
    int m_nMaxHeight = 1000;
    CDropListBox* m_pListBox;
    QRect m_rcList;
    CDropScrollBar* m_pScrollBar;
    QRect m_rcScroll;
    QRect m_rcGrip;
    CAdvComboBox* m_pCombo;
    std::vector<AdvComboItem> m_items;
    bool m_bResizing = false;
    int m_nResizeX = 0;
    int m_nResizeY = 0;
    unsigned m_dwOptions;
};
