// The host's callbacks into basekit: the profile store (basekit reads and
// writes the host's settings file through it), the message tips (written to
// stderr and answered OK, or asked in the window when the run has one) and
// the alarm names of the status texts (through the alarm plug-ins once they
// are started; by the alarm's code before that).
//
// Threads: Register and Unregister on the host's thread, around the run;
// basekit calls the callbacks from any thread in between.
#pragma once

#include <string>
#include <vector>

namespace fleethost {

class AlarmPlugins;
class HostView;

// profileFile: the host's settings file; tipLangFiles: the language files a
// tip's text id is looked up in after the language table; view: the window
// that asks the operator (null: none).
void RegisterBasekitCallbacks(const std::wstring& profileFile, const std::vector<std::wstring>& tipLangFiles,
                              HostView* view);
// The plug-ins that name alarms from now on (null: by their code).
void NameAlarmsBy(const AlarmPlugins* plugins);
void UnregisterBasekitCallbacks();

// What basekit and the plug-ins had to tell since the last call (a language
// file missing or without texts, a configuration file refused for its size;
// TakeUserNotices), each on stderr as "fleethost: TEXT"; basekit has logged it.
void PrintUserNotices();
// Tells the user once when the host's own language file gives no texts, and
// what the status, alarm and unit texts fall back to.
void CheckLanguageFile(const std::wstring& file);

}  // namespace fleethost
