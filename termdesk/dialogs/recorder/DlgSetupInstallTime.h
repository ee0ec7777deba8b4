// CDlgSetupInstallTime: the installation-date page (template 4059) of the 2012
// recorder host, with the clock page's date and time pickers: Get reads word
// 03H and takes "IDTM" of a 2012 answer into both pickers; Set sends word 83H
// with the picked moment. An answer that is not a 2012 one or whose "IDTM" is
// no valid "yyyy-mm-dd hh:mm:ss" shows the zero time and leaves the pickers as
// they were. The host owns the page; UI thread only.
#pragma once

#include "termdesk/dialogs/recorder/DlgSetupTime.h"

class TERMDESK_API CDlgSetupInstallTime : public CDlgSetupTime {
public:
    static constexpr int kTemplateId = 4059;
    static constexpr int kReadWord = 0x03;

    CDlgSetupInstallTime();

protected:
    void ReadAnswer(const Json::Value& answer) override;
};
