// HostView: the window side of fleethost::Run. A host with a window (fleethost
// --gui) hands Run one of these; Run then calls it at the points of the
// libraries' start-up where a window does its part (the lists are in the
// registry and the plug-ins are started, the subscriptions are not open yet:
// fill the device tree), for every live record and alarm the model has taken, and for
// every session message, and lets it run the event loop in place of the
// command line's timed loop.
//
// Threads: every call comes on the thread that runs Run (the UI thread). Loop
// returns when the window is closed, after the window has closed everything it
// opened through the libraries (live handles, command windows), so that Run's
// shut-down order holds. The view is the caller's and outlives Run.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace fleethost {

class AlarmPlugins;

struct HostReady {
    std::string address;          // the server logged in to
    int port = 0;
    std::string user;
    int vehicles = 0;             // in the registry
    int devices = 0;
    uint16_t liveDirPort = 0;     // the built-in media simulator's directory server; 0: the login's
    std::wstring appFolder;       // the program's folder (theme, language files, plug-ins)
    const AlarmPlugins* plugins = nullptr;
};

struct AlarmRow {
    int vehicleId = 0;
    std::string plate;            // UTF-8
    std::string devIdno;
    std::string time;             // the alarm's time as the model formats it
    std::string name;             // from the alarm plug-ins ("alarm <code>" when none claims it)
    std::string detail;
};

class HostView {
public:
    virtual ~HostView() = default;
    // The login to address:port starts; until its first answer comes, Wait is
    // called every few tens of milliseconds (a window paints and answers its
    // user meanwhile).
    virtual void Connecting(const std::string& address, int port) { (void)address, (void)port; }
    virtual void Wait() {}
    virtual void Ready(const HostReady& ready) = 0;
    // The model has taken a live or polled record of the vehicle.
    virtual void Running(int vehicleId, bool polled) = 0;
    virtual void Alarm(const AlarmRow& row) = 0;
    // A login message after the first one (lost link, logged in again, gaps).
    virtual void Session(int message, const std::string& text) = 0;
    // Runs until the window is closed; drain() takes in what the libraries
    // delivered (true when anything came) and must be called every few tens of
    // milliseconds.
    virtual void Loop(const std::function<bool()>& drain) = 0;
    // A failure the run goes on through, for the status bar: the geocoding
    // service's ("geocoding: ...; positions show no address"), once per reason.
    virtual void Notice(const std::string& text) { (void)text; }
    // A message tip of the libraries (flags bit 0: OK and Cancel, else OK
    // alone): 1 OK, 2 Cancel, or -1 when the view cannot ask (then the host
    // prints the tip and answers OK, as without a window).
    virtual int ShowTip(const std::wstring& text, const std::wstring& caption, unsigned flags) {
        (void)text, (void)caption, (void)flags;
        return -1;
    }
};

}  // namespace fleethost
