// CDialogBase: the root of the plug-in's dialogs, over QDialog.
// Life cycle, as the dialogs of this system expect it: the first time the dialog is
// shown (DoModal, show) or CreateDialog is called, OnCreate runs (a result of -1
// stops the creation: the dialog is not shown), then OnInitDialog; layouts and
// geometry set there are in place before the first paint. Enter calls OnOK and
// Escape or closing the window (also the WM_CLOSE message) calls OnCancel; their
// defaults end the dialog with IDOK / IDCANCEL.
// Control colours: the dialog's background and its static texts (QLabel children)
// take m_dwRGBDlgPopupBaseCtrlBK and m_dwRGBDlgPopupBaseCtrlText; edits, lists and
// buttons keep theirs.
// Window messages (platform/ui/Message.h), WM_TIMER included, arrive at
// OnWindowMessage. UI thread only; the dialog's creator owns it.
#pragma once

#include <cstdint>

#include <QDialog>

#include "termdesk/controls/TermdeskExport.h"

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

class TERMDESK_API CDialogBase : public QDialog {
public:
    CDialogBase(int templateId, QWidget* parent);
    ~CDialogBase() override;

    int TemplateId() const { return m_nTemplateId; }
    // Runs the modal loop (platform::ui::RunModal); the code EndDialog gave.
    int DoModal();
    void EndDialog(int code);
    // Creates the window without showing it; false when OnCreate refused.
    bool CreateDialog();
    bool IsCreated() const { return m_bCreated; }

    virtual bool OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

    void setVisible(bool visible) override;

protected:
    // WM_CREATE: 0 to go on, -1 to stop.
    virtual int OnCreate() { return 0; }
    // A window message; set *handled to keep it from the default handling.
    virtual intptr_t OnWindowMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam, bool* handled);
    // Gives the dialog and its static texts the theme's control colours.
    void ApplyControlColors();

    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool EnsureCreated();

    int m_nTemplateId;
    bool m_bCreated = false;
    bool m_bCreateFailed = false;
};
