// CDlgParamJt808: the command dialog of the JT/T 808 terminal parameters
// 0x0050-0x005E, template 4040 (window kind 38, a single-choice tree). It builds
// binary parameter lists and sends them target by target through the
// transparent run: set (button 3031, transparent kind 1), query (4212, kind 0,
// the reply's items go into the edits), set on several devices picked in the
// multi-device popup (4213), the next vehicle of the tree (3033) and select all
// (4377).
//
// Numbers are read as _wtoi reads them; a number the row's field cannot hold
// (beyond 32 bits for the 4-byte rows, 16 bits for the 2-byte rows, a
// collision time beyond a byte) is refused with a message naming the row, so
// nothing is sent cut. The main window owns the dialog; UI thread only.
#pragma once

#include <vector>

#include "termdesk/dialogs/control/TransparentBodies.h"
#include "termdesk/dialogs/control/TransparentRunDlg.h"

class TERMDESK_API CDlgParamJt808 : public CTransparentRunDlg {
public:
    static constexpr int kTemplateId = 4040;
    static constexpr int kKindQuery = 0;
    static constexpr int kKindSet = 1;

    CDlgParamJt808();

    bool OnInitDialog() override;
    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
    bool CheckInput() override;

    void OnSetParam();
    void OnGetParam();
    void OnSetToMultiple();
    void OnNextVehicle();
    void OnSelectAll();

    // The bodies of the rows checked now (table order).
    std::vector<uint8_t> BuildQueryBody() const;
    // False (with the message shown) when a checked row's value does not fit.
    bool BuildSetBody(std::vector<uint8_t>* body);
    void ParseParamReply(const uint8_t* data, int length);

private:
    bool SetParamsOnTarget(const std::string& dev);
    bool QueryParamsOfTarget(const std::string& dev);
};
