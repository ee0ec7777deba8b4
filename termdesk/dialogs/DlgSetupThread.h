// CDlgSetupThread: the route setting (0x8606), template 4003, window kind 3.
// The operator types the route id (4003), ticks the route attribute (3005 by
// time, 3010/3008 alarms to driver/platform on entering, 3007/3009 on leaving),
// picks the start and end time (3019 + 4012, 3020 + 4013) and chooses one of
// his map lines in the route picker (button 4000, CDlgThreadSelect), which
// hands back the inflection points, possibly edited in the segment editor.
// Set (3031) sends one command per ticked terminal; the parameters are built
// once per run (BuildRouteBody). A command holds at most 15 points (1,000 with
// item 644): a longer route is sent only after the operator agreed to leave the
// rest out, and its result rows say how many were left out.
// The main window owns the dialog; UI thread only.
#pragma once

#include <string>

#include "basekit/foundation/core/TimeUtils.h"
#include "termdesk/frame/BaseDlg.h"
#include "termdesk/frame/CommandHelpers.h"

class CCxLongTextButton;

class TERMDESK_API CDlgSetupThread : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4003;
    static constexpr int kMessageId = 0x8606;

    CDlgSetupThread();

    bool OnInitDialog() override;
    void EnableControls(bool enable) override;
    bool CheckInput() override;
    Json::Value BuildParam() override;
    std::wstring DescribeParam() override;

    void OnPickRoute();
    void OnSetRoute();
    uint16_t ComputeRouteAttr() const;

    const RoutePointList& Points() const { return m_points; }
    int ChosenMarkId() const { return m_nMarkId; }

private:
    void ApplyTexts();

    CCxLongTextButton* m_btnPick = nullptr;
    std::wstring m_strRouteId = L"0";
    uint16_t m_nAttr = 0;
    SYSTEMTIME m_tmBegin{};
    SYSTEMTIME m_tmEnd{};
    RoutePointList m_points;
    int m_nMarkId = 0;
    int m_nRouteId = 0;   // the id text as sent
    int m_nDropped = 0;   // points of the run left out (more than a command holds)
};
