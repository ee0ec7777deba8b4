// CommandWindows: termdesk's command windows in the host's window. The
// terminal-command plug-in is loaded with dlopen from the program's folder and
// driven through its exports alone, resolved by name, in the order it needs:
// its language file first, then the host-state and roll-call callbacks; per
// window the size of the kind, a container of the host (a top-level window of
// its own, titled by the kind's name and its vehicles, no larger than the
// screen: content that does not fit scrolls), Dll_CreateWindow into it,
// Dll_MoveWindow after every resize, the
// vehicle preset (DLL_WindowMsg) and the show message that fills its vehicle
// tree; Dll_DestroyWindow when the container closes or the plug-in asks it to
// (WM_CLOSE to the container), and for every window left before the server
// client shuts down (DestroyAll).
//
// A plug-in without its window exports leaves the class unavailable (Missing()
// says what is absent) and Open refuses.
//
// Owned by the main window; UI thread only (the plug-in calls its callbacks on
// the UI thread too).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QString>

class QWidget;

namespace fleethost {

class CommandContainer;

class CommandWindows {
public:
    // The window kinds the host's menu offers: kind and menu text.
    struct Kind {
        int kind;
        const char* text;
    };
    static const std::vector<Kind>& MenuKinds();
    // A command window's title: the kind's name (its menu text; "Terminal
    // command" for a kind the menu does not offer), then the first vehicle and
    // how many more there are.
    static QString Title(int kind, const std::vector<std::string>& vehicles);

    CommandWindows() = default;
    ~CommandWindows();
    CommandWindows(const CommandWindows&) = delete;
    CommandWindows& operator=(const CommandWindows&) = delete;

    // Loads libtermdesk.so from the folder (ending in '/'), hands it the
    // language file and the callbacks; false when the library or one of its
    // window exports is missing.
    bool Load(const std::wstring& appFolder);
    bool Available() const { return m_available; }
    const std::string& Missing() const { return m_missing; }

    // Opens a command window of the kind for the vehicles (the first is
    // preset in its tree); its container, or null when the plug-in refused.
    QWidget* Open(int kind, const std::vector<int>& vehicleIds, QWidget* owner);
    // Roll call of each device; the number queued.
    int CallName(const std::vector<std::string>& devIdnos);
    int Open() const { return static_cast<int>(m_containers.size()); }
    // The plug-in's window in a container Open gave (null when it is gone).
    void* WindowOf(const QWidget* container) const;
    // The plug-in's last host-state report (1 busy, 0 ready; -1 none yet).
    int HostState() const { return m_hostState; }
    int RollCallAnswers() const { return m_rollCallAnswers; }
    // The result code of the last roll-call answer (0: the device answered; -1: none yet).
    int LastRollCallResult() const { return m_lastRollCallResult; }
    void DestroyAll();
    void Unload();

private:
    friend class CommandContainer;
    struct Exports;
    void Forget(CommandContainer* container);
    static void OnHostState(void* user, int* state);
    static void OnCallName(int result, const void* context, void* user);

    void* m_library = nullptr;
    Exports* m_exports = nullptr;
    bool m_available = false;
    std::string m_missing;
    std::vector<CommandContainer*> m_containers;
    int m_hostState = -1;
    int m_rollCallAnswers = 0;
    int m_lastRollCallResult = -1;
};

}  // namespace fleethost
