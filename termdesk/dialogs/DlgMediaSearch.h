// CDlgMediaSearch: asks a terminal for the multimedia items it has stored
// (0x8802; template 4035, window kind 30, the tree in single-choice mode),
// narrowed by channel, media type, event code and a time span, and shows the
// items of every answer in its own list (4299), which the right-click menu
// exports to an .xlsx workbook with all six columns.
//
// The get button (4212) empties the list, takes the search values from the
// controls (they stay until the next press) and starts the paced road with the
// answer flag 1. Each answer is read whole (ReplyText) by ParseAnswer: its rows
// go in at the top, in the answer's order, and its answer text (header and rows
// as tab-separated lines) goes into the result row's description. A body that
// is no JSON or has no "Item" adds no row and leaves the answer text empty.
// Refused: an empty channel (13450 + 12703) and one outside 0..255.
//
// Controls: channel 4290 (at most 3 characters, "1"), media type 4271, event
// 4272, begin 4293/4294, end 3020/4013, get 4212, close 3032, list 4299.
// Nothing is remembered. The main window owns the dialog; UI thread only.
#pragma once

#include <functional>
#include <string>

#include "termdesk/dialogs/bodies/MediaBodies.h"
#include "termdesk/frame/BaseDlg.h"

class CXListCtrl;
class QMenu;

class TERMDESK_API CDlgMediaSearch : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4035;
    static constexpr int kMsgId = 0x8802;
    static constexpr int ID_EXPORT = 32771;

    CDlgMediaSearch();

    bool OnInitDialog() override;
    void OnGet();
    void OnListRightClick();
    void OnExport();
    // Fills the list and the answer text from one reply body.
    static void ParseAnswer(const char* body, CDlgMediaSearch* dialog);

    void OnDeviceAnswer(const CommandContext* context) override;
    void EnableControls(bool enable) override;
    bool CheckInput() override;
    Json::Value BuildParam() override;
    std::wstring DescribeParam() override;

    CXListCtrl* AnswerList() const { return m_listAnswer; }
    const std::wstring& AnswerText() const { return m_strAnswer; }

    // Runs the right-click menu and gives the chosen command (0: none); tests
    // and hosts may answer it (an empty function restores QMenu::exec).
    using MenuRunner = std::function<int(QMenu*)>;
    static void SetMenuRunner(MenuRunner runner);

private:
    CXListCtrl* m_listAnswer = nullptr;
    MediaSpanValues m_values;  // at the press of 4212
    std::wstring m_strAnswer;  // of the answer handled last
};
