// Export macro of libplatformui.so: what other libraries call is PLATFORM_UI_API
// (default visibility); the rest of the library stays hidden.
#pragma once

#define PLATFORM_UI_API __attribute__((visibility("default")))
