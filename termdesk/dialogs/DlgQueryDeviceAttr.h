// CDlgQueryDeviceAttr: the terminal attribute query (0x8107, answer 0x0107),
// template 4056 (window kind 45). Button 4000 asks each checked device through
// the transparent run; each answer (layout A or B, optional IMEI) becomes a
// block of text appended to the read-only edit 4368 and the description of
// its result row. An answer of no known length gives the failure text and 22.
// The main window owns the dialog; UI thread only.
#pragma once

#include "termdesk/dialogs/control/TransparentQueryDlg.h"

class TERMDESK_API CDlgQueryDeviceAttr : public CTransparentQueryDlg {
public:
    static constexpr int kTemplateId = 4056;
    static constexpr int kMessageId = 0x8107;

    CDlgQueryDeviceAttr() : CTransparentQueryDlg(kTemplateId, kMessageId) {}

    void OnQuery() override;
    // The answer's text for dev into the edit; false when unparsable.
    bool ParseAttributes(const std::string& dev, const uint8_t* data, int length);

private:
    void QueryTarget(const std::string& dev);
};
