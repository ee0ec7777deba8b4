// Waiting for a test's child process: WaitChildExit(pid, realMs, &status)
// polls every 50 ms and returns true once the child has ended (its wait
// status in *status), false when it still runs after realMs. The caller
// decides what a late child gets (a signal, then waitpid).
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fleettest {

inline bool WaitChildExit(pid_t pid, int realMs, int* status) {
    for (int waited = 0;; waited += 50) {
        if (waitpid(pid, status, WNOHANG) == pid) return true;
        if (waited >= realMs) return false;
        usleep(50000);
    }
}

}  // namespace fleettest
