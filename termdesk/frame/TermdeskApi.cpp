#include "termdesk/frame/TermdeskApi.h"

#include <QPointer>

#include <map>

#include "termdesk/controls/ControlsLibrary.h"
#include "termdesk/frame/BaseDlg.h"
#include "termdesk/frame/DlgCallName.h"
#include "termdesk/frame/DlgMain.h"
#include "termdesk/frame/DlgTree.h"
#include "termdesk/frame/HostRegistry.h"
#include "termdesk/frame/WindowKinds.h"
#include "termdesk/frame/WindowMessages.h"

namespace {
// The windows made by Dll_CreateWindow and not yet destroyed: the host's
// pointers are checked against them before they are used. A window whose
// container deleted it is no longer live (its guard is null).
std::map<CDlgMain*, QPointer<CDlgMain>>& LiveWindows() {
    static std::map<CDlgMain*, QPointer<CDlgMain>> windows;
    return windows;
}

bool IsLive(CDlgMain* window) {
    if (!window) return false;
    auto it = LiveWindows().find(window);
    if (it == LiveWindows().end()) return false;
    if (it->second.isNull()) {
        LiveWindows().erase(it);
        return false;
    }
    return true;
}
}  // namespace

int Dll_SetLangPath(const wchar_t* path) {
    if (path && *path) TD_LoadLanguageFile(path);
    return 1;
}

int Dll_CreateWindow(QWidget* parent, CDlgMain** out, int kind) {
    if (!parent || !out) return 1;
    auto* window = new CDlgMain();
    window->m_nWindowKind = kind;  // before the creation, which reads it
    window->setParent(parent, Qt::Widget);
    if (!window->CreateDialog()) {
        delete window;
        return 1;
    }
    window->show();
    LiveWindows()[window] = window;
    *out = window;
    return 0;
}

int Dll_DestroyWindow(CDlgMain* window) {
    if (!IsLive(window)) return 1;
    LiveWindows().erase(window);
    CBaseDlg* dialog = window->GetCommandDialog();
    if (dialog && dialog->IsPickerOpen()) {
        // The picker's modal run is still on the stack, inside the dialog: end
        // it and delete the window once that run has returned.
        dialog->ClosePicker();
        window->hide();
        window->deleteLater();
        return 0;
    }
    if (window->IsTransparentWaiting()) {
        // A transparent request waits in its popup, inside this window: the
        // wait ends and the window goes once the request has returned.
        window->DestroyAfterTransparentWaits();
        return 0;
    }
    delete window;
    return 0;
}

int Dll_MoveWindow(CDlgMain* window) {
    if (!IsLive(window)) return 1;
    window->FitToParent();
    return 0;
}

int Dll_GetWindowWidth(const int* kind) { return WindowWidthOfKind(kind ? *kind : 11); }

int Dll_GetWindowHeight(const int* kind) { return WindowHeightOfKind(kind ? *kind : 11); }

int CP808_Msg(int code, uintptr_t wParam, intptr_t lParam) {
    switch (code) {
    case CP808_SET_HOST_CALLBACK:
        SetHostStateCallback(reinterpret_cast<HostStateCallback>(lParam), reinterpret_cast<void*>(wParam));
        break;
    case CP808_SHOW_WINDOW: {
        auto* window = reinterpret_cast<CDlgMain*>(wParam);
        if (!IsLive(window)) break;
        window->show();
        if (CDlgTree* tree = window->GetTree()) {
            platform::ui::PostWindowMessage(tree, WM_TREE_RELOAD, wParam, lParam);
        } else {
            NotifyHostState(0);
        }
        break;
    }
    case CP808_SET_CALLNAME_CALLBACK:
        CDlgCallName::SetCallback(reinterpret_cast<CallNameCallback>(wParam), reinterpret_cast<void*>(lParam));
        break;
    default:
        break;
    }
    return 1;
}

int DLL_WindowMsg(CDlgMain* window, unsigned msg, uintptr_t wParam, intptr_t lParam) {
    if (!IsLive(window)) return 1;
    window->OnWindowMsg(msg, wParam, lParam);
    return 0;
}

int DLL808_CallName(const char* devIdno) {
    if (!devIdno || !*devIdno) return 1;
    CDlgCallName* dialog = CDlgCallName::Instance();
    if (!dialog) return 1;
    dialog->RequestCallName(devIdno);
    return 0;
}

int Dll_SetCTreeCtrl(void*) { return 1; }
