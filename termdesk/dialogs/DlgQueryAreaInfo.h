// CDlgQueryAreaInfo: the area query (0x86FE), template 4057, window kind 47
// (the tree in single-choice mode). Query (4000) asks the ticked terminal for
// the areas and routes it holds and lists the answer in 4007 (number, area id,
// kind name; the kind in the hidden data column, the answering terminal in a
// hidden column). The answer is read from the whole reply body. Delete (4001)
// removes the selected rows of kinds 1-4 with 0x8601/0x8603/0x8605/0x8607 in
// that order, at most 100 ids a command, after a confirmation, and only on the
// terminal that listed them, whatever the tree shows by then; Delete all
// (4002) sends the four delete commands with {"Count":0} in order to the ticked
// terminal after a confirmation. The main window owns the dialog; UI thread only.
#pragma once

#include <string>
#include <vector>

#include "termdesk/frame/BaseDlg.h"

class CXListCtrl;

class TERMDESK_API CDlgQueryAreaInfo : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4057;
    static constexpr int kQueryMessage = 0x86FE;
    static constexpr int kListId = 4007;

    CDlgQueryAreaInfo();

    bool OnInitDialog() override;
    void EnableControls(bool enable) override;
    Json::Value BuildParam() override;
    void OnReplyPacket(const CommandContext* context) override;
    void OnDeviceAnswer(const CommandContext* context) override;
    std::wstring DescribeParam() override;
    void CollectTargets(std::vector<std::string>* targets) override;

    void OnQuery();
    void OnDeleteSelected();
    void OnDeleteAll();
    void AddAreaRow(int kind, uint32_t areaId, const std::string& device = {});
    CXListCtrl* List() const { return m_list; }

private:
    // The packet p of a deletion of selected rows: its kind (0..3) and first id
    // position; false past the last packet.
    bool PacketOfSelection(int p, int* kind, size_t* start) const;

    CXListCtrl* m_list = nullptr;
    std::vector<uint32_t> m_vecDelete[4];  // the ids to delete, per kind in delete order
    std::vector<int> m_vecDeleteAll;        // the delete-all commands in order
    std::string m_strDeleteTarget;          // the terminal whose rows are deleted
    std::wstring m_strAnswer;
    std::wstring m_strDelete;
};
