// A program over libbasekit.so whose log writer lives until the process ends,
// like the libraries' load-time writers: it is made before anything asks for
// the process name, writes a line at two times and leaves the rename of its
// file to the static destructors at exit.
//   logwriter_exit_child <application folder>
#include "basekit/foundation/core/LogWriter.h"
#include "platform/core/Codec.h"
#include "platform/core/Tick.h"
#include "platform/core/Time.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    platform::testclock::SetScale(1e-9);  // the clock stands still between the two times
    static CLogWriter writer(platform::Utf8ToWide(argv[1]), L"exitcheck");
    platform::testclock::SetLocalTime(platform::SystemTime{2024, 1, 0, 2, 3, 4, 5, 0});
    writer.Log(5, L"%s", L"first line");
    platform::testclock::SetLocalTime(platform::SystemTime{2024, 1, 0, 2, 3, 4, 9, 0});
    writer.Log(5, L"%s", L"last line");
    return 0;
}
