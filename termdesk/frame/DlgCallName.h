// CDlgCallName: roll call. A hidden command dialog without tree or list that
// sends the position query (0x8201, no parameters) to the devices the host
// names through DLL808_CallName and hands each answer to the host's
// CallNameCallback (result, context copy valid during the call, user value).
// Requests that come while a run waits join it. One per process, made by the
// first roll call and destroyed when the plug-in unloads (DestroyInstance), so
// no outstanding command calls back into unloaded code. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "termdesk/frame/BaseDlg.h"

typedef void (*CallNameCallback)(int result, const CommandContext* context, void* user);

class TERMDESK_API CDlgCallName : public CBaseDlg {
public:
    static constexpr int kTemplateId = 4063;
    static constexpr int kMsgId = 0x8201;

    CDlgCallName();
    ~CDlgCallName() override;

    // The process-wide dialog, made (hidden) on first use.
    static CDlgCallName* Instance();
    static void DestroyInstance();
    // Whether the process-wide dialog exists (without making it).
    static bool HasInstance();
    static void SetCallback(CallNameCallback cb, void* user);

    void RequestCallName(const char* devIdno);

    void EnableControls(bool) override {}
    Json::Value BuildParam() override { return Json::Value(); }
    void AddResultRow(const CommandContext* context) override;
    void CollectTargets(std::vector<std::string>* targets) override;

private:
    std::vector<std::string> m_queue;
};
