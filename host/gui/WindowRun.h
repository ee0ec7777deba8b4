// The host's window run (fleethost --gui): checks that there is a display,
// makes the QApplication and the main window, shows the window at once with
// the start-up under way, and runs fleethost::Run with the window as its view.
// The window stays until the user closes it, or for a given time; a
// screenshot of it can be saved before it closes. A run that fails (a login
// refused, a server that does not answer) shows Run's message in a message box
// over the window, the same text the command line prints; the exit code is
// Run's.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "host/HostApp.h"

namespace fleethost {

struct WindowOptions {
    double closeAfterSeconds = 0;       // 0: until the user closes the window
    std::string screenshot;             // a PNG of the window, taken just before it closes
    // Live video opened at the start, one pane each: vehicle (or device) number and channel.
    std::vector<std::pair<std::string, int>> live;
};

// Empty when a window can be shown; else why not.
std::string DisplayProblem();

// Runs the host with its window; Run's exit codes, 1 when there is no display
// (the reason in summary->error).
int RunWindow(const Options& options, const WindowOptions& window, int argc, char** argv, std::FILE* out,
              Summary* summary);

class MainWindow;
// RunWindow's run with a window the caller made (after its QApplication):
// Run's exit code, its summary in s. A caller's onStarted still runs, after
// the live panes were opened.
int RunInWindow(MainWindow& window, const Options& options, const WindowOptions& w, std::FILE* out, Summary& s);

}  // namespace fleethost
