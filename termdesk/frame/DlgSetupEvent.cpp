/*
 * Sends a change to a terminal's list of events: a setting type and up to four rows of ID and
 * content. The chosen type decides which row edits are open, how the rows are checked and what the
 * description lists. The set button copies the rows into members, and the later steps use those
 * copies. Describing a result also stores the row texts in the configuration when the result was a
 * success, so the description has a lasting effect.
 */
#include "termdesk/frame/DlgSetupEvent.h"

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
constexpr int kEventItem = 125;  // configuration item: event ID -> text
// Setting types in value order: radio button and language text.
const struct {
    // The position in this table is the type value sent as "SETP". The button ids are not in
    // ascending order, so sorting the entries by id would change the meaning of the buttons.
    int button;
    int text;
} kTypes[] = {{4058, 13001}, {4061, 13002}, {4060, 13005}, {4059, 13003}, {4062, 13004}};
}  // namespace

CDlgSetupEvent::CDlgSetupEvent() : CBaseDlg(kTemplateId) {
    m_grpType = Group(this, 4029, 8, 4, 580, 52);
    for (int t = 0; t < 5; ++t) {
        m_btnType[t] = Radio(this, kTypes[t].button, 20 + 112 * t, 26, 108);
        // The index is captured by value, so each button reports its own type after the loop has
        // ended.
        QObject::connect(m_btnType[t], &QAbstractButton::clicked, this, [this, t] { OnTypeClicked(t); });
    }
    m_grpItems = Group(this, 4063, 8, 62, 580, 150);
    fixedrows::MakeRows(this, 86, m_editId);
    m_btnSet = Button(this, 3031, 400, 220);
    m_btnCancel = Button(this, 3032, 492, 220);
    QObject::connect(m_btnSet, &QAbstractButton::clicked, this, [this] { OnBtnSet(); });
    QObject::connect(m_btnCancel, &QAbstractButton::clicked, this, [this] { RequestClose(); });
}

CDlgSetupEvent::~CDlgSetupEvent() = default;

bool CDlgSetupEvent::OnInitDialog() {
    CBaseDlg::OnInitDialog();
    fixedrows::InitRows(this, m_editId);
    InitLangTexts();
    m_btnType[0]->setChecked(true);
    // setChecked does not emit clicked, so OnTypeClicked does not run here, and the type and the
    // row state have to be set by hand.
    m_byType = 0;
    EnableRows(true);
    return true;
}

void CDlgSetupEvent::InitLangTexts() {
    SetItemText(this, 4029, LangText(13000));
    SetItemText(this, 4063, LangText(13006));
    for (const auto& t : kTypes) SetItemText(this, t.button, LangText(t.text));
    for (int i = 0; i < 4; ++i) {
        SetItemText(this, fixedrows::kIdLabels[i], LangText(13007));
        SetItemText(this, fixedrows::kContentLabels[i], LangText(13008));
        SetItemText(this, fixedrows::kNotes[i], LangText(13009));
    }
}

void CDlgSetupEvent::OnTypeClicked(int type) {
    // Stored first because EnableRows reads it.
    m_byType = uint8_t(type);
    EnableRows(true);
}

void CDlgSetupEvent::EnableRows(bool enable) {
    // Type 0 closes both columns, types 1 to 3 open both, and type 4 opens the IDs alone, since
    // deleting listed events needs no content.
    const bool ids = enable && m_byType != 0;
    const bool contents = ids && m_byType != 4;
    fixedrows::EnableRowEdits(this, ids, contents);
}

void CDlgSetupEvent::OnBtnSet() {
    fixedrows::ReadRows(this, m_strId, m_strContent);
    SendCommand(kMsgId);
}

bool CDlgSetupEvent::CheckInput() {
    // The type is passed on because what a row must contain depends on it.
    return fixedrows::CheckRowIds(m_byType, m_strId, LangText(13007), m_strContent, LangText(13008));
}

Json::Value CDlgSetupEvent::BuildParam() {
    Json::Value param;
    JsonSetInt(param, "SETP", m_byType);
    int count = 0;
    for (int i = 0; i < 4; ++i) {
        // A row counts only if it has an ID, and gaps are allowed: IDs in rows 1 and 3 give two
        // items and a "Count" of 2.
        if (m_strId[i].empty()) continue;
        Json::Value item;
        JsonSetInt(item, "EVID", TextToInt(m_strId[i]));
        JsonSetString(item, "TEXT", UrlEncodeIfNeeded(m_strContent[i].c_str()).c_str());
        JsonSetValue(param, "EVIT", item);
        ++count;
    }
    JsonSetInt(param, "Count", count);
    return param;
}

void CDlgSetupEvent::RememberRowTexts() {
    // Only a terminal that took the setting changes what its IDs mean.
    if (m_nRowResult != 0) return;
    // The two flags mark the deleting types: 0 for all events, 4 for the listed ones.
    fixedrows::RememberRows(kEventItem, m_byType == 0, m_byType == 4, m_strId, m_strContent);
}

std::wstring CDlgSetupEvent::DescribeParam() {
    // Relies on m_nRowResult already holding the outcome of the row being described. Calling
    // DescribeParam merely to get the text can therefore write to the configuration.
    RememberRowTexts();
    // The bound keeps the lookup inside the five-entry table; a type outside it gets an empty
    // name.
    const std::wstring typeText = m_byType < 5 ? LangText(kTypes[m_byType].text) : L"";
    std::wstring items;
    if (m_byType != 0) {
        for (int i = 0; i < 4; ++i) {
            if (m_strId[i].empty()) continue;
            // Entries carry the row number, not their place among the filled rows, so a single ID
            // in row 3 is still listed as number 3.
            std::wstring entry = platform::Format(L"%s%d=%s", LangText(13007).c_str(), i + 1, m_strId[i].c_str());
            if (m_byType != 4)
                entry += platform::Format(L",%s%d=%s", LangText(13008).c_str(), i + 1, m_strContent[i].c_str());
            AddStringStatus(items, entry, L";");
        }
    }
    return platform::Format(L"%s:%s;\r\n%s:%s;\r\n", LangText(13000).c_str(), typeText.c_str(),
                            LangText(13006).c_str(), items.c_str());
}

void CDlgSetupEvent::EnableControls(bool enable) {
    for (QRadioButton* b : m_btnType) b->setEnabled(enable);
    EnableItem(this, 3031, enable);
    EnableItem(this, 3032, enable);
    // Goes through EnableRows instead of enabling the edits directly, so that enabling the dialog
    // again with type 4 chosen leaves the contents closed.
    EnableRows(enable);
}
