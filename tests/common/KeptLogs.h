// Keeps the log files of a test's temporary folder for CI's secret check
// (scripts/check-log-secrets.sh). When FLEET_TEST_LOG_ARCHIVE names a folder,
// KeepLogs(folder) copies every log file under `folder` (files ending in
// ".log" and files in folders whose name holds "log") into it, under a
// sub-folder unique to the process and call, before the test removes its
// folder. Without the variable it does nothing. Called from tear-downs on the
// test's thread.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fleettest {

inline bool IsLogFile(const std::filesystem::path& path) {
    if (path.extension() == ".log") return true;
    for (const auto& part : path.parent_path()) {
        std::string name = part.string();
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (name.find("log") != std::string::npos) return true;
    }
    return false;
}

inline void KeepLogs(const std::string& folder) {
    const char* archive = std::getenv("FLEET_TEST_LOG_ARCHIVE");
    if (!archive || !*archive || folder.empty()) return;
    namespace fs = std::filesystem;
    static std::atomic<int> next{0};
    const fs::path to = fs::path(archive) / (std::to_string(getpid()) + "-" + std::to_string(next++));
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code fileEc;
        if (!it->is_regular_file(fileEc)) continue;
        const fs::path relative = fs::relative(it->path(), folder, fileEc);
        if (fileEc || !IsLogFile(relative)) continue;
        fs::create_directories((to / relative).parent_path(), fileEc);
        fs::copy_file(it->path(), to / relative, fs::copy_options::overwrite_existing, fileEc);
    }
}

}  // namespace fleettest
