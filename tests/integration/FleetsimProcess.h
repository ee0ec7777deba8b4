// The fleetsim program as a child process of a test: started with an
// ephemeral port, its port read from the first line it prints, and stopped
// with SIGTERM. FLEETSIM_PROGRAM is the program's path (a compile definition).
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>

extern char** environ;

class FleetsimProcess {
public:
    // Starts the program with the given fleet size; Port() is 0 when it failed.
    explicit FleetsimProcess(int vehicles) {
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string count = std::to_string(vehicles);
        const char* argv[] = {FLEETSIM_PROGRAM, "--port", "0", "--vehicles", count.c_str(), "--seconds", "60", nullptr};
        if (posix_spawn(&m_pid, FLEETSIM_PROGRAM, &actions, nullptr, const_cast<char**>(argv), environ) != 0) m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        char ch;
        while (m_pid > 0 && read(out[0], &ch, 1) == 1 && ch != '\n') m_firstLine += ch;
        close(out[0]);
        const size_t colon = m_firstLine.rfind(':');
        if (colon != std::string::npos) m_port = uint16_t(std::stoi(m_firstLine.substr(colon + 1)));
    }
    ~FleetsimProcess() { Stop(); }

    uint16_t Port() const { return m_port; }
    const std::string& FirstLine() const { return m_firstLine; }

    // Ends the program; the wait status, or -1 when it was not running.
    int Stop() {
        if (m_pid <= 0) return -1;
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = 0;
        return status;
    }

private:
    pid_t m_pid = 0;
    uint16_t m_port = 0;
    std::string m_firstLine;
};
