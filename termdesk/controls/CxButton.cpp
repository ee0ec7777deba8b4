/*
 * Paints a push button from state pictures and turns mouse movement into a hover state. The text,
 * colour and check setters store a value and request a repaint; the paint then works out state,
 * picture, text, font and colour afresh. The normal picture leads: it gives the size, stands in
 * for a state picture that is not valid, and decides whether the skin or the platform style draws.
 * The held-down flag comes from QAbstractButton, while the hover and checked flags are kept here.
 */
#include "termdesk/controls/CxButton.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include "platform/ui/Text.h"
#include "termdesk/controls/ControlHelpers.h"
#include "termdesk/controls/ImgBase.h"

CCxButton::CCxButton(QWidget* parent)
    : QAbstractButton(parent),
      m_crOverText(ThemeColor(CPathManager::BtnOverText)),
      m_crNormalText(ThemeColor(CPathManager::BtnNormalText)) {
    // The image objects exist before a file is loaded, so code that needs a picture has to test
    // IsValid or the size and not just the pointer.
    for (auto& img : m_img) img.reset(CreateImage(1));
    // Without tracking, moves arrive only while a mouse button is held, and hovering with no
    // button down would go unnoticed.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // A button nobody placed has the size of a platform button until its
    // pictures give it theirs.
    resize(sizeHint());
}

CCxButton::~CCxButton() = default;

CImgBase* CCxButton::StateImage(int state) const { return state >= 0 && state < 4 ? m_img[state].get() : nullptr; }

void CCxButton::LoadState(int state, const std::wstring& path) {
    if (m_img[state]) m_img[state]->LoadFile(path.c_str());
}

void CCxButton::LoadThemeSkin(const wchar_t* normal, const wchar_t* over, const wchar_t* disabled) {
    const std::wstring folder = GetPathManager()->GetThemePath();
    LoadState(StateNormal, folder + normal);
    LoadState(StateDisabled, folder + disabled);
    LoadState(StateOver, folder + over);
    LoadState(StatePressed, folder + over);
}

void CCxButton::LoadSkin(const wchar_t* a, const wchar_t* b, const wchar_t* c, const wchar_t* d) {
    if (a == nullptr || b == nullptr) {
        LoadThemeSkin(L"btn_bk.jpg", L"btn_bk_over.jpg", L"btn_bk_unenable.jpg");
    } else {
        LoadState(StateNormal, a);
        LoadState(StatePressed, b);
        LoadState(StateOver, c ? c : b);
        LoadState(StateDisabled, d ? d : a);
    }
    FitToImage(false);
}

void CCxButton::SetSkin(const wchar_t* normal, const wchar_t* pressed, const wchar_t* over, const wchar_t* disabled,
                        bool scale) {
    LoadSkin(normal, pressed, over, disabled);
    // LoadSkin has already set the unscaled size. FitToImage starts again from the picture's own
    // size and not the button's, so repeated calls do not make the button grow. LoadSkin is
    // virtual, so a subclass's choice of pictures is scaled here too.
    if (scale && GetCachedDpi() != 96) FitToImage(true);
}

void CCxButton::FitToImage(bool scale) {
    if (scale && GetCachedDpi() == 96) return;
    int w = m_img[StateNormal] ? m_img[StateNormal]->GetWidth() : 0;
    int h = m_img[StateNormal] ? m_img[StateNormal]->GetHeight() : 0;
    // Without its skin picture (a host that ships no skin folder) the button
    // keeps the size it was placed with instead of shrinking out of sight.
    if (w <= 0 || h <= 0) return;
    if (scale) {
        w = TdScaleByDpi(w);
        h = TdScaleByDpi(h);
    }
    setGeometry(x(), y(), w, h);
    update();
}

void CCxButton::SetText(const wchar_t* text) {
    m_strText = text ? text : L" ";
    const bool blank = m_strText.empty() || m_strText == L" ";
    // The alternate text is taken as it stands now. A later SetAlternateText changes what is drawn
    // but not the window text, so set the alternate text first when the window text should carry
    // it.
    setText(platform::ui::ToQString(blank ? m_strAltText : m_strText));
    update();
}

void CCxButton::SetAlternateText(const wchar_t* text) {
    m_strAltText = text ? text : L"";
    update();
}

void CCxButton::SetTextPos(int x, int y) {
    m_nTextX = x;
    m_nTextY = y;
    update();
}

void CCxButton::SetCheck(bool checked) {
    m_bChecked = checked;
    update();
}

void CCxButton::SetBold(bool bold) {
    m_bBold = bold;
    update();
}

void CCxButton::SetTextFont(const QFont& font) {
    m_pFont = std::make_unique<QFont>(font);
    update();
}

void CCxButton::SetTextColors(COLORREF normal, COLORREF over, COLORREF disabled) {
    m_crNormalText = normal;
    m_crOverText = over;
    m_crDisabledText = disabled;
    update();
}

int CCxButton::DrawState() const {
    int state = StateNormal;
    // The order of the tests decides. A held button returns before hover is looked at, but a
    // checked one falls through, so hovering shows it as over. Hover is also tested before the
    // enabled flag. Checked, disabled and not hovered gives pressed.
    if (m_bChecked) {
        state = StatePressed;  // the disabled flag is ignored
    } else if (isDown()) {
        return StatePressed;
    }
    if (m_bHover) return StateOver;
    if (!m_bChecked && !isEnabled()) return StateDisabled;
    return state;
}

QFont CCxButton::DrawFont() const {
    // Bold wins over the button's own font, which stays stored and is used again once bold is
    // cleared.
    return m_bBold ? GetGlobalFont()->GetBoldFont() : m_pFont ? *m_pFont : GetGlobalFont()->GetNormalFont();
}

QString CCxButton::DisplayText(int state) const {
    const bool lit = m_bChecked || state == StateOver || state == StatePressed;
    // The alternate text replaces the normal one while the button is hovered, held or checked;
    // when it is empty, the normal text is drawn in those states too.
    if (lit && !m_strAltText.empty()) return platform::ui::ToQString(m_strAltText);
    return platform::ui::ToQString(m_strText);
}

bool CCxButton::HasSkin() const { return m_img[StateNormal] && m_img[StateNormal]->IsValid(); }

void CCxButton::DrawPlatformButton(QPainter* p, int state) {
    QStyleOptionButton option;
    option.initFrom(this);
    // The style's hover, press and check bits are cleared and rebuilt from this class's own flags,
    // so the platform look follows the same state as the skinned one.
    option.state &= ~(QStyle::State_MouseOver | QStyle::State_Sunken | QStyle::State_On);
    if (m_bHover && isEnabled()) option.state |= QStyle::State_MouseOver;
    option.state |= state == StatePressed ? QStyle::State_Sunken : QStyle::State_Raised;
    if (m_bChecked) option.state |= QStyle::State_On;
    option.text = DisplayText(state);
    const QFont font = DrawFont();
    option.fontMetrics = QFontMetrics(font);
    p->setFont(font);
    style()->drawControl(QStyle::CE_PushButton, &option, p, this);
}

void CCxButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = width(), h = height();
    const int state = DrawState();
    // Without its pictures (a theme that ships no button skin) the button is
    // drawn as the platform's push button, so that it never looks like a label.
    if (!HasSkin()) {
        DrawPlatformButton(&p, state);
        return;
    }
    CImgBase* img = m_img[state].get();
    // HasSkin has just confirmed that the normal picture is valid, so the fallback needs no
    // further test.
    if (!img || !img->IsValid()) img = m_img[StateNormal].get();
    img->Draw(&p, 0, 0, w, h);
    const QString text = DisplayText(state);
    if (text.isEmpty()) return;
    const QFont font = DrawFont();
    const COLORREF color = state == StateNormal ? m_crNormalText : state == StateDisabled ? m_crDisabledText : m_crOverText;
    const QFontMetrics fm(font);
    const int tw = fm.horizontalAdvance(text), th = fm.height();
    // -1 centres the text, separately for each axis, and so cannot serve as a real position. Text
    // 40 wide on a button 100 wide starts at 50 - 20 = 30.
    const int x = m_nTextX == -1 ? w / 2 - tw / 2 : m_nTextX;
    const int y = m_nTextY == -1 ? h / 2 - th / 2 : m_nTextY;
    p.setFont(font);
    p.setPen(platform::ui::ToQColor(color));
    p.drawText(QRect(x, y - 1, tw + 1, th), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

void CCxButton::SetHover(bool hover) {
    if (m_bHover == hover) return;
    m_bHover = hover;
    // repaint draws at once, unlike update, so a visible button already has its new look when the
    // hook runs. The early return above keeps the hooks to real changes.
    repaint();
    if (hover)
        OnHoverEnter();
    else
        OnHoverLeave();
}

void CCxButton::mouseMoveEvent(QMouseEvent* event) {
    QAbstractButton::mouseMoveEvent(event);
    // Hover is frozen during a drag with the left button, so moving out and back while holding it
    // does not call the hooks from here.
    if (event->buttons() & Qt::LeftButton) return;
    SetHover(rect().contains(event->position().toPoint()));
}

void CCxButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    SetHover(false);
}

void CCxButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) setFocus(Qt::MouseFocusReason);
    QAbstractButton::mousePressEvent(event);
}

void CCxButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click is a second press, so it makes a second click on release.
    mousePressEvent(event);
}

QSize CCxButton::sizeHint() const {
    const int w = m_img[StateNormal] ? m_img[StateNormal]->GetWidth() : 0;
    const int h = m_img[StateNormal] ? m_img[StateNormal]->GetHeight() : 0;
    // The fixed size holds until a normal picture with both sides above zero is loaded. Neither
    // result is scaled with the DPI.
    return w > 0 && h > 0 ? QSize(w, h) : QSize(75, 23);
}

QSize CCxButton::minimumSizeHint() const {
    const QFontMetrics fm(DrawFont());
    // Measures the window text, not the drawn one, in the drawing font: text of 40 x 16 needs 48 x
    // 22.
    return {fm.horizontalAdvance(text()) + 8, fm.height() + 6};
}
