// Guarded: runs an export's body and turns any exception into the export's
// failure result, so that nothing throws across the library boundary.
#pragma once

#include <cstdint>

namespace alarmplugin {

template <class F>
int32_t Guarded(int32_t onError, F f) noexcept {
    try {
        return f();
    } catch (...) {
        return onError;
    }
}

}  // namespace alarmplugin
