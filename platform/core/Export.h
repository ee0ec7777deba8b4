// Export macro of libplatformcore.so. Everything in platform/core that other
// libraries call is marked PLATFORM_CORE_API (default visibility); the rest of
// the library stays hidden.
#pragma once

#define PLATFORM_CORE_API __attribute__((visibility("default")))
