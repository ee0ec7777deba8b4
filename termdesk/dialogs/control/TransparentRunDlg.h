// CTransparentRunDlg: the base of the setting dialogs that send binary
// transparent commands (terminal parameters, restriction, oil and electricity,
// attribute queries). It gives them the transparent run: the tree's checked
// devices become the targets (none: text 12812, or the dialog's own text), the
// dialog (or only its inputs) is disabled and the host told that a blocking
// operation runs (HostStateCallback 1, then 0), and each target in turn gets the
// dialog's per-target step, which sends through CBaseDlg::SendTransparent (the
// command window's synchronous request, at most 20,000 ms behind the loading
// popup) and adds its own result row. A dialog started again from inside a
// wait (a nested run) is refused while a run lasts.
//
// Also the controls every such dialog makes the same way: buttons and check
// boxes with their template ids, and the cancel button 3032, which asks the
// command window to close. UI thread only; the controls are the dialog's
// children.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "termdesk/controls/GuiCheckBox.h"
#include "termdesk/frame/BaseDlg.h"

class QLineEdit;
#include <QLabel>
class QRadioButton;

class TERMDESK_API CTransparentRunDlg : public CBaseDlg {
public:
    explicit CTransparentRunDlg(int templateId, QWidget* parent = nullptr);

    bool IsTransparentRunning() const { return m_bRunning; }
    // The reply record of the last call (zero-filled before each).
    const TransparentRecord& LastReply() const { return m_reply; }

protected:
    // The run over the tree's checked devices (or CollectTargets without a
    // tree). noTargetText: the tip without targets (empty: text 12812).
    // wholeWindow: the dialog is disabled, else EnableControls(false).
    void RunTransparent(const std::function<void(const std::string& dev)>& step, bool wholeWindow = true,
                        const std::wstring& noTargetText = {});
    // One call for dev with body as request data; the call's result (0: the
    // reply is in LastReply()).
    int CallTransparent(const std::string& dev, int kind, const std::vector<uint8_t>& body);
    // A result row for dev (device number at most 63 bytes).
    void AddRowFor(const std::string& dev, int result);

    // Controls with their template ids.
    CCxTextButton* MakeButton(int id, const std::wstring& text);
    CGuiCheckBox* MakeCheckBox(int id, const std::wstring& caption);
    QLineEdit* MakeEdit(int id);
    QRadioButton* MakeRadio(int id, const std::wstring& caption);
    QLabel* MakeLabel(const std::wstring& text);

private:
    TransparentRecord m_reply{};
    bool m_bRunning = false;
};
