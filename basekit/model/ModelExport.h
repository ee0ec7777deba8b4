// Export macro of the vehicle model: the one of libbasekit.so when the
// foundation's header is there, else default visibility for the same effect.
#pragma once

#if __has_include("BasekitExport.h")
#include "BasekitExport.h"
#endif
#ifndef BASEKIT_API
#define BASEKIT_API __attribute__((visibility("default")))
#endif
