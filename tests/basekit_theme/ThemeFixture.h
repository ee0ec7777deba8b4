// Temporary folders and files for the theme tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include "tests/common/KeptLogs.h"

namespace themetest {

// Owns a private temporary folder for the life of the object: the constructor makes it, Write and
// Read work on paths below it, and the destructor passes it to KeepLogs before deleting it.
class TempDir {
public:
    TempDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/basekit_theme.XXXXXX";
        // mkdtemp fills in the X characters in place; on failure the path stays empty and nothing
        // is deleted later.
        if (mkdtemp(pattern.data()) != nullptr) m_path = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        fleettest::KeepLogs(m_path);
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    // A copy would delete the same folder a second time.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::wstring WPath() const { return std::filesystem::path(m_path).wstring() + L"/"; }
    void Write(const std::string& relative, const std::string& bytes) const {
        const std::filesystem::path p = std::filesystem::path(m_path) / relative;
        // Opening a stream does not create missing parent folders.
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    std::string Read(const std::string& relative) const {
        std::ifstream in(std::filesystem::path(m_path) / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string m_path;
};

}  // namespace themetest
