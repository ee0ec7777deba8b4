/*
 * Builds the form in the constructor, sets its texts and defaults in OnInitDialog, and turns four
 * rows of input into one JSON command parameter. OnBtnSet copies the widgets into m_byFlag,
 * m_strContact and m_strPhone and then calls SendCommand. CheckInput, BuildParam and DescribeParam
 * read those copies and not the widgets, so the copy has to come before them. The type takes its
 * own path: OnTypeClicked stores it in m_byType at the click. Rows are tied together by index, so
 * entry i of each control table and of each member array belongs to the same row.
 */
#include "termdesk/frame/DlgSetupPhone.h"

#include <QComboBox>
#include <QRadioButton>

#include "basekit/foundation/core/HostCallbacks.h"
#include "basekit/foundation/text/TextHelpers.h"
#include "basekit/foundation/theme/DrawHelpers.h"
#include "platform/core/Codec.h"
#include "platform/core/Text.h"
#include "termdesk/controls/XGroupBox.h"
#include "termdesk/frame/CommandForm.h"
#include "termdesk/frame/CommandHelpers.h"
#include "termdesk/frame/JsonText.h"

using namespace cmdform;

namespace {
// Setting types in value order: radio button and language text.
const struct {
    // The index is the value kept in m_byType and sent as SETP: 2 means button 4033 with text
    // 13101. Neither column is in numeric order, so sorting the table would change what a button
    // sends.
    int button;
    int text;
} kTypes[] = {{4030, 13100}, {4031, 13102}, {4033, 13101}, {4032, 13103}};
// Entry i of these eight tables belongs to row i. Some ids of the first row lie outside the run of
// the others (4204, then 4049, 4052, 4055), so they cannot be computed from the row number.
const int kNameEdits[] = {4035, 4038, 4041, 4044};
const int kNameLabels[] = {4204, 4049, 4052, 4055};
const int kNameNotes[] = {4196, 4197, 4198, 4199};
const int kFlagLabels[] = {4047, 4050, 4053, 4056};
const int kFlagLists[] = {4036, 4039, 4042, 4045};
const int kPhoneLabels[] = {4205, 4051, 4054, 4057};
const int kPhoneEdits[] = {4037, 4040, 4043, 4046};
const int kPhoneNotes[] = {4200, 4201, 4202, 4203};
constexpr int kChars = 20;

// Flags 1 and 2 have a text of their own and 3 joins both with a slash. Any other value, such as
// the 0 that OnBtnSet stores when nothing is selected, gives an empty text.
std::wstring FlagText(int flag) {
    switch (flag) {
    case 1: return LangText(13108);
    case 2: return LangText(13107);
    case 3: return LangText(13108) + L"/" + LangText(13107);
    default: return L"";
    }
}
}  // namespace

CDlgSetupPhone::CDlgSetupPhone() : CBaseDlg(kTemplateId) {
    m_grpType = Group(this, 4029, 8, 4, 580, 52);
    for (int t = 0; t < 4; ++t) {
        m_btnType[t] = Radio(this, kTypes[t].button, 20 + 140 * t, 26, 138);
        // t is captured by value because the loop variable is gone when the click arrives.
        QObject::connect(m_btnType[t], &QAbstractButton::clicked, this, [this, t] { OnTypeClicked(t); });
    }
    m_grpItems = Group(this, 4034, 8, 62, 580, 236);
    for (int i = 0; i < 4; ++i) {
        // Rows are 52 apart: y is 84, 136, 188 and 240, with the number edit 24 below the name
        // edit.
        const int y = 84 + 52 * i;
        Label(this, kNameLabels[i], 16, y + 2, 96);
        Edit(this, kNameEdits[i], 114, y, 130);
        Label(this, kNameNotes[i], 248, y + 2, 146);
        Label(this, kFlagLabels[i], 396, y + 2, 50);
        m_cboFlag[i] = DropList(this, kFlagLists[i], 448, y, 130);
        Label(this, kPhoneLabels[i], 16, y + 26, 96);
        Edit(this, kPhoneEdits[i], 114, y + 24, 130, true);
        Label(this, kPhoneNotes[i], 248, y + 26, 146);
    }
    Label(this, 4027, 16, 304, 370);
    m_btnSet = Button(this, 3031, 400, 304);
    m_btnCancel = Button(this, 3032, 492, 304);
    QObject::connect(m_btnSet, &QAbstractButton::clicked, this, [this] { OnBtnSet(); });
    QObject::connect(m_btnCancel, &QAbstractButton::clicked, this, [this] { RequestClose(); });
}

CDlgSetupPhone::~CDlgSetupPhone() = default;

bool CDlgSetupPhone::OnInitDialog() {
    CBaseDlg::OnInitDialog();
    for (int i = 0; i < 4; ++i) {
        LimitItemText(this, kNameEdits[i], kChars);
        LimitItemText(this, kPhoneEdits[i], kChars);
    }
    InitLangTexts();
    for (QComboBox* list : m_cboFlag) FillFlagCombo(list);
    // setChecked does not emit clicked, so OnTypeClicked does not run here and m_byType must be
    // set by hand to match the button.
    m_btnType[2]->setChecked(true);
    m_byType = 2;
    return true;
}

void CDlgSetupPhone::InitLangTexts() {
    SetItemText(this, 4029, LangText(13000));
    SetItemText(this, 4034, LangText(13104));
    for (const auto& t : kTypes) SetItemText(this, t.button, LangText(t.text));
    for (int i = 0; i < 4; ++i) {
        // The group's title doubles as the row prefix: the labels read as that text followed by 1
        // to 4, and CheckInput names a row in its tips the same way.
        SetItemText(this, kNameLabels[i], LangText(13104) + std::to_wstring(i + 1));
        SetItemText(this, kNameNotes[i], LangText(13105));
        SetItemText(this, kFlagLabels[i], LangText(12954));
        SetItemText(this, kPhoneLabels[i], LangText(13024));
        SetItemText(this, kPhoneNotes[i], LangText(13106));
    }
    SetItemText(this, 4027, LangText(12708));
}

void CDlgSetupPhone::FillFlagCombo(QComboBox* list) {
    // The flag is stored as item data because the list index (0 to 2) is one less than the flag (1
    // to 3). OnBtnSet reads the data back, not the index.
    for (int flag = 1; flag <= 3; ++flag) ComboInsertItem(list, FlagText(flag), flag);
    list->setCurrentIndex(0);
}

void CDlgSetupPhone::OnTypeClicked(int type) { m_byType = uint8_t(type); }

void CDlgSetupPhone::OnBtnSet() {
    for (int i = 0; i < 4; ++i) {
        m_byFlag[i] = uint8_t(m_cboFlag[i]->currentIndex() >= 0 ? m_cboFlag[i]->currentData().toInt() : 0);
        m_strContact[i] = GetItemText(this, kNameEdits[i]);
        m_strPhone[i] = GetItemText(this, kPhoneEdits[i]);
    }
    SendCommand(kMsgId);
}

bool CDlgSetupPhone::CheckInput() {
    // Type 0 does not depend on the rows, so whatever they hold is accepted.
    if (m_byType == 0) return true;
    for (int i = 0; i < 4; ++i) {
        // A number typed beside an empty name is passed over without a tip.
        if (m_strContact[i].empty()) continue;
        const std::wstring row = LangText(13104) + std::to_wstring(i + 1);
        if (m_strPhone[i].empty()) {
            ShowMsgTipEx((row + LangText(13109)).c_str(), L"", 0);
            return false;
        }
        // Comparing with the earlier rows covers each pair once. An empty earlier name cannot
        // match, as the name of row i is not empty here.
        for (int j = 0; j < i; ++j) {
            if (m_strContact[j] != m_strContact[i]) continue;
            ShowMsgTipEx(LangText(12707).c_str(), L"", 0);
            return false;
        }
        // A name the terminal's code page cannot hold would arrive as '?'.
        if (!FitsGbk(m_strContact[i])) {
            ShowFieldTip(row);
            return false;
        }
    }
    return true;
}

// Unused rows leave no gap in the PHIT array: JsonSetValue appends, so the first and third rows
// alone give an array of two items. When no row is used, the PHIT key is absent.
Json::Value CDlgSetupPhone::BuildParam() {
    Json::Value param;
    JsonSetInt(param, "SETP", m_byType);
    for (int i = 0; i < 4; ++i) {
        if (m_strContact[i].empty()) continue;
        Json::Value item;
        JsonSetInt(item, "Flag", m_byFlag[i]);
        // The number goes in the system code page as it stands (digits only).
        JsonSetString(item, "PHONE", platform::WideToAnsi(m_strPhone[i]).c_str());
        JsonSetString(item, "LIMN", UrlEncodeIfNeeded(m_strContact[i].c_str()).c_str());
        JsonSetValue(param, "PHIT", item);
    }
    return param;
}

std::wstring CDlgSetupPhone::DescribeParam() {
    // The bound keeps a value past the end of the table from being used as an index.
    const std::wstring typeText = m_byType < 4 ? LangText(kTypes[m_byType].text) : L"";
    std::wstring items;
    if (m_byType != 0) {
        for (int i = 0; i < 4; ++i) {
            if (m_strContact[i].empty()) continue;
            // The c_str() pointers into temporaries stay valid until the whole statement ends, so
            // Format can still read them.
            AddStringStatus(items,
                            platform::Format(L"%s%d=%s,%s=%s,%s=%s", LangText(13104).c_str(), i + 1,
                                             m_strContact[i].c_str(), LangText(12954).c_str(),
                                             FlagText(m_byFlag[i]).c_str(), LangText(13024).c_str(),
                                             m_strPhone[i].c_str()),
                            L";");
        }
    }
    return platform::Format(L"%s:%s;\r\n%s:%s;\r\n", LangText(13000).c_str(), typeText.c_str(),
                            LangText(13104).c_str(), items.c_str());
}

// The two buttons switch together with the inputs, so the cancel button does not respond either
// while the form is disabled.
void CDlgSetupPhone::EnableControls(bool enable) {
    for (QRadioButton* b : m_btnType) b->setEnabled(enable);
    for (int i = 0; i < 4; ++i) {
        EnableItem(this, kNameEdits[i], enable);
        EnableItem(this, kPhoneEdits[i], enable);
        m_cboFlag[i]->setEnabled(enable);
    }
    EnableItem(this, 3031, enable);
    EnableItem(this, 3032, enable);
}
