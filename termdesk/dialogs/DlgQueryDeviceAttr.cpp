/*
 * Queries terminal attributes device by device: QueryTarget makes the call and records the result
 * row, while ParseAttributes turns the reply into text.
 */
#include "termdesk/dialogs/DlgQueryDeviceAttr.h"

#include "basekit/foundation/config/ConfigLumaraINI.h"
#include "termdesk/controls/Foundation.h"
#include "termdesk/dialogs/DlgItems.h"
#include "termdesk/dialogs/control/TransparentBodies.h"

void CDlgQueryDeviceAttr::OnQuery() {
    SetDlgItemText(this, kAnswerEdit, L"");
    RunTransparent([this](const std::string& dev) { QueryTarget(dev); });
}

void CDlgQueryDeviceAttr::QueryTarget(const std::string& dev) {
    if (CallTransparent(dev, kMessageId, {}) != 0) {
        ShowFailure(dev);
        AddRowFor(dev, 22);
        return;
    }
    GetLogWriter()->LogHex(2, LastReply().data, LastReply().nLength, L"0x0107 Data:");
    // ParseAttributes shows the failure text itself, so false only has to become result 22 here;
    // another ShowFailure would report the device twice.
    AddRowFor(dev, ParseAttributes(dev, LastReply().data, LastReply().nLength) ? 0 : 22);
}

bool CDlgQueryDeviceAttr::ParseAttributes(const std::string& dev, const uint8_t* data, int length) {
    DeviceAttributes a;
    if (!ParseDeviceAttributes(data, length, &a)) {
        ShowFailure(dev);
        return false;
    }
    // Any non-zero value of this setting asks for the IMEI in the text.
    const bool imei = CConfigLumaraINI::GetInstance()->ReadIniInt(CFGID_XinJiang) != 0;
    ShowAnswer(FormatDeviceAttributes(a, GetVehicleNameByDev(dev.c_str()), imei));
    return true;
}
