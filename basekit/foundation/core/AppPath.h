// Application folder, process and module names, folders and the debug trace.
// Paths are wide text; "\" and "/" are both separators and results use "/".
//   GetModuleFolderPath()  the application folder (trailing "/"), computed once:
//                          AppPath.INI beside this library, [APPPATH] SRC_TYPE non-zero
//                          -> library folder + APPEND (normalised; empty APPEND: the
//                          library folder); otherwise the executable's folder.
//   GetProcessName()       executable file name without the part from the last '.'.
//   GetModuleName(m, f)    file name of the module holding address m (null: basekit);
//                          flag 1: without "lib" and the part from the last '.', the
//                          library's module word ("basekit"). The first answer is kept.
//   GetModuleFolder(m, buf) folder of the module holding m (null: the executable).
//   GetUserAppDataFolder(buf) $XDG_DATA_HOME or ~/.local/share (no trailing "/").
//   CreateDirTree(path)    creates the folder and its parents; true only when the
//                          folder existed before the call.
//   PathIsFile(path)       exists and is not a folder.
//   DebugTrace(fmt, ...)   at most 510 characters to the platform debug trace.
#pragma once

#include <cstddef>
#include <string>

#include "basekit/foundation/core/BasekitExport.h"

BASEKIT_API std::wstring GetModuleFolderPath();
BASEKIT_API std::wstring GetProcessName();
BASEKIT_API std::wstring GetModuleName(const void* module, int flag);
BASEKIT_API std::wstring GetModuleFolder(const void* module);
BASEKIT_API void GetModuleFolder(const void* module, wchar_t* buffer, size_t chars = 260);
BASEKIT_API void GetUserAppDataFolder(wchar_t* buffer, size_t chars = 260);
BASEKIT_API std::wstring GetUserAppDataFolder();
BASEKIT_API bool CreateDirTree(const wchar_t* path);
BASEKIT_API bool CreateDirTree(const std::wstring& path);
BASEKIT_API bool PathIsFile(const wchar_t* path);
BASEKIT_API void DebugTrace(const wchar_t* format, ...);

// The application-folder rule over given folders (trailing separators optional);
// GetModuleFolderPath() applies it to this library and the executable.
BASEKIT_API std::wstring ResolveApplicationFolder(const std::wstring& libraryFolder,
                                                  const std::wstring& executableFolder);
