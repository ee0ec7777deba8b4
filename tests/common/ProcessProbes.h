// What a test reads about processes from /proc and from a program's output:
// the descriptors this process holds open, and the alarms the device program
// said it raised. Used to tell that a run left nothing open behind it.
#pragma once

#include <dirent.h>

#include <fstream>
#include <string>
#include <vector>

namespace fleettest {

// The entries of /proc/self/fd (with "." and ".."): compared before and after.
inline int OpenDescriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

// The GUIDs of the alarms the device program printed ("..., alarm <guid>").
inline std::vector<std::string> RaisedAlarms(const std::string& outFile) {
    std::ifstream f(outFile);
    std::vector<std::string> raised;
    std::string line;
    while (std::getline(f, line)) {
        const size_t at = line.find(", alarm ");
        if (at != std::string::npos) raised.push_back(line.substr(at + 8));
    }
    return raised;
}

}  // namespace fleettest
