// CDlgDeleteArea: deletes areas or routes on every ticked terminal, template
// 4004, for window kinds 4 to 7 (0x8601 circles, 0x8603 rectangles, 0x8605
// polygons, 0x8607 routes; the main window sets the kind). The operator types
// ids separated by "," into 4021, or ticks 4019 to delete every area of the
// kind, which is sent only after a confirmation. Lists of more than 100 ids go
// out in packets of at most 100 (sorted, duplicates kept, empty pieces
// skipped); a piece that is not a number is refused with its text rather than
// sent as area 0. The main window owns the dialog; UI thread only.
#pragma once

#include <string>
#include <vector>

#include "termdesk/frame/BaseDlg.h"

class TERMDESK_API CDlgDeleteArea : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4004;

    CDlgDeleteArea();

    // The delete message of a window kind: 4 -> 0x8601 (circles), 5 -> 0x8603
    // (rectangles), 6 -> 0x8605 (polygons), 7 -> 0x8607 (routes); other kinds
    // leave it as it is. Then the kind's texts.
    void SetAreaKind(int kind);
    int DeleteMessage() const { return m_nCommand; }

    bool OnInitDialog() override;
    void EnableControls(bool enable) override;
    bool CheckInput() override;
    Json::Value BuildParam() override;
    void OnReplyPacket(const CommandContext* context) override;
    std::wstring DescribeParam() override;

    void OnSetDelete();
    void OnDeleteAllClicked();

private:
    void ApplyTexts();
    bool IsRoutes() const { return m_nCommand == 0x8607; }
    int LabelText() const { return IsRoutes() ? 12000 : 12001; }
    int DeleteAllText() const { return IsRoutes() ? 12805 : 12804; }

    int m_nCommand = 0x8601;
    bool m_bDeleteAll = false;
    std::wstring m_strIds;
    std::vector<int> m_vecIds;      // sorted ascending
    std::wstring m_strBadPiece;     // the piece that is not an id (empty: none)
    std::wstring m_strDescribe;     // the ids of the packet being described
};
