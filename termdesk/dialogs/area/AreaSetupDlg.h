// CAreaSetupDlg: the form the circle (3000), rectangle (4002) and polygon
// (4011) area dialogs share, a CBaseDlg in per-packet mode: one command per
// picked area item and target, item i carrying area ID + i.
//
// It makes the common controls with their template ids: the setting kind
// radios 3002-3004 (not on the polygon form), the eight attribute boxes of
// bits 0-7, the transport-ban box 3013 and the overspeed-control box 3015, the
// area ID 3014, the pick button 4000 with the progress label 4381, the time
// window (3019 + 4012, 3020 + 4013), highest speed 3023 and overspeed duration
// 3017, the transport-ban group (3035: 3024, 4355) and the area-type group
// (3036: combos 4373, 4374), Set 3031 and Cancel 3032. The circle adds its
// radius row through RadiusRow.
//
// ShowAreaVariantControls and ComputeAreaAttr of the area form are members
// here; the word's bits 6 and 7 on the wire come from each item's own
// coordinates (AreaBodies.h), the boxes 3006/3012 only preset them. A derived
// dialog says how many items it holds, runs its picker and builds an item's
// body. The command window owns the dialog; UI thread only.
#pragma once

#include <json/value.h>

#include <string>
#include <vector>

#include "termdesk/dialogs/area/AreaBodies.h"
#include "termdesk/frame/BaseDlg.h"

class CCxLongTextButton;
class QLabel;

// Bits 0-7 of the attribute boxes (CAreaSetupDlg::kBitBoxes) ticked in the
// dialog; a box the dialog does not have reads as not ticked (the route
// dialog has those of bits 0 and 2-5).
TERMDESK_API int CheckedAttrBits(const QWidget* dialog);

class TERMDESK_API CAreaSetupDlg : public CBaseDlg {
public:
    // Attribute boxes of bits 0-7 in bit order.
    static constexpr int kBitBoxes[8] = {3005, 3011, 3010, 3008, 3007, 3009, 3006, 3012};
    static constexpr int kTransportBanId = 3013;
    static constexpr int kOverspeedControlId = 3015;
    static constexpr int kAreaIdId = 3014;
    static constexpr int kPickId = 4000;
    static constexpr int kProgressId = 4381;
    static constexpr int kMaxSpeedId = 3023;
    static constexpr int kOverspeedId = 3017;
    static constexpr int kDrivingSpeedId = 3024;
    static constexpr int kDrivingTimeId = 4355;
    static constexpr int kAreaTypeId = 4373;
    static constexpr int kUnloadTypeId = 4374;
    static constexpr int kSouthId = 3006;
    static constexpr int kWestId = 3012;

    ~CAreaSetupDlg() override;

    bool OnInitDialog() override;
    // Shows the transport-ban group with item 168 and the area-type group with
    // item 640, both hidden with item 644.
    void ShowAreaVariantControls();
    // The attribute word of the boxes, combos and fence level (see AreaBodies.h).
    uint16_t ComputeAreaAttr() const;
    void OnTransportBan();
    void OnSetArea();
    void OnPickItems();

    int SetupKind() const { return m_bySetupKind; }
    int FenceLevel() const { return m_nFenceLevel; }
    uint16_t AttributeWord() const { return m_wAttr; }

    void EnableControls(bool enable) override;
    bool CheckInput() override;
    Json::Value BuildParam() override;
    std::wstring DescribeParam() override;
    void UpdateSendProgress() override;
    void OnReplyPacket(const CommandContext* context) override;

protected:
    // withSetupKind: the three setting-kind radios; pickCaption: the pick
    // button's caption; msgId: the command.
    CAreaSetupDlg(int templateId, int msgId, bool withSetupKind, bool withRadius, const wchar_t* pickCaption);

    // The items the picker gave (circle centres, rectangles, polygons).
    virtual int ItemCount() const = 0;
    virtual int ItemMarkId(int index) const = 0;
    // Runs the picker with the current fence level and items; on OK takes its
    // level and items, and gives the first point of the first item (for the
    // hemisphere boxes; false when there is none) and the summary text.
    virtual bool RunPicker(std::wstring* firstLatitude, std::wstring* firstLongitude, std::wstring* summary) = 0;
    // The body of item index, or none when its coordinates are refused.
    virtual std::optional<Json::Value> BuildItemBody(const AreaItemCommon& common, int index) const = 0;
    // Checks every item's coordinates (numbers in range, one hemisphere per
    // item, at least one vertex); shows the refusal and gives false.
    virtual bool CheckItems() const = 0;
    // The circle's radius checks and its description line (empty otherwise).
    virtual bool CheckRadius() { return true; }
    virtual std::wstring RadiusLine() const { return {}; }
    virtual void ReadRadius() {}

    // The dialog's own texts beside the shared ones.
    virtual void ApplyTexts();
    // The y of the radius row (the circle puts its controls there).
    int RadiusRow() const { return m_nRadiusRow; }
    // Shows the reason an item is refused: its mark's name with text 12703.
    static void RefuseMark(int markId);

    int m_nFenceLevel = -1;

private:
    void MakeControls(bool withRadius, const wchar_t* pickCaption);
    AreaAttrInputs ReadAttrInputs() const;
    AreaItemCommon Common() const;
    void PlaceButtons(bool belowGroups);

    int m_nCommand;
    bool m_bWithSetupKind;
    CCxLongTextButton* m_btnPick = nullptr;
    QLabel* m_pProgress = nullptr;
    int m_nRadiusRow = 0;
    int m_nGroupsTop = 0;  // where the regional groups start
    uint8_t m_bySetupKind = 0;
    uint16_t m_wAttr = 0;
    std::wstring m_strAreaId = L"0";
    std::wstring m_strMaxSpeed = L"0";
    std::wstring m_strOverspeed = L"0";
    std::wstring m_strDrivingSpeed;
    std::wstring m_strDrivingTime;
    SYSTEMTIME m_tmBegin{};
    SYSTEMTIME m_tmEnd{};
    AreaRegionFlags m_flags;
    bool m_bTransportBan = false;      // box 3013 when Set was pressed
    std::vector<uint16_t> m_vecSentAttr;  // the word each packet went out with
    int m_nAnsweredIndex = 0;
    int m_nAnsweredMark = 0;
};
