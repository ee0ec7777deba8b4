/*
 * Builds the shadow picture in MakeShadow and keeps a separate window showing it in step with the
 * owner. AttachTo creates the window and installs an event filter; from then on owner events lead
 * to Show, which works out the status bits anew, or to Update, which rebuilds picture and
 * position. When the owner grows, m_bUpdate is set and the owner's next paint event does the
 * rebuild. The shadow window has no Qt parent, so the destructor deletes it; both windows are held
 * by QPointer because either may go first.
 */
#include "termdesk/controls/WndShadow.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include <QEvent>
#include <QPainter>
#include <QWidget>

namespace {

// Read in AttachTo: a later change does not affect a shadow already attached.
std::atomic<bool> g_available{false};

struct Span {
    int left;
    int right;  // exclusive; left >= right is empty
};

// The premultiplied pixel of the colour at alpha a.
uint32_t Premultiplied(COLORREF color, int a) {
    const uint32_t r = static_cast<uint32_t>(GetRValue(color) * a / 255);
    const uint32_t g = static_cast<uint32_t>(GetGValue(color) * a / 255);
    const uint32_t b = static_cast<uint32_t>(GetBValue(color) * a / 255);
    return (static_cast<uint32_t>(a) << 24) | (r << 16) | (g << 8) | b;
}

// A widget that only shows a picture.
class ShadowWidget : public QWidget {
public:
    ShadowWidget() : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowTransparentForInput) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QImage picture;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Source mode copies the alpha too, so cleared pixels come out transparent instead of
        // blending with what was there.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, picture);
    }
};

}  // namespace

CWndShadow::CWndShadow() = default;

CWndShadow::~CWndShadow() {
    if (m_owner) m_owner->removeEventFilter(this);
    delete m_hWnd.data();
}

void CWndShadow::SetAvailable(bool available) { g_available.store(available); }
bool CWndShadow::IsAvailable() { return g_available.load(); }

QImage CWndShadow::MakeShadow(const QRegion& mask, QSize ownerSize, const ShadowParams& prm) {
    const int W = std::max(0, ownerSize.width()), H = std::max(0, ownerSize.height());
    const int Z = prm.size, S = prm.sharpness, D = prm.darkness;
    const int W2 = W + 2 * Z, H2 = H + 2 * Z;
    if (W2 <= 0 || H2 <= 0) return QImage();
    QImage image(W2, H2, QImage::Format_ARGB32_Premultiplied);
    image.fill(0);

    // 1. Outline: per owner row the span of the region; in shadow rows (index + 1 for
    // the sentinel row above) shifted by size.
    std::vector<Span> owner(H, Span{W, 0});
    const QRegion region = mask.isEmpty() ? QRegion(0, 0, W, H) : mask.intersected(QRect(0, 0, W, H));
    for (const QRect& r : region) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            Span& s = owner[y];
            if (s.left >= s.right) {
                s = Span{r.left(), r.right() + 1};
            } else {
                // Several rectangles in one row merge into one span: [0, 3) and [7, 10) become [0,
                // 10), so gaps count as solid.
                s.left = std::min(s.left, r.left());
                s.right = std::max(s.right, r.right() + 1);
            }
        }
    }
    std::vector<Span> span(H2 + 2, Span{W, 0});
    for (int y = 0; y < H; ++y) {
        if (owner[y].left < owner[y].right) span[y + Z + 1] = Span{owner[y].left + Z, owner[y].right + Z};
    }
    // row(-1) and row(H2) are empty sentinels, so the steps below can read both neighbours of each
    // row.
    auto row = [&](int y) -> Span& { return span[y + 1]; };

    // 2. Shrink.
    for (int n = 0; n < S - Z; ++n) {
        // Written to a copy, since each row needs its neighbours' values from before this round.
        // With the defaults a 100 x 100 owner loses one pixel a side in each of 5 rounds and ends
        // as [5, 95) in rows 5 to 94.
        std::vector<Span> next(span);
        for (int y = 0; y < H2; ++y) {
            next[y + 1].left = std::max({row(y - 1).left, row(y).left, row(y + 1).left}) + 1;
            next[y + 1].right = std::min({row(y - 1).right, row(y).right, row(y + 1).right}) - 1;
        }
        span.swap(next);
    }

    // 3. Kernel.
    const int K = std::max(S, Z);
    // The defaults give M = 0 and K = 5: alpha 150 at the centre, 75 at distance 3, 0 beyond 5.
    // Size 8 with sharpness 5 gives full alpha up to distance 3 and a reach of 8.
    const int M = Z > S ? Z - S : 0;
    const int side = 2 * K + 1;
    std::vector<uint32_t> kernel(static_cast<size_t>(side) * side, 0);
    for (int dy = -K; dy <= K; ++dy) {
        for (int dx = -K; dx <= K; ++dx) {
            const double d = std::sqrt(static_cast<double>(dx * dx + dy * dy));
            uint32_t v = 0;
            if (d < M) {
                v = Premultiplied(prm.color, D);
            } else if (d <= K) {
                const int a = static_cast<int>((1.0 - (d - M) / (S + 1)) * D);
                v = Premultiplied(prm.color, std::clamp(a, 0, 255));
            }
            kernel[static_cast<size_t>(dy + K) * side + (dx + K)] = v;
        }
    }
    auto stamp = [&](int cx, int cy) {
        for (int dy = -K; dy <= K; ++dy) {
            const int y = cy + dy;
            if (y < 0 || y >= H2) continue;
            uint32_t* line = reinterpret_cast<uint32_t*>(image.scanLine(y));
            for (int dx = -K; dx <= K; ++dx) {
                const int x = cx + dx;
                if (x < 0 || x >= W2) continue;
                const uint32_t v = kernel[static_cast<size_t>(dy + K) * side + (dx + K)];
                // Alpha is the top byte and the colour is the same throughout, so the larger value
                // is the denser pixel; overlapping stamps keep the maximum instead of adding up.
                if (v > line[x]) line[x] = v;
            }
        }
    };

    // 4. Blur the border pixels of the shrunken outline.
    for (int y = K; y <= H2 - K - 1; ++y) {
        const Span s = row(y);
        if (s.left >= s.right) continue;
        const Span up = row(y - 1), down = row(y + 1);
        // Where a neighbour row starts further in, the step belongs to the border too: left 5
        // beside 8 stamps 5 to 8. Above the top row lies an empty one with right 0 or less, so
        // rightStart becomes s.left and the whole top row is stamped.
        const int leftEnd = std::min(std::max(up.left, down.left) + 1, s.right);
        for (int x = s.left; x < leftEnd; ++x) stamp(x, y);
        const int rightStart = std::max(std::min(up.right, down.right) - 1, s.left);
        for (int x = rightStart; x < s.right; ++x) stamp(x, y);
    }

    // 5. Core, then the pixels under the owner cleared.
    const uint32_t full = Premultiplied(prm.color, D);
    // The rows span both the core and the owner's place moved by the offsets. Filling comes before
    // clearing, since the two overlap. With the defaults a 100 x 100 owner clears rows and columns
    // 0 to 94, leaving a strip 5 wide at the right and bottom.
    const int from = std::min(std::max(0, Z - prm.yOffset), K);
    const int to = std::min(std::max(H2 - K, std::min(H + Z - prm.yOffset, H2)), H2);
    for (int y = from; y < to; ++y) {
        uint32_t* line = reinterpret_cast<uint32_t*>(image.scanLine(y));
        const Span s = row(y);
        for (int x = std::max(s.left, 0); x < std::min(s.right, W2); ++x) line[x] = full;
        const int oy = y + prm.yOffset - Z;
        if (oy >= 0 && oy < H && owner[oy].left < owner[oy].right) {
            const int shift = Z - prm.xOffset;
            for (int x = std::max(owner[oy].left + shift, 0); x < std::min(owner[oy].right + shift, W2); ++x) line[x] = 0;
        }
    }
    return image;
}

QPoint CWndShadow::ShadowPos() const {
    const QRect r = m_owner->frameGeometry();
    return QPoint(r.left() + m_params.xOffset - m_params.size, r.top() + m_params.yOffset - m_params.size);
}

void CWndShadow::AttachTo(QWidget* owner) {
    if (!IsAvailable() || owner == nullptr || m_owner) return;
    m_owner = owner;
    auto* shadow = new ShadowWidget();
    m_hWnd = shadow;
    m_Status = SS_ENABLED;
    // Show reads m_owner, m_hWnd and the status, so they are set first; an owner already visible
    // gets its shadow at once.
    Show();
    owner->installEventFilter(this);
}

void CWndShadow::Show() {
    m_Status &= SS_ENABLED | SS_DISABLEDBYAERO;
    if ((m_Status & SS_ENABLED) && !(m_Status & SS_DISABLEDBYAERO) && m_owner) {
        if (m_owner->isVisible()) {
            m_Status |= SS_PARENTVISIBLE;
            if (!(m_owner->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized))) m_Status |= SS_VISABLE;
        }
    }
    if (!m_hWnd) return;
    if (m_Status & SS_VISABLE) {
        m_hWnd->show();
        Update();
    } else {
        m_hWnd->hide();
    }
}

void CWndShadow::Update() {
    if (!m_hWnd || !m_owner) return;
    auto* shadow = static_cast<ShadowWidget*>(m_hWnd.data());
    shadow->picture = MakeShadow(m_owner->mask(), m_owner->size(), m_params);
    shadow->setGeometry(QRect(ShadowPos(), shadow->picture.size()));
    shadow->update();
}

bool CWndShadow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_owner.data() || !m_hWnd) return false;
    const bool live = (m_Status & SS_ENABLED) && !(m_Status & SS_DISABLEDBYAERO);
    switch (event->type()) {
        case QEvent::Move:
            if (m_Status & SS_VISABLE) m_hWnd->move(ShadowPos());
            break;
        case QEvent::Resize:
            if (live && m_owner->isVisible()) {
                const QSize now = m_owner->size();
                if (!(m_Status & SS_VISABLE)) {
                    Show();
                } else if (now.width() <= m_lastSize.width() && now.height() <= m_lastSize.height()) {
                    Update();
                } else {
                    m_bUpdate = true;
                }
                m_lastSize = now;
            }
            break;
        case QEvent::WindowStateChange:
            if (live) Show();
            break;
        case QEvent::Paint:
            if (m_bUpdate) {
                m_bUpdate = false;
                Update();
            }
            break;
        case QEvent::Show:
            if (live) {
                // Show builds the picture now; the flag repeats it at the next paint, with the
                // size and mask the owner has by then.
                m_bUpdate = true;
                Show();
            }
            break;
        case QEvent::Hide:
            if (live) {
                m_hWnd->hide();
                m_Status &= static_cast<uint8_t>(~(SS_VISABLE | SS_PARENTVISIBLE));
            }
            break;
        default:
            break;
    }
    return false;
}
