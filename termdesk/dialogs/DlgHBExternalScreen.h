// CDlgHBExternalScreen: the regional command that sends the text of a vehicle's
// external screen (template 4052, window kind 42), inside the transparent-data
// message 0x8900 with "SCTYPE" 194, to every vehicle checked in the tree; each
// reply only gives its result row. The roof-light dialog (CDlgHBDemoLight)
// is this dialog with its own "SCTYPE" and label.
//
// Controls: the text (4360, several lines, at most 512 characters), send (4000),
// close (3032); 4001 and 4213 exist hidden. A text with a character that GBK
// lacks is refused (it could not reach the terminal as typed).
// The main window owns the dialog; UI thread only.
#pragma once

#include <string>

#include "termdesk/dialogs/bodies/RegionalBodies.h"
#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgHBExternalScreen : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4052;
    static constexpr int kMsgId = 0x8900;

    CDlgHBExternalScreen();

    bool OnInitDialog() override;
    void OnSet();

    void EnableControls(bool enable) override;
    bool CheckInput() override;
    Json::Value BuildParam() override;
    std::wstring DescribeParam() override;

protected:
    CDlgHBExternalScreen(int templateId, RegionalTextKind kind);

private:
    std::wstring LabelText() const;

    RegionalTextKind m_kind;
    std::wstring m_strText;  // taken at the press of 4000
};
