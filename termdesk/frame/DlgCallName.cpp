/*
 * Queues device numbers and sends one position query for them through a single hidden dialog.
 * RequestCallName fills m_queue, CollectTargets moves it into the run's targets, and AddResultRow
 * passes each answer to the registered callback.
 */
#include "termdesk/frame/DlgCallName.h"

#include <QCoreApplication>

namespace {
CDlgCallName* g_instance = nullptr;
CallNameCallback g_callback = nullptr;
void* g_user = nullptr;
}  // namespace

CDlgCallName::CDlgCallName() : CBaseDlg(kTemplateId, nullptr) {}

CDlgCallName::~CDlgCallName() {
    if (g_instance == this) g_instance = nullptr;
}

CDlgCallName* CDlgCallName::Instance() {
    if (!g_instance) {
        g_instance = new CDlgCallName();
        g_instance->CreateDialog();
        // The dialog is a widget: it must go before the Qt application does
        // when the application ends first (the plug-in's exit ends it otherwise).
        qRemovePostRoutine(&CDlgCallName::DestroyInstance);
        // Removing the routine first keeps a single registration when the dialog is made again
        // after being destroyed.
        qAddPostRoutine(&CDlgCallName::DestroyInstance);
    }
    return g_instance;
}

// The destructor resets g_instance and deleting null does nothing, so a second call is harmless.
void CDlgCallName::DestroyInstance() { delete g_instance; }

bool CDlgCallName::HasInstance() { return g_instance != nullptr; }

void CDlgCallName::SetCallback(CallNameCallback cb, void* user) {
    g_callback = cb;
    g_user = user;
}

void CDlgCallName::RequestCallName(const char* devIdno) {
    // Queued before the send so that CollectTargets can find it; a null number becomes an empty
    // string.
    m_queue.emplace_back(devIdno ? devIdno : "");
    SendCommand(kMsgId);
}

void CDlgCallName::CollectTargets(std::vector<std::string>* targets) {
    if (targets->empty()) {
        targets->swap(m_queue);
    } else {
        targets->insert(targets->end(), m_queue.begin(), m_queue.end());
    }
    // Emptied so that the next run does not ask the same devices again.
    m_queue.clear();
}

void CDlgCallName::AddResultRow(const CommandContext* context) {
    if (g_callback) g_callback(context->result, context, g_user);
}
