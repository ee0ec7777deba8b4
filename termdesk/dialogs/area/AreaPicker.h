// CAreaPicker: the shared body of the three modal area pickers (centre 4005,
// rectangle 4008, polygon 4009) that list the user's own map marks of one mark
// type from CVMgrMyMapInfomation: a check-box list (CMultiListCtrl 4007), the
// fence-level filter (combo 4378 with label 3040 and the count 4382, shown only
// with item 644), the coordinate-conversion switch 4384 (item 353, written at
// once and shared by all pickers), select-all 4377, OK 4000 and Cancel 3032 and
// the hint 4027; the title bar reads text 12514 (the pick button's). Enter does
// nothing; only button 4000 confirms, Escape and 3032 cancel.
//
// The caller sets the fence level and its current choice, runs the popup
// modally and on OK reads the fence level, its choice and SummaryText. The
// mark records (MarkPoints) belong to the picker and are rebuilt by every
// FillList; a row's item data is its record's index + 1 (0: no record).
// A picker lives for one modal run on its caller's stack. UI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "termdesk/controls/CellEditRule.h"
#include "termdesk/controls/DlgPopupBase.h"
#include "termdesk/frame/CommandHelpers.h"

class CCxButton;
class CGuiCheckBox;
class CMultiListCtrl;
class QComboBox;
class QLabel;

// Fills a fence-level combo: the levels -1..4 named by FenceTypeName with item
// 644, else only -1; selects the item of level, else the first.
TERMDESK_API void FillFenceTypeCombo(QComboBox* combo, int level, bool xinJiang);
// True when a mark of the fence class (the third 32-bit field of its record)
// is listed under the fence level: -1 all, 0 a class outside 2..5, 1..4 class
// level + 1.
TERMDESK_API bool FenceLevelListsMark(int level, int fenceClass);

// The language text of id, or caption (the template's) when the file has none.
TERMDESK_API std::wstring AreaText(int id, const wchar_t* caption);
// The edit rule of a coordinate cell: at most 11 characters, a decimal number
// within -90..90 (latitude) or -180..180, the balloon texts 12701 and 12702.
TERMDESK_API CellEditRule CoordinateEditRule(bool latitude);
// OK and Cancel at the right of a button row of the given height below bottom.
TERMDESK_API void PlaceOkCancel(QWidget* ok, QWidget* cancel, int cx, int bottom, int rowHeight);
// OK and Cancel of width bw and height bh at the bottom right of a cx by cy
// popup: 8 above its bottom, 10 from its right edge and 10 apart (the route
// picker and segment editor).
TERMDESK_API void PlaceOkCancelCorner(QWidget* ok, QWidget* cancel, int cx, int cy, int bw, int bh);
// The popups' OK and Cancel: ok gets the id 4000 and calls onOk, cancel gets
// 3032 and ends the popup's run with IDCANCEL.
TERMDESK_API void WireOkCancel(CDlgPopupBase* popup, CCxButton* ok, CCxButton* cancel, std::function<void()> onOk);
// Skins both buttons with the default pictures and gives them their captions.
TERMDESK_API void SkinOkCancel(CCxButton* ok, CCxButton* cancel, const std::wstring& okText,
                               const std::wstring& cancelText);

class TERMDESK_API CAreaPicker : public CDlgPopupBase {
public:
    static constexpr int kListId = 4007;
    static constexpr int kFenceComboId = 4378;
    static constexpr int kFenceLabelId = 3040;
    static constexpr int kCountId = 4382;
    static constexpr int kGpsFixId = 4384;
    static constexpr int kSelectAllId = 4377;
    static constexpr int kOkId = 4000;
    static constexpr int kCancelId = 3032;
    static constexpr int kHintId = 4027;

    CAreaPicker(int templateId, int markType, int width, int height);
    ~CAreaPicker() override;

    void SetFenceLevel(int level) { m_nFenceLevel = level; }
    int FenceLevel() const { return m_nFenceLevel; }
    const std::wstring& SummaryText() const { return m_strSummary; }
    const std::vector<MarkPoints>& Records() const { return m_vecRecords; }
    CMultiListCtrl* List() const { return m_pList; }

    bool OnInitDialog() override;
    void OnOK() override {}  // Enter does not confirm: only button 4000 does

    void OnSelectAll();
    void OnFenceLevelChanged();
    void OnGpsFix();
    virtual void OnConfirm() = 0;

protected:
    int OnCreateBody() override;
    void OnSizeBody(int type, int cx, int cy) override;

    // The picker's texts and columns, and the rows from the records.
    virtual void ApplyTexts();
    virtual void InitColumns() = 0;
    virtual void FillRows() = 0;
    // Marks with fewer points are not listed.
    virtual int MinPoints() const { return 1; }
    // Builds the mark records of the picker's type under the current filter.
    void FillList();

    // Equal centred columns of (list width - 12) / count.
    void AddColumns(const std::vector<std::wstring>& titles);
    // A new row with an unchecked box and the record's name; its item data
    // points at the record.
    int InsertRecordRow(int record);
    // The record of a row, or null.
    MarkPoints* RowRecord(int row);
    // An editable coordinate cell: at most 11 characters, -90..90 or -180..180.
    void SetCoordinateCell(int row, int column, const std::wstring& text, bool latitude);
    // Rows whose box is checked and whose record is set, in list order.
    std::vector<int> CheckedRows() const;
    // The fence level of the combo's current item (-1 without one).
    int ComboFenceLevel() const;
    // Ends with OK after setting the summary: "(%d)%s" for more than one
    // element, the first name for one, unchanged for none.
    void FinishConfirm(int count, const std::wstring& firstName);
    // The hint's lines joined by line feeds (the template's default when a
    // text is missing from the language file).
    void SetHint(const std::vector<std::pair<int, const wchar_t*>>& lines);

    std::wstring m_strSummary;
    std::vector<MarkPoints> m_vecRecords;
    bool m_bRedrawWhileFilling = true;
    bool m_bShadow = true;  // the popup base's drop shadow

private:
    int m_nMarkType;
    int m_nFenceLevel = -1;
    CMultiListCtrl* m_pList = nullptr;
    QComboBox* m_pFenceCombo = nullptr;
    QLabel* m_pFenceLabel = nullptr;
    QLabel* m_pCount = nullptr;
    QLabel* m_pHint = nullptr;
    CGuiCheckBox* m_pGpsFix = nullptr;
    CGuiCheckBox* m_pSelectAll = nullptr;
    CCxButton* m_btnOk = nullptr;
    CCxButton* m_btnCancel = nullptr;
};
