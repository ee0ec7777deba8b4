// Pieces shared by the fixtures of basekit's model, registry and status suites:
// a private language file made of the real English fragments, and the fixed
// local time the tests run at.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <string>

#include "platform/core/Tick.h"
#include "platform/core/Time.h"

namespace basekit_test {

// The fragments (paths below `sourceDir`) joined under [STRING], followed by the
// `extra` lines, into a file "english" in a private temporary folder named after
// `tag`; removed again when the object goes.
struct TempLanguageFile {
    TempLanguageFile(const char* tag, std::initializer_list<const char*> parts, const std::string& sourceDir,
                     const std::string& extra = "") {
        std::string pattern = std::string("/tmp/") + tag + ".XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) return;
        folder = pattern;
        file = folder + "/english";
        std::ofstream out(file, std::ios::binary);
        out << "[STRING]\n";
        for (const char* part : parts) {
            std::ifstream in(sourceDir + part, std::ios::binary);
            out << in.rdbuf() << "\n";
        }
        out << extra;
    }
    ~TempLanguageFile() {
        if (folder.empty()) return;
        std::remove(file.c_str());
        rmdir(folder.c_str());
    }
    TempLanguageFile(const TempLanguageFile&) = delete;
    TempLanguageFile& operator=(const TempLanguageFile&) = delete;
    std::wstring WidePath() const { return std::wstring(file.begin(), file.end()); }

    std::string folder, file;
};

// Stops the test clock and sets the local time it shows.
inline void SetFixedLocalTime(int y, int mo, int d, int h, int mi, int s) {
    platform::SystemTime st;
    st.wYear = static_cast<uint16_t>(y);
    st.wMonth = static_cast<uint16_t>(mo);
    st.wDay = static_cast<uint16_t>(d);
    st.wHour = static_cast<uint16_t>(h);
    st.wMinute = static_cast<uint16_t>(mi);
    st.wSecond = static_cast<uint16_t>(s);
    platform::testclock::SetScale(1e-6);  // the fixed clock does not move during a test
    platform::testclock::SetLocalTime(st);
}

}  // namespace basekit_test
