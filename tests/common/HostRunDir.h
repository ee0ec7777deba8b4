// What an in-process run of the host program needs around it in a test: a
// temporary application-data folder (XDG_DATA_HOME points at it, so the
// host's settings, databases and logs go there) and a file for the host's
// output. Remove() keeps the logs for CI's secret check and deletes the
// folder. Counting the process's threads tells that a run left none behind.
// Used on the test's thread.
#pragma once

#include <dirent.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "platform/core/Path.h"
#include "tests/common/KeptLogs.h"

namespace fleettest {

class HostRunDir {
public:
    // False when the folder or the output file cannot be made.
    bool Make(const char* prefix) {
        std::string pattern = std::string("/tmp/") + prefix + ".XXXXXX";
        if (!mkdtemp(pattern.data())) return false;
        m_dir = pattern;
        setenv("XDG_DATA_HOME", m_dir.c_str(), 1);
        m_out = std::tmpfile();
        return m_out != nullptr;
    }
    void Remove() {
        if (m_out) std::fclose(m_out);
        m_out = nullptr;
        if (m_dir.empty()) return;
        KeepLogs(m_dir);
        std::string cmd = "rm -rf '" + m_dir + "'";
        (void)!std::system(cmd.c_str());
        m_dir.clear();
    }
    const std::string& Dir() const { return m_dir; }
    std::FILE* Out() const { return m_out; }
    // Everything the host wrote to the output file so far.
    std::string Output() {
        std::fflush(m_out);
        std::rewind(m_out);
        std::string text;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof(buf), m_out)) > 0) text.append(buf, n);
        return text;
    }

private:
    std::string m_dir;
    std::FILE* m_out = nullptr;
};

// The bytes of a file a run wrote; empty when it cannot be read.
inline std::string FileBytes(const std::string& path) {
    std::string bytes;
    if (!platform::ReadWholeFile(path, &bytes)) bytes.clear();
    return bytes;
}

// The threads of this process; with skipQtPool, without Qt's pooled workers
// (image scaling), which Qt keeps for a while after their work and ends on
// its own.
inline int ThreadCount(bool skipQtPool = false) {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) {
            if (e->d_name[0] == '.') continue;
            if (skipQtPool) {
                std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
                std::string name;
                std::getline(comm, name);
                if (name.rfind("Thread (pooled", 0) == 0) continue;
            }
            ++n;
        }
        closedir(d);
    }
    return n;
}

// Threads that end just after their stop returns are given a moment to leave.
inline int ThreadCountSettled(int expected, bool skipQtPool = false) {
    for (int i = 0; i < 200 && ThreadCount(skipQtPool) > expected; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ThreadCount(skipQtPool);
}

}  // namespace fleettest
