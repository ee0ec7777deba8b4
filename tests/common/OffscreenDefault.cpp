// Part of every test program (cmake/Fleet.cmake, fleet_gtest): Qt runs on the
// offscreen platform when the process has no display and names no platform, so
// a plain `ctest` in a build folder, and the discovery of the tests that ctest
// runs first (--gtest_list_tests), need neither a display nor QT_QPA_PLATFORM.
// A display, or a platform named in QT_QPA_PLATFORM, is left as it is.
#include <cstdlib>

namespace {

bool Unset(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr || *value == '\0';
}

// Before every static object of the program, which may already make a Qt
// application.
__attribute__((constructor(101))) void ChooseOffscreenWithoutDisplay() {
    if (Unset("QT_QPA_PLATFORM") && Unset("DISPLAY") && Unset("WAYLAND_DISPLAY")) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
}

}  // namespace
