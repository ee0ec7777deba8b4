// CDlgLoadingBase: the modal please-wait popup. It shows the theme's "loading.gif"
// (CPictureEx, control id 1000) with its white made see-through, sized to the
// picture and centred, and closes itself with IDOK at the first tick of its
// 1,000 ms timer (timer 1) after the wait ended: the event was set or the time-out
// passed since the popup started. Enter, Escape and closing do nothing; without a
// wait event it never closes by itself. The event is the caller's and must outlive
// the popup's modal run. UI thread only; ticks follow the test clock.
#pragma once

#include <cstdint>

#include "platform/core/Sync.h"
#include "termdesk/controls/DialogBase.h"

class CPictureEx;

constexpr uint32_t WM_LOADING_DONE = 0x2400;

class TERMDESK_API CDlgLoadingBase : public CDialogBase {
public:
    static constexpr int kPictureId = 1000;
    static constexpr int kPollTimer = 1;
    static constexpr uint32_t kPollMs = 1000;

    CDlgLoadingBase(int templateId, QWidget* parent);
    ~CDlgLoadingBase() override;

    void SetWaitEvent(platform::ManualResetEvent& event, uint32_t timeoutMs);
    bool OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}

    CPictureEx* Picture() const { return m_pPicture; }
    bool IsDone() const { return m_bDone; }

protected:
    intptr_t OnWindowMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam, bool* handled) override;

private:
    CPictureEx* m_pPicture = nullptr;
    platform::ManualResetEvent* m_hEvent = nullptr;
    uint32_t m_dwTimeout = 0;
    uint32_t m_dwStart = 0;
    bool m_bDone = false;
};
