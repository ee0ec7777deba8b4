// Built into every test program of a sanitizer build: leaks inside system
// libraries the tests use are not ours. libx265 keeps per-encoder buffers
// (the simulator's H.265 clips), fontconfig keeps its caches (Qt widgets).
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libx265.so\n"
           "leak:libfontconfig.so\n";
}
