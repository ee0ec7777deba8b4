// CDlgPoligonInfo: the vertex editor of one polygon (template 4010), run
// modally by the polygon picker. List 4007 has one row per vertex: its number
// ("<12200><n>"), then the latitude and longitude, both editable within
// -90..90 and -180..180. OK (4000) refuses an empty list and a list whose
// neighbouring vertices differ in hemisphere (text 12810, the popup stays
// open); otherwise the record's points become the rows' texts as typed.
// Cancel (3032, Escape) leaves the record unchanged. UI thread only.
#pragma once

#include "termdesk/controls/DlgPopupBase.h"
#include "termdesk/frame/CommandHelpers.h"

class CCxButton;
class CMultiListCtrl;
class QLabel;

class TERMDESK_API CDlgPoligonInfo : public CDlgPopupBase {
public:
    static constexpr int kTemplateId = 4010;
    static constexpr int kListId = 4007;
    static constexpr int kOkId = 4000;
    static constexpr int kCancelId = 3032;
    static constexpr int kHintId = 4027;

    CDlgPoligonInfo();
    ~CDlgPoligonInfo() override;

    void SetPoints(const MarkPoints& points) { m_record = points; }
    void GetPoints(MarkPoints* out) const { *out = m_record; }
    CMultiListCtrl* List() const { return m_pList; }

    // False for no vertex, or when two neighbouring vertices have latitudes or
    // longitudes of opposite signs (0 passes).
    static bool SameHemisphere(const CoordinatePairs& points);

    bool OnInitDialog() override;
    void OnOK() override {}  // Enter does not confirm
    void OnConfirm();

protected:
    int OnCreateBody() override;
    void OnSizeBody(int type, int cx, int cy) override;

private:
    MarkPoints m_record;
    CMultiListCtrl* m_pList = nullptr;
    QLabel* m_pHint = nullptr;
    CCxButton* m_btnOk = nullptr;
    CCxButton* m_btnCancel = nullptr;
};
