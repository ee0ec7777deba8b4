/*
 * Collects a setting type and up to four id and content rows and turns them into the command's
 * JSON and its log text. OnBtnSet copies the rows into m_strId and m_strContent, and CheckInput,
 * BuildParam and DescribeParam work on these copies, not on the controls. A row with an empty id
 * counts as unused in both outputs. The setting type m_byType follows the radio buttons; type 0
 * takes no rows, so their edits are disabled for it.
 */
#include "termdesk/frame/DlgInfoOnDemand.h"

#include <QRadioButton>

#include "basekit/foundation/text/TextHelpers.h"
#include "platform/core/Text.h"
#include "termdesk/controls/EditBounds.h"
#include "termdesk/controls/XGroupBox.h"
#include "termdesk/frame/CommandForm.h"
#include "termdesk/frame/CommandHelpers.h"
#include "termdesk/frame/FixedRowRules.h"
#include "termdesk/frame/JsonText.h"

using namespace cmdform;

namespace {
constexpr int kInfoItem = 126;  // configuration item: information type -> text
// Setting types in value order: radio button and language text.
const struct {
    // The index in this table is the value sent as SETP, so reordering the entries would change
    // the command's meaning.
    int button;
    int text;
} kTypes[] = {{4058, 13001}, {4097, 13002}, {4098, 13005}, {4096, 13003}};
}  // namespace

CDlgInfoOnDemand::CDlgInfoOnDemand() : CBaseDlg(kTemplateId) {
    m_grpType = Group(this, 4029, 8, 4, 580, 52);
    for (int t = 0; t < 4; ++t) {
        // The buttons stand 140 pixels apart, at x 20, 160, 300 and 440. The captured t is the
        // type that a click stores.
        m_btnType[t] = Radio(this, kTypes[t].button, 20 + 140 * t, 26, 136);
        QObject::connect(m_btnType[t], &QAbstractButton::clicked, this, [this, t] { OnTypeClicked(t); });
    }
    m_grpItems = Group(this, 4099, 8, 62, 580, 150);
    fixedrows::MakeRows(this, 86, m_editId);
    // The type labels keep their template texts.
    for (int i = 0; i < 4; ++i) SetItemText(this, fixedrows::kIdLabels[i], L"ID" + std::to_wstring(i + 1));
    m_btnSet = Button(this, 3031, 400, 220);
    m_btnCancel = Button(this, 3032, 492, 220);
    QObject::connect(m_btnSet, &QAbstractButton::clicked, this, [this] { OnBtnSet(); });
    QObject::connect(m_btnCancel, &QAbstractButton::clicked, this, [this] { RequestClose(); });
}

CDlgInfoOnDemand::~CDlgInfoOnDemand() = default;

bool CDlgInfoOnDemand::OnInitDialog() {
    CBaseDlg::OnInitDialog();
    fixedrows::InitRows(this, m_editId);
    InitLangTexts();
    m_btnType[2]->setChecked(true);
    // Set by hand, because setChecked does not raise the clicked signal that leads to
    // OnTypeClicked.
    m_byType = 2;
    return true;
}

void CDlgInfoOnDemand::InitLangTexts() {
    SetItemText(this, 4029, LangText(13000));
    SetItemText(this, 4099, LangText(12955));
    for (const auto& t : kTypes) SetItemText(this, t.button, LangText(t.text));
    for (int i = 0; i < 4; ++i) {
        SetItemText(this, fixedrows::kContentLabels[i], LangText(13008) + std::to_wstring(i + 1));
        SetItemText(this, fixedrows::kNotes[i], LangText(13009));
    }
}

void CDlgInfoOnDemand::OnTypeClicked(int type) {
    m_byType = uint8_t(type);
    EnableRows(type != 0);
}

// The caller's wish and the type must both allow input. EnableControls(true) with type 0 therefore
// leaves the rows disabled.
void CDlgInfoOnDemand::EnableRows(bool enable) {
    const bool on = enable && m_byType != 0;
    fixedrows::EnableRowEdits(this, on, on);
}

void CDlgInfoOnDemand::OnBtnSet() {
    // The copies must be fresh before SendCommand, since the checks and the JSON are made from
    // them.
    fixedrows::ReadRows(this, m_strId, m_strContent);
    SendCommand(kMsgId);
}

bool CDlgInfoOnDemand::CheckInput() {
    return fixedrows::CheckRowIds(m_byType, m_strId, L"ID", m_strContent, LangText(13008));
}

Json::Value CDlgInfoOnDemand::BuildParam() {
    Json::Value param;
    JsonSetInt(param, "SETP", m_byType);
    for (int i = 0; i < 4; ++i) {
        // With ids in rows 1 and 3 only, two items go under EVIT and the empty rows leave no gap.
        if (m_strId[i].empty()) continue;
        Json::Value item;
        JsonSetInt(item, "INTY", TextToInt(m_strId[i]));
        // Only the JSON gets the encoded content; DescribeParam shows it as the user typed it.
        JsonSetString(item, "TEXT", UrlEncodeIfNeeded(m_strContent[i].c_str()).c_str());
        JsonSetValue(param, "EVIT", item);
    }
    return param;
}

void CDlgInfoOnDemand::RememberRowTexts() {
    // Only a terminal that took the setting changes what its types mean.
    if (m_nRowResult != 0 || m_byType > 3) return;
    // Type 0 is passed on as a flag of its own, since it is the type without rows.
    fixedrows::RememberRows(kInfoItem, m_byType == 0, false, m_strId, m_strContent);
}

// Has a side effect: for a successful result it also stores the row texts, so calling it is more
// than formatting.
std::wstring CDlgInfoOnDemand::DescribeParam() {
    RememberRowTexts();
    const std::wstring typeText = m_byType < 4 ? LangText(kTypes[m_byType].text) : L"";
    std::wstring items;
    if (m_byType != 0) {
        for (int i = 0; i < 4; ++i) {
            if (m_strId[i].empty()) continue;
            // The number is that of the row on screen, not a running count. If only row 2 is used,
            // with id 7 and content Rain, the part starts with ID2=7 and ends with 2=Rain.
            AddStringStatus(items,
                            platform::Format(L"%s%d=%s,%s%d=%s", L"ID", i + 1, m_strId[i].c_str(),
                                             LangText(13008).c_str(), i + 1, m_strContent[i].c_str()),
                            L";");
        }
    }
    return platform::Format(L"%s:%s;\r\n%s:%s;\r\n", LangText(13000).c_str(), typeText.c_str(),
                            LangText(12955).c_str(), items.c_str());
}

void CDlgInfoOnDemand::EnableControls(bool enable) {
    for (QRadioButton* b : m_btnType) b->setEnabled(enable);
    EnableItem(this, 3031, enable);
    EnableItem(this, 3032, enable);
    EnableRows(enable);
}
