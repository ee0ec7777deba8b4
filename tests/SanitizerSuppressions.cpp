// Built into every test program of a sanitizer build: reports that come
// from inside system libraries the tests use, not from our code.
//  - LeakSanitizer: libx265 keeps per-encoder buffers (the simulator's H.265
//    clips), fontconfig keeps its caches (Qt widgets), and Qt's font engines
//    with their FreeType faces and HarfBuzz shapers stay in Qt's per-thread
//    font cache when the thread storage is torn down first at exit (seen once
//    a CJK font is installed and picked for the captions).
//  - ThreadSanitizer: Qt's image conversion and paint thread pool
//    synchronise in uninstrumented code (a widget grab reports races
//    between Qt's own worker threads); a window message posted from a worker
//    reaches the UI thread through Qt's event queue, whose lock TSan cannot
//    see (the message's fields read on the UI thread are reported).
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libx265.so\n"
           "leak:libfontconfig.so\n"
           "leak:libfreetype.so\n"
           "leak:libharfbuzz.so\n"
           "leak:libQt6Gui.so\n";
}

extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
    return "race:libQt6Core.so\n"
           "race:libQt6Gui.so\n"
           "race:platform::ui::PostWindowMessage\n";
}
