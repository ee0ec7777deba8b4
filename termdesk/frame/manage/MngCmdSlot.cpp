#include "termdesk/frame/manage/MngCmdSlot.h"

#include "platform/ui/Message.h"

CMngCmdSlot::CMngCmdSlot(QWidget* owner, uint32_t resultMsg)
    : m_hWnd(platform::ui::HandleOf(owner)), m_resultMsg(resultMsg) {}

CMngCmdSlot::~CMngCmdSlot() { Release(); }

void CMngCmdSlot::Release() {
    if (!m_hCommand) return;
    CIMngCmd* handle = m_hCommand;
    m_hCommand = nullptr;
    HUBWIRE_MCReleaseHandle(handle);
}

int CMngCmdSlot::Start(Starter start, const void* record) {
    Release();
    CIMngCmd* handle = nullptr;
    // The callback reads only the window handle and the message id, which never
    // change, so the handle may be stored after the submit returns.
    int r = start(record, this, &CMngCmdSlot::Callback, &handle);
    m_hCommand = r == 0 ? handle : nullptr;
    return r;
}

bool CMngCmdSlot::IsCurrent(const _tagMngCmdMsg* message) const {
    std::lock_guard<std::mutex> lock(m_handoff);
    return message && m_hCommand && message->pCmd == m_hCommand;
}

void CMngCmdSlot::Callback(_tagMngCmdMsg* message, void* user) {
    if (!message) return;
    auto* self = static_cast<CMngCmdSlot*>(user);
    std::lock_guard<std::mutex> lock(self->m_handoff);
    // A refused post releases the message at once.
    platform::ui::PostWindowMessage(self->m_hWnd, self->m_resultMsg, reinterpret_cast<uintptr_t>(message), 0,
                                    [message] { HUBWIRE_MCReleaseMsg(message); });
}
