// A record of basekit's load-time construction and unload-time destruction, for
// tests: every object of the load-order table notes itself once it is built and
// just before it is destroyed. Destruction runs while the library unloads, so a
// test installs an observer (a function of its own) to see it.
#pragma once

#include "basekit/foundation/core/BasekitExport.h"

void NoteLoadObject(int order, const char* name, bool constructed);

extern "C" {
typedef void (*BasekitLoadObserver)(int order, const char* name, int constructed);
// Number of objects built so far, and the order number and name of the i-th.
BASEKIT_API int BasekitLoadedCount();
BASEKIT_API int BasekitLoadedAt(int index, const char** name);
BASEKIT_API void BasekitSetLoadObserver(BasekitLoadObserver observer);
}
