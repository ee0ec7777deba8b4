// Export macro of libbasekit.so. basekit's classes and free functions that other
// libraries and the host use are BASEKIT_API (default visibility); everything else
// stays hidden.
#pragma once

#ifndef BASEKIT_API
#define BASEKIT_API __attribute__((visibility("default")))
#endif
