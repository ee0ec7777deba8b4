/*
 * Sends and shows three vehicle texts, with kRows describing the three rows for both layout and
 * set-up. OnSet gathers the edits into m_send and ReadAnswer fills m_answer; DescribeParam formats
 * one of the two and shows an answer in the edits. SetStandard switches the read word and the
 * title between the 2003 and 2012 forms, while the set word stays the same.
 */
#include "termdesk/dialogs/recorder/DlgSetupVIN.h"

#include "platform/core/Text.h"
#include "termdesk/dialogs/recorder/RecorderPageParams.h"
#include "termdesk/frame/CommandForm.h"
#include "termdesk/frame/JsonText.h"

using namespace cmdform;

namespace {
// The rows: edit, its label and hint with their texts, the length limit.
const struct {
    int edit, label, labelText, hint, hintText, limit;
} kRows[] = {
    {CDlgSetupVIN::kVinId, 4231, 13420, 4242, 13423, 17},
    {CDlgSetupVIN::kPlateId, 4228, 13421, 4243, 13424, 12},
    {CDlgSetupVIN::kClassId, 4230, 13422, 4244, 13424, 12},
};
}  // namespace

CDlgSetupVIN::CDlgSetupVIN() : CRecorderPage(kTemplateId, 122, kReadWord2003, kRecorderSetVehicle, false) {
    // The index is needed as well as the entry, since RowY places each row by its number.
    for (int row = 0; row < 3; ++row) {
        Label(this, kRows[row].label, kLabelX, RowY(row), kFieldX - kLabelX);
        Edit(this, kRows[row].edit, kFieldX, RowY(row) - 1, kFieldWidth);
        Label(this, kRows[row].hint, kHintX, RowY(row), kButtonX - kHintX);
    }
}

bool CDlgSetupVIN::OnInitDialog() {
    CRecorderPage::OnInitDialog();
    for (const auto& r : kRows) {
        LimitItemText(this, r.edit, r.limit);
        SetItemText(this, r.label, LangText(r.labelText));
        SetItemText(this, r.hint, LangText(r.hintText));
    }
    // Applies the stored flag again, because a SetStandard call before the dialog existed could
    // not set the title.
    SetStandard(m_n2012);
    return true;
}

void CDlgSetupVIN::SetStandard(int flag) {
    m_n2012 = flag;
    // Only 1 selects the 2012 word; any other flag, such as 0 or 2, gives the 2003 one.
    SetReadWord(flag == 1 ? kReadWord2012 : kReadWord2003);
    // Before creation only the flag and the read word are kept; OnInitDialog sets the title later.
    if (IsCreated()) SetTitle(LangText(flag == 1 ? 20141 : 20140));
}

void CDlgSetupVIN::OnSet() {
    // The values are assigned by position, so their order must stay that of the members: vin,
    // plate, plateClass. The same holds in ReadAnswer.
    m_send = {GetItemText(this, kVinId), GetItemText(this, kPlateId), GetItemText(this, kClassId)};
    SendSet();
}

Json::Value CDlgSetupVIN::SetParam() { return RecorderVehicleSetParam(m_send.vin, m_send.plate, m_send.plateClass); }

void CDlgSetupVIN::ClearAnswer() { m_answer = {}; }

void CDlgSetupVIN::ReadAnswer(const Json::Value& answer) {
    m_answer = {JsonGetCString(answer, "VIN"), JsonGetCString(answer, "CARID"), JsonGetCString(answer, "SORT")};
}

std::wstring CDlgSetupVIN::DescribeParam() {
    if (IsAnswerMode()) {
        SetItemText(this, kVinId, m_answer.vin);
        SetItemText(this, kPlateId, m_answer.plate);
        SetItemText(this, kClassId, m_answer.plateClass);
    }
    // A reference to the chosen set, so the three values come from one source, all sent or all
    // answered.
    const Texts& t = IsAnswerMode() ? m_answer : m_send;
    return platform::Format(L"%s:%s;\r\n%s:%s;\r\n%s:%s;\r\n", LangText(13420).c_str(), t.vin.c_str(),
                            LangText(13421).c_str(), t.plate.c_str(), LangText(13422).c_str(), t.plateClass.c_str());
}
