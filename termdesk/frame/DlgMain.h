// CDlgMain: the command window that the plug-in puts into a host container.
// Left the vehicle tree (CDlgTree), right the command dialog of the window kind
// (a CBaseDlg), under it the shared result list (CXListCtrl 4399 in group box
// 4400) where every answer lands. The window chooses and creates its dialog
// once (OnInitDialog), grows its container then if the content needs more room
// than the container has, lays its children out only when the host fits it
// into its container (FitToParent), passes host messages on (OnWindowMsg), hands
// WM_CLOSE_COMMAND_WINDOW, WM_ALARM_HANDLED and WM_CHECKPOST_ANSWERED to the
// container, and offers export and clearing of the result list (right click)
// and row details (double click).
//
// The window owns its tree, command dialog and list; the host owns the
// container. Destroying the window deletes the command dialog first, then the
// tree. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <QSize>

#include "termdesk/controls/DlgChildBase.h"
#include "termdesk/frame/ListRowSink.h"
#include "termdesk/frame/TransparentHost.h"

class CBaseDlg;
class CDlgTree;
class CTransparentPath;
class CXGroupBox;
class CXListCtrl;
class QMenu;

class TERMDESK_API CDlgMain : public CDlgChildBase, public CTransparentHost {
public:
    static constexpr int kTemplateId = 4000;
    static constexpr int kResultListId = 4399;
    static constexpr int kResultGroupId = 4400;
    static constexpr int kResultCaptionId = 11030;
    // Room of the result list under the command dialog.
    static constexpr int kListRoom = 210;
    // Room kept right of and under the command dialog's controls.
    static constexpr int kContentMargin = 8;

    // Codes of DLL_WindowMsg.
    enum {
        WNDMSG_SET_HOST_DATA = 1,
        WNDMSG_SHOW = 2,
        WNDMSG_SET_HANDLE_TEXT = 4,
        WNDMSG_PRESS_CONFIRM = 5,
        WNDMSG_PRESET_VEHICLE = 6,
        WNDMSG_REFRESH_HOST_DATA = 0xFFFF,
    };

    CDlgMain();
    ~CDlgMain() override;

    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}

    int m_nWindowKind = 0;

    void ShowCommandDialog();
    void FitToParent();
    void LayoutChildren();
    intptr_t OnWindowMsg(unsigned msg, uintptr_t wParam, intptr_t lParam);
    // The synchronous transparent configuration of the window's dialog
    // (CTransparentPath): one request, the loading popup, the answer.
    int TransparentConfig(const char* deviceIDNO, int kind, const TransparentRecord& request,
                          TransparentRecord& reply) override;
    // A transparent request of this window waits in its loading popup.
    bool IsTransparentWaiting() const { return m_nTransparentWaits > 0; }
    // Destruction asked for while a request waits: the waits end at their next
    // tick and the window is deleted (deleteLater) once the last one returned.
    void DestroyAfterTransparentWaits();
    // The command dialog when the kind is 100 or 101, else null.
    CBaseDlg* GetAlarmDealDialog() const;

    CDlgTree* GetTree() const { return m_pTree; }
    CBaseDlg* GetCommandDialog() const { return m_pCommandDlg; }
    CXListCtrl* GetResultList() const { return m_listResult; }
    CXGroupBox* GetResultGroup() const { return m_groupResult; }

    // The result list's context menu and its commands.
    void ShowResultMenu();
    void ExportResults();
    void ClearResults();
    // Row details of the row at a point of the list's viewport (the double click).
    void ShowRowDetails(const QPoint& viewportPos);

    // Who shows popup menus: given the menu, it returns the command chosen (0:
    // none). Unset, the menu runs at the cursor. Hosts and tests set it.
    using MenuRunner = std::function<int(QMenu*)>;
    static void SetMenuRunner(MenuRunner runner);

protected:
    intptr_t OnWindowMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam, bool* handled) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateCommandDialog();
    // The size the dialog's shown controls take, with a margin right and below.
    static QSize ControlsExtent(const QWidget* dlg);
    // A container smaller than the window's content needs is grown to it (once,
    // at creation; the host and the user may size it freely afterwards).
    void GrowContainerToContent();
    void ForwardToParent(uint32_t msg, uintptr_t wParam, intptr_t lParam);

    CXListCtrl* m_listResult = nullptr;
    CXGroupBox* m_groupResult = nullptr;
    std::unique_ptr<CListRowSink> m_rowSink;
    CDlgTree* m_pTree = nullptr;
    CBaseDlg* m_pCommandDlg = nullptr;
    QSize m_dialogNeed;  // the command dialog's width and the height its controls need
    std::unique_ptr<CTransparentPath> m_transparent;  // made at the first request
    int m_nTransparentWaits = 0;
    bool m_bDestroyPending = false;
};
