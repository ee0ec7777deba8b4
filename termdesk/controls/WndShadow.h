// CWndShadow: a soft drop shadow behind a top-level window (its owner), shown as a
// separate translucent tool window that follows the owner: it moves, hides, shows
// and resizes with it (an event filter on the owner). The picture is MakeShadow's:
// a blurred, darkened copy of the owner's outline (its mask, or its rectangle),
// offset down and to the right, fully transparent under the owner.
// Shadows are switched off unless the desktop can show translucent windows: AttachTo
// does nothing until SetAvailable(true) (the plug-in leaves them off, as the system
// always has). UI thread only; the shadow window belongs to the owner and ends with it.
//
// MakeShadow(mask, size, params): the premultiplied ARGB picture of
// (width + 2 size) x (height + 2 size): owner rows' spans [first, last + 1) from the
// mask, shrunk (sharpness - size) times, a kernel of radius max(sharpness, size) with
// alpha (1 - (d - core) / (sharpness + 1)) * darkness stamped on the border pixels of
// the shrunken outline, the inside filled with the full darkness, and the pixels
// under the owner (shifted by the offsets) cleared to 0.
#pragma once

#include <cstdint>

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRegion>

#include "termdesk/controls/Foundation.h"
#include "termdesk/controls/TermdeskExport.h"

class QWidget;

struct ShadowParams {
    uint8_t darkness = 150;
    uint8_t sharpness = 5;
    int8_t size = 0;
    int8_t xOffset = 5;
    int8_t yOffset = 5;
    COLORREF color = 0;
};

class TERMDESK_API CWndShadow : public QObject {
public:
    enum Status : uint8_t { SS_ENABLED = 1, SS_VISABLE = 2, SS_PARENTVISIBLE = 4, SS_DISABLEDBYAERO = 8 };

    CWndShadow();
    ~CWndShadow() override;

    void AttachTo(QWidget* owner);

    static void SetAvailable(bool available);
    static bool IsAvailable();

    // An empty mask means the whole owner rectangle.
    static QImage MakeShadow(const QRegion& mask, QSize ownerSize, const ShadowParams& params);

    uint8_t StatusFlags() const { return m_Status; }
    QWidget* ShadowWindow() const { return m_hWnd.data(); }
    const ShadowParams& Params() const { return m_params; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Show();
    void Update();
    QPoint ShadowPos() const;

    QPointer<QWidget> m_hWnd;
    QPointer<QWidget> m_owner;
    uint8_t m_Status = 0;
    ShadowParams m_params;
    QSize m_lastSize;
    bool m_bUpdate = false;
};
