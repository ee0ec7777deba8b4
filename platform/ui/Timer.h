// Window timers by (window, id), UI thread only.
//   SetTimer(window, id, ms)  starts (or restarts) the window's timer `id`: every
//       `ms` ticks the window receives WM_TIMER_MSG with wParam = id through
//       SendWindowMessage. The period follows the test clock's scale
//       (platform/core/Tick.h): ms ticks take ms / scale real milliseconds, read when
//       the timer is set. Returns false for a null window or an id of 0.
//   KillTimer(window, id)     stops it; false when the window has no such timer.
//   HasTimer(window, id)      whether the timer runs.
// Timers are children of the window and end with it.
#pragma once

#include <cstdint>

#include "platform/ui/Export.h"

class QWidget;

namespace platform::ui {

PLATFORM_UI_API bool SetTimer(QWidget* window, int id, uint32_t ms);
PLATFORM_UI_API bool KillTimer(QWidget* window, int id);
PLATFORM_UI_API bool HasTimer(const QWidget* window, int id);

}  // namespace platform::ui
