/*
 * Extends the waybill dialog with a second kind of record. The inherited constructor builds the
 * shared controls and connects the buttons, and this class adds three edits and its own set
 * values. The inherited m_bQuery steers the overrides: queries go to the waybill code, sets are
 * handled here.
 */
#include "termdesk/dialogs/DlgHBDriverIdentity.h"

#include "termdesk/dialogs/DlgItems.h"
#include "termdesk/frame/CommandForm.h"

namespace {
const RegionalTextField kFields[] = {{4364, L"用户ID"}, {4365, L"用户名称"}, {4366, L"特征码"}};
}  // namespace

CDlgHBDriverIdentity::CDlgHBDriverIdentity() : CDlgHBElectronicWaybill(kTemplateId, RegionalRecordKind::DriverIdentity) {
    MakeTextFields(kFields, 3, 60);
}

void CDlgHBDriverIdentity::OnSet() {
    m_values.recordId = GetDlgItemText(this, 4360);
    m_values.operation = ReadOperation();
    m_values.userId = GetDlgItemText(this, 4364);
    m_values.userName = GetDlgItemText(this, 4365);
    m_values.featureCode = GetDlgItemText(this, 4366);
    m_bQuery = false;
    m_bExpectAnswer = false;
    SendCommand(kMsgId);
}

bool CDlgHBDriverIdentity::CheckInput() {
    return m_bQuery || CheckRecordAndTexts(m_values.recordId, kFields, 3);
}

// The inherited set branch would send the waybill's own m_values, so a set must be built here from
// the driver values.
Json::Value CDlgHBDriverIdentity::BuildParam() {
    return m_bQuery ? CDlgHBElectronicWaybill::BuildParam() : BuildDriverIdentitySetParam(m_values);
}

std::wstring CDlgHBDriverIdentity::DescribeParam() {
    return m_bQuery ? CDlgHBElectronicWaybill::DescribeParam() : DescribeDriverIdentitySet(m_values);
}

void CDlgHBDriverIdentity::EnableControls(bool enable) {
    // The record id stays enabled.
    for (int id : {4000, 3032, 4001, 4374, 4375, 4376, 4364, 4365, 4366, 4361}) cmdform::EnableItem(this, id, enable);
}
