/*
 * Reuses the clock page with other words and texts, and replaces its empty ReadAnswer to fill
 * m_timeAnswer.
 */
#include "termdesk/dialogs/recorder/DlgSetupInstallTime.h"

#include "termdesk/dialogs/recorder/RecorderPageParams.h"

CDlgSetupInstallTime::CDlgSetupInstallTime()
    : CDlgSetupTime(kTemplateId, kReadWord, kRecorderSetInstallTime, true, 20135, 20105, 20105) {}

void CDlgSetupInstallTime::ReadAnswer(const Json::Value& answer) { m_timeAnswer = ReadAnswerTime(answer, "IDTM"); }
