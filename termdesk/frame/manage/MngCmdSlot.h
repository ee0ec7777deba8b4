// CMngCmdSlot: the management command of one dialog (alarm handling, answers to
// the upper platform). Start() releases the handle of the previous command and
// submits a record through one of hubwire's record exports; the command's
// message comes back to the dialog as a posted window message (msg, wParam the
// _tagMngCmdMsg*, lParam 0) that carries the message: the window layer releases
// it (HUBWIRE_MCReleaseMsg) exactly once, after delivery, or when the post is
// refused or dropped because the dialog is gone.
//
// Owned by its dialog (a member), used on the UI thread; the callback runs on
// hubwire's threads and only posts to the dialog's window handle. Releasing the
// handle (the next Start, Release, the destructor) waits for a callback in
// progress, so none runs after it.
#pragma once

#include <cstdint>
#include <mutex>

#include "hubwire/client/HubwireApi.h"
#include "termdesk/controls/TermdeskExport.h"

class QWidget;

class TERMDESK_API CMngCmdSlot {
public:
    using Starter = int (*)(const void* record, void* user, HUBWIRE_MNGCMD_CB cb, CIMngCmd** handle);

    // owner: the dialog that receives resultMsg.
    CMngCmdSlot(QWidget* owner, uint32_t resultMsg);
    ~CMngCmdSlot();
    CMngCmdSlot(const CMngCmdSlot&) = delete;
    CMngCmdSlot& operator=(const CMngCmdSlot&) = delete;

    // hubwire's result: 0 submitted (a message will come), else the refusal.
    int Start(Starter start, const void* record);
    void Release();
    CIMngCmd* Handle() const { return m_hCommand; }
    // True for the message of the command started last. Call it before reading
    // the message: it takes the lock the callback held while posting, so what
    // hubwire wrote into the message is seen (Qt's event queue alone is not a
    // synchronisation the thread checker sees).
    bool IsCurrent(const _tagMngCmdMsg* message) const;

private:
    static void Callback(_tagMngCmdMsg* message, void* user);

    uint64_t m_hWnd;
    uint32_t m_resultMsg;
    mutable std::mutex m_handoff;  // held by the callback while it posts
    CIMngCmd* m_hCommand = nullptr;
};
