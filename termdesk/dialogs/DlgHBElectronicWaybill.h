// CDlgHBElectronicWaybill: the regional electronic-waybill command (template
// 4051, window kind 41) inside the transparent-data message 0x8900: a set adds
// (1), deletes (2) or clears (3) a waybill record ("SCTYPE" 192, answer flag 0),
// a query asks for the records of the ids typed into 4361, separated by ';'
// ("SCTYPE" 193, answer flag 1; none typed: every record). Every reply gives a
// result row only (the answers are not read).
//
// The record id, operation and query controls, the query handler and the query
// object are shared with the driver-identity dialog (CDlgHBDriverIdentity),
// which derives from this one with the other kind.
//
// Controls: record id 4360, operations 4374-4376 (add ticked at start), start
// 4377/4378 (the time at 00:00:00) and end 4379/4380 (23:59:59), site name 4362,
// unloading area 4363, route 4364, approval certificate 4365, project 4366, ids
// to query 4361; set 4000, query 4001, close 3032 (4213 hidden). A set needs the
// start earlier than the end (text 12411), a record id of digits within the
// int range (or none: 0) and texts that GBK can carry; a query passes at once.
// The main window owns the dialog; UI thread only.
#pragma once

#include <string>

#include "termdesk/dialogs/bodies/RegionalBodies.h"
#include "termdesk/frame/BaseDlg.h"

// An edit of a set's note with its label.
struct RegionalTextField {
    int id;
    const wchar_t* label;
};

class TERMDESK_API CDlgHBElectronicWaybill : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4051;
    static constexpr int kMsgId = 0x8900;

    CDlgHBElectronicWaybill();

    bool OnInitDialog() override;
    virtual void OnSet();
    void OnQuery();

    void EnableControls(bool enable) override;
    bool CheckInput() override;
    Json::Value BuildParam() override;
    std::wstring DescribeParam() override;

protected:
    CDlgHBElectronicWaybill(int templateId, RegionalRecordKind kind);
    // The operation of the ticked radio (none: 1).
    int ReadOperation() const;
    // The record id (digits in the int range, or empty) and the texts of the
    // fields (GBK); false after the refusal tip.
    bool CheckRecordAndTexts(const std::wstring& recordId, const RegionalTextField* fields, int count);
    // The edits of the set part, labelled, two to a row from y.
    void MakeTextFields(const RegionalTextField* fields, int count, int y);

    bool m_bQuery = false;      // the run started by 4001
    std::wstring m_strQueryIds; // 4361 at the press of 4001

private:
    RegionalRecordKind m_kind;
    WaybillValues m_values;     // at the press of 4000
};
