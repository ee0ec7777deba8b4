// CDlgHBDriverIdentity: the regional driver-identity command (template 4053,
// window kind 43) inside 0x8900: a set adds (1), deletes (2) or clears (3) a
// driver record with user id 4364, user name 4365 and feature code 4366
// ("SCTYPE" 196, answer flag 0); the query is the waybill dialog's with
// "SCTYPE" 197. The record id, operation and query controls are the waybill
// dialog's. A set needs a record id of digits within the int range (or none)
// and texts that GBK can carry. The main window owns the dialog; UI thread only.
#pragma once

#include "termdesk/dialogs/DlgHBElectronicWaybill.h"

class TERMDESK_API CDlgHBDriverIdentity : public CDlgHBElectronicWaybill {
public:
    static constexpr int kTemplateId = 4053;

    CDlgHBDriverIdentity();

    void OnSet() override;
    void EnableControls(bool enable) override;
    bool CheckInput() override;
    Json::Value BuildParam() override;
    std::wstring DescribeParam() override;

private:
    DriverIdentityValues m_values;  // at the press of 4000
};
