/*
 * Draws and runs a combo box as a Qt widget that also answers CB_ window messages and reports to
 * an owner widget with CBN_ codes. Keys, wheel, mouse and messages lead to a shared set of methods
 * that change m_strEdit and m_nCurSel and then call Notify. The drop-down window is created on
 * opening and given up on closing, so code using m_pDropWnd must run while it is open or test it
 * first. The shown text and the index are kept separately: GetCurSel goes by the text, painting by
 * the index.
 */
#include "termdesk/controls/AdvComboBox.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleOption>

#include "platform/ui/Color.h"
#include "platform/ui/Message.h"
#include "platform/ui/Screen.h"
#include "termdesk/controls/DropListBox.h"
#include "termdesk/controls/DropWnd.h"
#include "termdesk/controls/Foundation.h"

using platform::ui::SysColor;
using platform::ui::ToQColor;

namespace {
// The width of a horizontal scroll-bar arrow (SM_CXHSCROLL) at 96 DPI: the drop button.
constexpr int kButtonWidth = 17;
// Qt gives wheel angles in eighths of a degree; 120 is the usual 15-degree notch.
constexpr int kWheelStep = 120;
constexpr int kPageRows = 10;
}  // namespace

CAdvComboBox::CAdvComboBox(QWidget* parent, QWidget* owner)
    : QWidget(parent), m_pOwner(owner != nullptr ? owner : parent) {
    setFocusPolicy(Qt::StrongFocus);
}

CAdvComboBox::~CAdvComboBox() = default;

int CAdvComboBox::AddString(const std::wstring& text) {
    m_items.push_back(AdvComboItem{text, 0, 0, 0});
    return GetCount() - 1;
}

// The search begins at start itself, does not wrap, and takes -1 as 0. A start equal to the item
// count is accepted but finds nothing.
int CAdvComboBox::FindStringExact(int start, const std::wstring& text) const {
    if (start < -1 || start > GetCount()) return -1;
    for (int i = start < 0 ? 0 : start; i < GetCount(); ++i)
        if (m_items[static_cast<size_t>(i)].text == text) return i;
    return -1;
}

int CAdvComboBox::SetCurSel(int index) {
    // Clearing also returns -1, so the result does not tell a cleared selection from a refused
    // index.
    if (index == -1) {
        m_nCurSel = -1;
        m_strEdit.clear();
        update();
        return -1;
    }
    // With no items yet the index is kept for later, though -1 is returned. After SetCurSel(2) and
    // three AddString calls, the next paint shows the third item; until then GetCurSel still goes
    // by the old text.
    if (m_items.empty()) {
        m_nCurSel = index;
        return -1;
    }
    if (index < 0 || index >= GetCount()) return -1;
    m_nCurSel = index;
    m_strEdit = m_items[static_cast<size_t>(index)].text;
    update();
    return index;
}

// Looks the text up again, so with duplicate items the first match is reported, whichever one was
// chosen.
int CAdvComboBox::GetCurSel() const { return FindStringExact(-1, m_strEdit); }

std::wstring CAdvComboBox::GetLBText(int index) const {
    if (index < 0 || index >= GetCount()) return {};
    return m_items[static_cast<size_t>(index)].text;
}

// Counts the terminating null: "abc" gives 4, the buffer size that CB_GETLBTEXT needs.
int CAdvComboBox::GetLBTextLen(int index) const {
    if (index < 0 || index >= GetCount()) return -1;
    return static_cast<int>(m_items[static_cast<size_t>(index)].text.size()) + 1;
}

int CAdvComboBox::GetTopIndex() const { return m_pDropWnd ? m_pDropWnd->ListBox()->TopIndex() : -1; }

int CAdvComboBox::SetTopIndex(int index) {
    if (!m_pDropWnd) return -1;
    m_pDropWnd->ListBox()->SetTopIdx(index, true);
    return 0;
}

void CAdvComboBox::ResetContent() {
    m_items.clear();
    m_strEdit.clear();
    m_nCurSel = -1;
    update();
}

// Fills the list from one language text, one item per line; an id of 0 means the control's own id.
// A failed lookup returns before ResetContent, so the present items survive it.
bool CAdvComboBox::LoadItemsFromResource(int textId) {
    const int id = textId != 0 ? textId : platform::ui::ControlId(this);
    std::wstring text;
    if (id == 0 || !CLanguage::GetInstance()->ReadString(id, text)) return false;
    // Turns each typed backslash-n pair into a real line feed first, so both forms split items.
    // The search can resume at the same place because the inserted line feed cannot match the
    // pair.
    for (size_t at = 0; (at = text.find(L"\\n", at)) != std::wstring::npos;) text.replace(at, 2, 1, L'\n');
    ResetContent();
    size_t begin = 0;
    for (size_t end; (end = text.find(L'\n', begin)) != std::wstring::npos; begin = end + 1)
        AddString(text.substr(begin, end - begin));
    // The rest after the last line feed is added even when empty, so a trailing break yields an
    // empty last item.
    AddString(text.substr(begin));
    return true;
}

bool CAdvComboBox::Create(const QRect& rect, QWidget* parent, int id) {
    if (parent != nullptr && parentWidget() != parent) setParent(parent);
    // An owner given to the constructor wins; the parent only fills a gap.
    if (m_pOwner == nullptr) m_pOwner = parent;
    setGeometry(rect);
    platform::ui::SetControlId(this, id);
    // The result is ignored: a combo without a language text is still created, and its items can
    // be added later.
    LoadItemsFromResource(id);
    setWindowTitle(QString());
    show();
    return true;
}

void CAdvComboBox::Notify(int code) {
    if (m_pOwner == nullptr) return;
    // Packs the code into the high word and the control id into the low 16 bits: code 1 from
    // control 1001 (0x3E9) gives 0x103E9.
    const uintptr_t wParam = (static_cast<uintptr_t>(code) << 16) | (static_cast<uintptr_t>(platform::ui::ControlId(this)) & 0xFFFF);
    platform::ui::SendWindowMessage(m_pOwner, WM_COMMAND_MSG, wParam, static_cast<intptr_t>(platform::ui::HandleOf(this)));
}

void CAdvComboBox::ToggleDropDown() {
    if (m_bDropped) CloseDropDown();
    else OpenDropDown();
    update();
}

void CAdvComboBox::OpenDropDown() {
    if (!m_pDropWnd) {
        const QPoint bottomLeft = mapToGlobal(QPoint(0, height()));
        const QRect work = screen() != nullptr ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. On a 768-row work
        // area starting at 0, the top of the drop-down is held at 768 at most. The height starts
        // at 0.
        const QRect creation(bottomLeft.x(), std::min(bottomLeft.y(), work.bottom() + 1), width(), 0);
        m_pDropWnd = std::make_unique<CDropWnd>(this, m_items, m_dwOptions);
        // An index kept from an empty list, or left over from a longer one, may lie past the end;
        // it falls back to the first item. -1 stays as no selection.
        if (m_nCurSel >= GetCount()) m_nCurSel = 0;
        m_pDropWnd->Create(creation);
        m_pDropWnd->ListBox()->SetCurSel(m_nCurSel);
        Notify(CBN_DROPDOWN);
    }
    m_pDropWnd->show();
    m_bDropped = true;
}

// Closes the list and tells the owner how it ended: CBN_SELENDCANCEL unless SelectDropItem has
// accepted an item, then CBN_CLOSEUP. With no drop-down present it counts as completing the combo
// instead, a path that Enter relies on.
void CAdvComboBox::CloseDropDown() {
    if (!m_pDropWnd) {
        OnComboComplete();
        return;
    }
    // Deferred: the close may come from inside the drop-down's own key handling.
    m_pDropWnd->hide();
    // After release the pointer is null and the flag is cleared before the owner is notified, so
    // an owner that calls back finds the combo closed.
    m_pDropWnd.release()->deleteLater();
    m_bDropped = false;
    update();
    if (!m_bSelAccepted) Notify(CBN_SELENDCANCEL);
    m_bSelAccepted = false;
    Notify(CBN_CLOSEUP);
}

// Takes over an item of the open list. The text is copied before CloseDropDown gives the list up.
// The owner gets CBN_SELENDOK, CBN_CLOSEUP and CBN_SELCHANGE, in that order.
void CAdvComboBox::SelectDropItem(int index) {
    if (!m_pDropWnd) return;
    const AdvComboItem* item = m_pDropWnd->ListBox()->Item(index);
    if (item == nullptr) return;  // an index past the drop-down's items
    m_strEdit = item->text;
    // The index is found again by text: picking the second "A" of A, B, A stores 0.
    m_nCurSel = FindStringExact(-1, m_strEdit);
    setWindowTitle(QString::fromStdWString(m_strEdit));
    // Must be set before CloseDropDown, which otherwise reports a cancel.
    m_bSelAccepted = true;
    Notify(CBN_SELENDOK);
    update();
    CloseDropDown();
    Notify(CBN_SELCHANGE);
}

// Selects without a drop-down, so no CBN_CLOSEUP is sent. The index is not checked here;
// MoveSelection passes only valid ones.
void CAdvComboBox::ChooseItem(int index) {
    m_nCurSel = index;
    m_strEdit = m_items[static_cast<size_t>(index)].text;
    update();
    Notify(CBN_SELENDOK);
    Notify(CBN_SELCHANGE);
}

void CAdvComboBox::MoveSelection(int key) {
    const int count = GetCount();
    if (count == 0) return;
    if (key == Qt::Key_Down || key == Qt::Key_Up) {
        const int step = key == Qt::Key_Down ? 1 : -1;
        // Without a valid selection, Down starts at the first item and Up at the last. Disabled
        // items are stepped over and the ends do not wrap: from 1 with item 2 disabled, Down
        // chooses 3.
        int i = m_nCurSel < 0 || m_nCurSel >= count ? (step > 0 ? 0 : count - 1) : m_nCurSel + step;
        for (; i >= 0 && i < count; i += step)
            if (!m_items[static_cast<size_t>(i)].disabled) {
                ChooseItem(i);
                return;
            }
        return;
    }
    const int from = m_nCurSel < 0 || m_nCurSel >= count ? 0 : m_nCurSel;
    // Clamped to the list: from 3 of 20 items, PageDown gives 13 and PageUp 0.
    const int to = key == Qt::Key_PageDown ? std::min(from + kPageRows, count - 1) : std::max(from - kPageRows, 0);
    if (to != m_nCurSel) ChooseItem(to);
}

// Moves the highlight in the open list, which must exist. m_strEdit and m_nCurSel stay as they are
// until SelectDropItem takes the choice over.
void CAdvComboBox::MoveDropSelection(int key) {
    CDropListBox* list = m_pDropWnd->ListBox();
    const int count = list->GetCount();
    if (count == 0) return;
    const int sel = list->GetCurSel();
    const int top = list->TopIndex();
    const int rows = std::max(1, list->GetVisibleRows());
    switch (key) {
        case Qt::Key_Up:
            if (sel > 0) list->SetCurSel(sel - 1);
            return;
        case Qt::Key_Down:
            if (sel < count - 1) list->SetCurSel(sel + 1);
            return;
        case Qt::Key_PageDown: {
            if (sel == count - 1) return;
            // The first press goes to the last visible row, the next a page on with one row of
            // overlap. With top 0 and 10 rows, 3 goes to 9, and 9 goes to 18.
            int target = sel < 0 ? 0 : (sel >= top + rows - 1 ? top + 2 * rows - 2 : top + rows - 1);
            list->SetCurSel(std::min(target, count - 1));
            break;
        }
        case Qt::Key_PageUp: {
            if (sel <= 0) return;
            // The mirror image: first to the top row, then back a page. From top 20 with 10 rows,
            // the target is 11.
            list->SetCurSel(sel == top ? std::max(top - rows + 1, 0) : top);
            break;
        }
        default: return;
    }
    // Only the page keys get here; the arrow cases return earlier.
    if (const AdvComboItem* item = list->Item(list->GetCurSel())) setWindowTitle(QString::fromStdWString(item->text));
}

// Returns true when the key is used up; keyPressEvent hands the others to QWidget.
bool CAdvComboBox::HandleKey(QKeyEvent* event) {
    const int key = event->key();
    const bool alt = event->modifiers() & Qt::AltModifier;
    if (alt && (key == Qt::Key_Down || key == Qt::Key_Up)) {
        ToggleDropDown();
        return true;
    }
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (m_bDropped) {
                const int sel = m_pDropWnd->ListBox()->GetCurSel();
                if (sel >= 0) SelectDropItem(sel);
                // After a successful SelectDropItem the drop-down is already gone, so this call
                // ends in OnComboComplete. With nothing highlighted it closes the list as a
                // cancel.
                CloseDropDown();
            } else {
                OnComboComplete();
            }
            return true;
        case Qt::Key_Escape:
            if (m_bDropped) {
                CloseDropDown();
                update();
            } else {
                OnComboEscape();
            }
            return true;
        case Qt::Key_F4: ToggleDropDown(); return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            if (m_bDropped) MoveDropSelection(key);
            else MoveSelection(key);
            return true;
        default: return false;
    }
}

// Gathers small deltas until a full notch is reached, then acts once and drops the remainder:
// three deltas of 50 make one step at 150, and a single 240 is also one step.
void CAdvComboBox::HandleWheel(int delta) {
    m_nWheelAccum += delta;
    if (m_nWheelAccum < kWheelStep && m_nWheelAccum > -kWheelStep) return;
    const bool up = m_nWheelAccum >= kWheelStep;
    m_nWheelAccum = 0;
    if (m_bDropped) {
        CDropListBox* list = m_pDropWnd->ListBox();
        // An open list scrolls by three rows; a closed combo changes its selection instead.
        list->SetTopIdx(list->TopIndex() + (up ? -3 : 3), true);
    } else {
        MoveSelection(up ? Qt::Key_Up : Qt::Key_Down);
    }
}

void CAdvComboBox::keyPressEvent(QKeyEvent* event) {
    if (!HandleKey(event)) QWidget::keyPressEvent(event);
}

void CAdvComboBox::wheelEvent(QWheelEvent* event) {
    HandleWheel(event->angleDelta().y());
    event->accept();
}

void CAdvComboBox::mousePressEvent(QMouseEvent*) {
    if (!hasFocus()) setFocus(Qt::MouseFocusReason);
    ToggleDropDown();
}

void CAdvComboBox::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    m_bFocused = true;
    update();
    // Focus coming back from a popup is not reported, matching focusOutEvent, which ignores its
    // loss to one.
    if (event->reason() != Qt::PopupFocusReason) Notify(CBN_SETFOCUS);
}

void CAdvComboBox::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    // Opening the own drop-down moves the keyboard to it: that is no focus loss.
    if (event->reason() == Qt::PopupFocusReason) return;
    m_bFocused = false;
    update();
    OnComboEscape();
}

// Serves the window messages and leaves other events, unknown messages included, to QWidget
// without setting a result.
bool CAdvComboBox::event(QEvent* event) {
    platform::ui::WindowMessageEvent* m = platform::ui::IsWindowMessage(event);
    if (m == nullptr) return QWidget::event(event);
    // The signed cast lets -1 arrive as -1. Both values are decoded ahead of the switch, but text
    // is meaningful only for messages that carry a string.
    const auto index = static_cast<int>(static_cast<intptr_t>(m->WParam()));
    const auto* text = reinterpret_cast<const wchar_t*>(m->LParam());
    intptr_t result = 0;
    switch (m->Msg()) {
        case CB_ADDSTRING: result = text ? AddString(text) : -1; break;
        case CB_GETCOUNT: result = GetCount(); break;
        case CB_GETCURSEL: result = GetCurSel(); break;
        case CB_GETLBTEXT: {
            // The message brings no buffer size: the caller must provide room for the length
            // returned here, terminator included.
            result = GetLBTextLen(index);
            auto* buffer = reinterpret_cast<wchar_t*>(m->LParam());
            if (result > 0 && buffer != nullptr) {
                const std::wstring s = GetLBText(index);
                std::copy(s.begin(), s.end(), buffer);
                buffer[s.size()] = 0;
            }
            break;
        }
        case CB_GETLBTEXTLEN: result = GetLBTextLen(index); break;
        case CB_RESETCONTENT:
            ResetContent();
            setWindowTitle(QString());
            break;
        // A null text or a miss gives -1, which SetCurSel takes as clearing the selection.
        case CB_SELECTSTRING: result = SetCurSel(text ? FindStringExact(index, text) : -1); break;
        case CB_SETCURSEL: result = SetCurSel(index); break;
        case CB_GETTOPINDEX: result = GetTopIndex(); break;
        case CB_SETTOPINDEX: result = SetTopIndex(index); break;
        case WM_COMBO_SELECT_ITEM:
            SelectDropItem(index);
            result = 1;
            break;
        case WM_COMBO_CLOSE_DROPDOWN:
            CloseDropDown();
            result = 1;
            break;
        case WM_COMBO_TOGGLE_DROPDOWN:
            ToggleDropDown();
            result = 1;
            break;
        default: return QWidget::event(event);
    }
    m->SetResult(result);
    return true;
}

void CAdvComboBox::paintEvent(QPaintEvent*) {
    // Brings the text in line with the index before drawing; an index set while the list was empty
    // takes effect here.
    if (m_nCurSel >= 0 && m_nCurSel < GetCount()) m_strEdit = m_items[static_cast<size_t>(m_nCurSel)].text;
    QPainter p(this);
    const bool enabled = isEnabled();
    const QRect client = rect();
    p.fillRect(client, ToQColor(SysColor(enabled ? platform::ui::kColorWindow : platform::ui::kColorBtnFace)));
    // Sunken classic frame: shadow and highlight outside, dark shadow and light inside.
    auto frame = [&](const QRect& r, int topLeft, int bottomRight) {
        p.setPen(ToQColor(SysColor(topLeft)));
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        p.setPen(ToQColor(SysColor(bottomRight)));
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
    };
    frame(client, platform::ui::kColorBtnShadow, platform::ui::kColorBtnHighlight);
    frame(client.adjusted(1, 1, -1, -1), platform::ui::kColor3dDkShadow, platform::ui::kColor3dLight);
    QRect button(client.right() + 1 - kButtonWidth, client.top(), kButtonWidth, client.height());
    // Shifts the button inside the two-pixel frame and keeps its width: in a client 100 wide,
    // columns 83 to 99 become 81 to 97.
    button.adjust(-2, 2, -2, -2);
    QStyleOptionButton face;
    face.initFrom(this);
    face.rect = button;
    face.state = (enabled ? QStyle::State_Enabled : QStyle::State_None) | (m_bDropped ? QStyle::State_Sunken : QStyle::State_Raised);
    style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &face, &p, this);
    QStyleOption arrow;
    arrow.initFrom(this);
    arrow.rect = button.adjusted(3, 3, -3, -3);
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &p, this);
    // The text field: highlighted while focused and closed.
    const QRect text(client.left() + 2, client.top() + 1, button.left() - 2 - (client.left() + 2), client.height() - 2);
    const bool highlight = hasFocus() && !m_bDropped;
    int back = enabled ? (highlight ? platform::ui::kColorHighlight : platform::ui::kColorWindow) : platform::ui::kColorBtnFace;
    int ink = enabled ? (highlight ? platform::ui::kColorHighlightText : platform::ui::kColorBtnText) : platform::ui::kColorGrayText;
    // With the same 100-pixel client the text area spans columns 2 to 78, and the fill covers 3 to
    // 77.
    p.fillRect(text.adjusted(1, 1, -1, -1), ToQColor(SysColor(back)));
    p.setPen(ToQColor(SysColor(ink)));
    p.drawText(text.adjusted(2, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, QString::fromStdWString(m_strEdit));
}
