// CXHeaderCtrl: the header of the multi-column editable list, a classic raised
// header in the desktop's button colours. Each item shows, left to right, an image
// (from the header's image list; without one, a drawn check box: index 2 a check
// mark, 3 a filled square, any other an empty box; index 0 nothing), its title
// (ellipsis when it does not fit) and an optional bitmap at the right; separators
// after every item but the last. A double click counts as one more press. Drawn
// through an off-screen picture (double buffer on) or straight to the header.
//
// Owned by its list; UI thread only. The header does not own its image list.
#pragma once

#include <map>

#include <QHeaderView>
#include <QPixmap>

#include "basekit/foundation/theme/DrawHelpers.h"
#include "termdesk/controls/TermdeskExport.h"

namespace platform::ui {
class ImageList;
}

class TERMDESK_API CXHeaderCtrl : public QHeaderView {
public:
    // What DrawHeaderItem reads of an item.
    struct Item {
        int index = -1;
        std::wstring text;
        int format = 0;  // 0 left, 1 right, 2 centre
        int image = 0;
        const QPixmap* bitmap = nullptr;
    };

    explicit CXHeaderCtrl(QWidget* parent = nullptr);

    void SetImageList(const platform::ui::ImageList* images);
    void SetItemImage(int section, int image);
    int GetItemImage(int section) const;
    void SetItemBitmap(int section, const QPixmap& bitmap);
    void SetItemFormat(int section, int format);
    void SetTextAlign(int align) { m_textAlign = align; }  // -1: each item's format
    void SetTextColor(COLORREF color) { m_textColor = color; }
    void SetSeparators(bool on) { m_separators = on; }
    void SetDoubleBuffer(bool on) { m_doubleBuffer = on; }
    QSize ImageSize() const { return m_imageSize; }
    void ReadSysColors();

    int m_nSpacing = 6;

    // Draws one item's contents into r; returns the title's drawn width.
    virtual int DrawHeaderItem(QPainter* dc, const QRect& r, const Item& item);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void PaintAll(QPainter* dc, const QRect& clip);
    int DrawImagePart(QPainter* dc, const QRect& r, int image);

    const platform::ui::ImageList* m_images = nullptr;
    std::map<int, int> m_itemImages;
    std::map<int, QPixmap> m_bitmaps;
    std::map<int, int> m_formats;
    int m_textAlign = -1;
    COLORREF m_textColor;
    bool m_separators = true;
    bool m_doubleBuffer = true;
    QSize m_imageSize{0, 0};
    COLORREF m_highlight = 0, m_shadow = 0, m_face = 0, m_btnText = 0;
};
