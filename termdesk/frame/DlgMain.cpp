/*
 * Hosts one command dialog, chosen by the window kind, beside an optional vehicle tree and above
 * an optional result list. OnInitDialog builds the list first, then the tree, then the dialog,
 * since each later part needs the earlier ones, and the container is widened if the content does
 * not fit. Messages run both ways: OnWindowMsg hands the container's requests down to the dialog,
 * and OnWindowMessage passes the dialog's close request and answers up. The result list has its
 * own menu for export and clearing and shows a row's details on a double click. Destruction can be
 * put off while a transparent request is still waiting.
 */
#include "termdesk/frame/DlgMain.h"

#include <QEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>

#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/text/Language.h"
#include "basekit/model/ExportData.h"
#include "platform/ui/Interaction.h"
#include "platform/ui/Message.h"
#include "termdesk/controls/ControlHelpers.h"
#include "termdesk/controls/ListExport.h"
#include "termdesk/controls/SortHeaderCtrl.h"
#include "termdesk/controls/XGroupBox.h"
#include "termdesk/controls/XListCtrl.h"
#include "termdesk/dialogs/DlgDeleteArea.h"
#include "termdesk/frame/BaseDlg.h"
#include "termdesk/frame/DlgAlarmDeal.h"
#include "termdesk/frame/manage/TransparentPath.h"
#include "termdesk/frame/DlgTree.h"
#include "termdesk/frame/WindowKinds.h"
#include "termdesk/frame/WindowMessages.h"

namespace {
// Shared by all windows of this class; while it is set, it takes the place of QMenu::exec in
// ShowResultMenu.
CDlgMain::MenuRunner g_menuRunner;

std::wstring Text(int id) { return CLanguage::GetInstance()->GetString(id); }
}  // namespace

void CDlgMain::SetMenuRunner(MenuRunner runner) { g_menuRunner = std::move(runner); }

CDlgMain::CDlgMain() : CDlgChildBase(kTemplateId, nullptr) {}

// The children are deleted by hand because Qt would delete them only in the base destructor, after
// m_rowSink, which the command dialog still points to, is gone.
CDlgMain::~CDlgMain() {
    // The command dialog first (it writes into the list and reads the tree).
    delete m_pCommandDlg;
    m_pCommandDlg = nullptr;
    delete m_pTree;
    m_pTree = nullptr;
    // Then the transparent path, which releases its request's handle.
    m_transparent.reset();
}

// Requests can overlap, so the running ones are counted. With two of them, the first to return
// brings the count to 1 and leaves the window alive; the last brings it to 0 and, if destruction
// is pending, schedules it. deleteLater acts only from the event loop, so this call still returns
// on a living object.
int CDlgMain::TransparentConfig(const char* deviceIDNO, int kind, const TransparentRecord& request,
                                TransparentRecord& reply) {
    if (m_bDestroyPending) return kTransparentBadTarget;
    if (!m_transparent) m_transparent = std::make_unique<CTransparentPath>();
    ++m_nTransparentWaits;
    const int result = m_transparent->TransparentConfig(deviceIDNO, kind, request, reply);
    --m_nTransparentWaits;
    if (m_bDestroyPending && m_nTransparentWaits == 0) deleteLater();
    return result;
}

// Meant for a moment when a request is waiting: it refuses new requests, hides the window and ends
// the wait, but the deletion itself comes from the last TransparentConfig call to return.
void CDlgMain::DestroyAfterTransparentWaits() {
    m_bDestroyPending = true;
    hide();
    if (m_transparent) m_transparent->AbandonWait();
}

bool CDlgMain::OnInitDialog() {
    CDlgChildBase::OnInitDialog();
    m_groupResult = new CXGroupBox(this);
    platform::ui::SetControlId(m_groupResult, kResultGroupId);
    // The group and the list stay hidden until the command dialog exists and can tell whether it
    // has results to show.
    m_groupResult->hide();
    m_listResult = new CXListCtrl(this);
    platform::ui::SetControlId(m_listResult, kResultListId);
    m_listResult->hide();
    m_listResult->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(m_listResult, &QWidget::customContextMenuRequested, this, [this] { ShowResultMenu(); });
    // In a Qt item view the mouse events go to the viewport, so a filter on the list itself would
    // miss the double clicks.
    m_listResult->viewport()->installEventFilter(this);
    // Must exist before ShowCommandDialog, which gives its raw pointer to the command dialog.
    m_rowSink = std::make_unique<CListRowSink>(m_listResult);

    ShowCommandDialog();
    if (m_pCommandDlg && !m_pCommandDlg->HasNoResultList()) {
        m_groupResult->show();
        m_listResult->show();
    }
    m_groupResult->SetText(QString::fromStdWString(Text(kResultCaptionId)));
    return true;
}

void CDlgMain::ShowCommandDialog() {
    if (KindHasNoTree(m_nWindowKind)) {
        CreateCommandDialog();
        if (m_nWindowKind == 101) {
            // Of the two alarm kinds, 100 and 101, only 101 sets this flag.
            if (auto* deal = dynamic_cast<CDlgAlarmDeal*>(m_pCommandDlg)) deal->m_bKeepOpen = true;
        }
        return;
    }
    // The tree comes before the dialog, because CreateCommandDialog subtracts the tree's width
    // from the room it gives the dialog.
    CreateVehicleTree(&m_pTree, this, true);
    if (m_pTree) m_pTree->m_bSingleChoice = KindIsSingleChoice(m_nWindowKind);
    CreateCommandDialog();
    if (m_nWindowKind >= 4 && m_nWindowKind <= 7) {
        // Kinds 4 to 7 share one dialog class, which learns from the window kind which area kind
        // it serves.
        if (auto* del = dynamic_cast<CDlgDeleteArea*>(m_pCommandDlg)) del->SetAreaKind(m_nWindowKind);
    }
    if (m_pTree && m_pCommandDlg) {
        m_pCommandDlg->AttachTreeAndList(m_pTree, m_rowSink.get());
        m_pTree->m_hNotifyWnd = platform::ui::HandleOf(m_pCommandDlg);
    }
}

// m_pCommandDlg is set only once the dialog was created; for an unknown kind or a failed creation
// it stays null, which the other methods test for. A dialog that fails is deleted here.
void CDlgMain::CreateCommandDialog() {
    CBaseDlg* dlg = MakeCommandDialog(m_nWindowKind);
    if (!dlg) return;
    dlg->setParent(this, Qt::Widget);
    if (!dlg->CreateDialog()) {
        delete dlg;
        return;
    }
    // A dialog without a size of its own takes the room its kind leaves beside
    // the tree (the layout sets its height); one whose controls reach further
    // (its layout is in plain pixels, the tree grows with the dpi) is widened
    // to them.
    const bool ownSize = dlg->testAttribute(Qt::WA_Resized);
    // Qt sets WA_Resized on an explicit resize, so the flag has to be read before the resize below
    // sets it too.
    if (!ownSize) {
        const int treeWidth = m_pTree ? m_pTree->width() + 1 : 1;
        // The 2 stands for the free pixel on either side. For a window 900 wide and a tree of 200,
        // treeWidth is 201 and the dialog gets 697.
        dlg->resize(std::max(1, WindowWidthOfKind(m_nWindowKind) - 2 - treeWidth),
                    std::max(1, WindowHeightOfKind(m_nWindowKind) - DpiScaleDamped(30) - 8));
    }
    const QSize controls = ControlsExtent(dlg);
    if (controls.width() > dlg->width()) dlg->resize(controls.width(), dlg->height());
    // A height given by the code above is only the room available, so it does not count as needed;
    // a dialog's own height does.
    m_dialogNeed = QSize(dlg->width(), ownSize ? std::max(dlg->height(), controls.height()) : controls.height());
    dlg->show();
    m_pCommandDlg = dlg;
    GrowContainerToContent();
}

// Gives the size that reaches the far edges of the visible direct children plus a margin, or 0 by
// 0 if there are none. isVisibleTo also works before the dialog itself is shown.
QSize CDlgMain::ControlsExtent(const QWidget* dlg) {
    // A scroll area follows the dialog's size and scrolls what it holds.
    QRect used;
    for (const QWidget* c : dlg->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!c->isWindow() && c->isVisibleTo(dlg) && !qobject_cast<const QScrollArea*>(c)) used |= c->geometry();
    if (used.isEmpty()) return {0, 0};
    // QRect::right() is the last pixel inside, hence the 1: a control at x 400, 80 wide, has
    // right() 479 and needs 480 before the margin.
    return {used.right() + 1 + kContentMargin, used.bottom() + 1 + kContentMargin};
}

// Only ever enlarges the container. With a tree of 200 and a dialog need of 600 the width is 201 +
// 600 + 2 = 803, of which FitToParent leaves 801 for tree and dialog.
void CDlgMain::GrowContainerToContent() {
    QWidget* parent = parentWidget();
    if (!parent || !m_pCommandDlg) return;
    // The dialog stands right of the tree (or 1 pixel in), the result list
    // under it; FitToParent leaves a pixel on either side, the caption band
    // above and 8 pixels below.
    const int left = m_pTree ? m_pTree->width() + 1 : 1;
    const bool list = m_pTree && !m_pCommandDlg->HasNoResultList();
    const int width = left + m_dialogNeed.width() + 2;
    const int height = m_dialogNeed.height() + (list ? kListRoom : 0) + DpiScaleDamped(30) + 8;
    if (parent->width() >= width && parent->height() >= height) return;
    parent->resize(std::max(parent->width(), width), std::max(parent->height(), height));
}

// For a container of 800 by 600 and a caption band of 30 the window gets position 1, 30 and size
// 798 by 562. The children are laid out after the new size is set, since LayoutChildren reads
// height().
void CDlgMain::FitToParent() {
    QWidget* parent = parentWidget();
    if (!parent) return;
    const int left = 0, top = 0, right = parent->width(), bottom = parent->height();
    const int x = left + 1, y = top + DpiScaleDamped(30);
    setGeometry(x, y, std::max(0, (right - 1) - x), std::max(0, (bottom - 8) - y));
    LayoutChildren();
    parent->repaint();
}

void CDlgMain::LayoutChildren() {
    if (!m_pCommandDlg) return;
    const int h = height();
    if (!m_pTree) {
        // Without a tree the dialog keeps its own size and is only moved.
        m_pCommandDlg->move(1, 0);
        return;
    }
    const int wt = m_pTree->width();
    m_pTree->setGeometry(0, 0, wt, h);
    const bool noList = m_pCommandDlg->HasNoResultList();
    const int wd = m_pCommandDlg->width();
    m_pCommandDlg->setGeometry(wt + 1, 0, wd, noList ? h : h - kListRoom);
    if (noList) {
        m_listResult->hide();
        return;
    }
    m_listResult->show();
    // The two points are both inside the rectangle, hence the subtracted 1. With wt 200 and wd 500
    // it spans x 201 to 700, exactly the dialog's width, and it starts 5 pixels below the dialog.
    const QRect group(QPoint(wt + 1, h - kListRoom + 5), QPoint(wt + 1 + wd - 1, h - 1));
    m_groupResult->setGeometry(group);
    // The insets keep the list inside the group's frame, with more room at the top for the
    // caption.
    const int side = TdScaleByDpi(8), head = TdScaleByDpi(20);
    m_listResult->setGeometry(group.adjusted(side, head, -side, -side));
}

CBaseDlg* CDlgMain::GetAlarmDealDialog() const {
    return m_nWindowKind == 100 || m_nWindowKind == 101 ? m_pCommandDlg : nullptr;
}

// Requests from outside; pointers travel in wParam and must stay valid during the call. A request
// that does not suit the current dialog is dropped, and the result is 0 in every case.
intptr_t CDlgMain::OnWindowMsg(unsigned msg, uintptr_t wParam, intptr_t lParam) {
    switch (msg) {
    case WNDMSG_SET_HOST_DATA:
        if (m_pCommandDlg) m_pCommandDlg->SetHostData(reinterpret_cast<const void*>(wParam), int(lParam));
        break;
    case WNDMSG_SHOW:
        setVisible(wParam != 0);  // SW_HIDE is 0; every other show command shows
        break;
    case WNDMSG_SET_HANDLE_TEXT:
        if (auto* deal = dynamic_cast<CDlgAlarmDeal*>(GetAlarmDealDialog())) {
            const auto* text = reinterpret_cast<const wchar_t*>(wParam);
            deal->SetHandleText(text ? text : L"");
        }
        break;
    case WNDMSG_PRESS_CONFIRM:
        if (CBaseDlg* deal = GetAlarmDealDialog()) {
            QWidget* button = platform::ui::GetDlgItem(deal, CDlgAlarmDeal::kConfirmId);
            // Posted, not sent, so the confirmation runs after this call has returned. The message
            // has the form of a button click: the control id in wParam and the button's handle, or
            // 0, in lParam.
            platform::ui::PostWindowMessage(deal, WM_COMMAND_MSG, uintptr_t(CDlgAlarmDeal::kConfirmId),
                                            intptr_t(button ? platform::ui::HandleOf(button) : 0));
        }
        break;
    case WNDMSG_PRESET_VEHICLE:
        if (m_pCommandDlg) {
            m_pCommandDlg->SetPresetVehicleId(int(lParam));
            // The tree gets the same id as the dialog, so both start from one vehicle.
            if (m_pTree) m_pTree->m_nPresetVehicleId = int(lParam);
        }
        break;
    case WNDMSG_REFRESH_HOST_DATA:
        if (m_pCommandDlg) m_pCommandDlg->RefreshHostData();
        break;
    default:
        break;
    }
    return 0;
}

void CDlgMain::ForwardToParent(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
    // Sent, not posted, because the text in wParam of WM_CHECKPOST_ANSWERED is valid only during
    // the call.
    if (QWidget* parent = parentWidget()) platform::ui::SendWindowMessage(parent, msg, wParam, lParam);
}

intptr_t CDlgMain::OnWindowMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam, bool* handled) {
    switch (msg) {
    case WM_CLOSE_COMMAND_WINDOW:
        *handled = true;
        // The window does not close itself; the request becomes a plain close message to the
        // container.
        ForwardToParent(platform::ui::WM_CLOSE_MSG, wParam, lParam);
        return 0;
    case WM_ALARM_HANDLED:
    case WM_CHECKPOST_ANSWERED:
        *handled = true;
        ForwardToParent(msg, wParam, lParam);
        return 0;
    case WM_COMMAND_MSG:
        // The same two commands the result menu offers, here for callers that send them as
        // messages.
        if (LowWord(wParam) == ID_RESULT_EXPORT) {
            *handled = true;
            ExportResults();
            return 0;
        }
        if (LowWord(wParam) == ID_RESULT_CLEAR) {
            *handled = true;
            ClearResults();
            return 0;
        }
        break;
    default:
        break;
    }
    return CDlgChildBase::OnWindowMessage(msg, wParam, lParam, handled);
}

bool CDlgMain::eventFilter(QObject* watched, QEvent* event) {
    if (m_listResult && watched == m_listResult->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        // The position is relative to the viewport, as ShowRowDetails expects. The event is not
        // consumed, so the list still handles the double click itself.
        ShowRowDetails(static_cast<QMouseEvent*>(event)->position().toPoint());
    }
    return CDlgChildBase::eventFilter(watched, event);
}

void CDlgMain::ShowResultMenu() {
    QMenu menu(this);
    const bool rows = m_listResult->GetItemCount() > 0;
    QAction* exportItem = menu.addAction(QString::fromStdWString(Text(11028)));
    exportItem->setData(ID_RESULT_EXPORT);
    exportItem->setEnabled(rows);
    QAction* clearItem = menu.addAction(QString::fromStdWString(Text(11029)));
    clearItem->setData(ID_RESULT_CLEAR);
    clearItem->setEnabled(rows);
    // 0 means no choice, such as a menu that was dismissed.
    int command = 0;
    if (g_menuRunner) {
        // The runner returns the data value of the chosen item, not its position in the menu.
        command = g_menuRunner(&menu);
    } else if (QAction* chosen = menu.exec(platform::ui::CursorPos())) {
        command = chosen->data().toInt();
    }
    // A grayed item is never a command, whoever chose it.
    for (QAction* action : menu.actions()) {
        if (action->data().toInt() == command && !action->isEnabled()) command = 0;
    }
    if (command == ID_RESULT_EXPORT) ExportResults();
    else if (command == ID_RESULT_CLEAR) ClearResults();
}

void CDlgMain::ExportResults() {
    CExportData exporter;
    ExportListCtrl(exporter, m_listResult, L"操作结果");
}

void CDlgMain::ClearResults() { m_listResult->DeleteAllItems(); }

// Builds one line per column, title and cell text joined by a colon. A click outside the rows
// shows nothing.
void CDlgMain::ShowRowDetails(const QPoint& viewportPos) {
    int row = -1, column = -1;
    if (!m_listResult->CellAt(viewportPos, &row, &column) || row < 0) return;
    std::wstring text;
    for (int c = 0; c < m_listResult->GetColumnCount(); ++c) {
        // Columns of width 0 cannot be seen in the list, so the details leave them out too.
        if (m_listResult->GetColumnWidthPx(c) == 0) continue;
        const std::wstring title = m_listResult->GetHeaderCtrl()->GetColumnTitle(c).substr(0, 255);
        text += title + L":" + m_listResult->GetItemText(row, c) + L"\r\n";
    }
    ShowMsgTipEx(text.c_str(), L"", 0);
}
