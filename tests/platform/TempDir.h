// A unique temporary folder for one test, removed with its contents at the end.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/core/Path.h"
#include "tests/common/KeptLogs.h"

class TempDir {
public:
    TempDir() {
        std::string pattern = platform::TempFolder() + "fleet-test-XXXXXX";
        std::string buf = pattern;
        if (mkdtemp(buf.data())) m_path = buf + "/";
    }
    ~TempDir() {
        std::error_code ec;
        fleettest::KeepLogs(m_path);
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + name; }

private:
    std::string m_path;
};
