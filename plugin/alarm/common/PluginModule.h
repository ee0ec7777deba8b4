// The module identity of one alarm plug-in: the handle the host gave with
// PA_SetModule, and the loading of the plug-in's language file from the folder
// "language" beside the plug-in's own file. One set per plug-in (each plug-in
// links its own copy); set by the host before any other export runs.
#pragma once

#include <string>

namespace alarmplugin {

void SetModuleHandle(void* module);
void* ModuleHandle();

// PA_SetLangPath: 1 without a module handle or when its file name cannot be read;
// otherwise "<folder>/language/<name>", or ".../language/english" when that file
// does not exist, is handed to the language table, and the result is 0. Only a
// bare file name is accepted: a name with a separator or "..", or an empty one,
// counts as missing, so the host cannot point the table at another file.
int LoadPluginLanguage(const wchar_t* name);

// The plug-in's own file (found from an address inside it) once the host has set
// a module handle; empty without one.
std::string ModuleFileName(void* module);

}  // namespace alarmplugin
