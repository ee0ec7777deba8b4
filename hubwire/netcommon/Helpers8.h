// The 8-bit helpers of the network libraries: module and application paths,
// folders, ticks, list splitting, text conversion, the growable byte buffer
// and character replacement.
//
// Paths are 8-bit text in the file system's encoding (UTF-8 on Linux) and use
// "/"; "\" is accepted wherever a path is taken. Folder results end with "/".
// A "module" is named by any address inside it (null: see each function); each
// shared library that links netcommon has its own copy of the cached values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace netcommon {

// The executable's file name without folder and extension; cached.
std::string GetProcessName();
// Folder of the module holding `moduleAddress` (null: the executable), "/"-ended.
std::string GetModuleFolder(const void* moduleAddress);
// Same into a buffer of at least 260 bytes; returns the length (0 when cut off).
int GetModuleFolder(const void* moduleAddress, char* out, int size = 260);
// The module's file name without folder (null: the module holding this code);
// flag 1 gives its module word: without a leading "lib" and the ".so" part for
// shared objects, else the name up to its last dot (the whole name when it has
// none). The value for null is cached.
std::string GetModuleName(const void* moduleAddress, int flag);
// The module word of a file name: "libhubwire.so" -> "hubwire", "a.b.dll" -> "a.b".
std::string ModuleWordOf(const std::string& fileName);
// The application folder, cached: AppPath.INI next to the module holding this
// code decides it (see ResolveAppFolder), else the executable's folder.
std::string GetModuleFolderPath();
// Uncached rule of GetModuleFolderPath for a given module folder:
// [APPPATH] SRC_TYPE (0 = executable folder) and APPEND (joined to the module
// folder and normalised; empty = the module folder).
std::string ResolveAppFolder(const std::string& moduleFolder, const std::string& exeFolder);
// Folder (flag 1: the module's own folder; 0: the application folder), the
// module word and ".ini".
std::string GetModuleIniPath(const void* moduleAddress, int flag);
int GetModuleIniPath(const void* moduleAddress, char* out, int size, int flag);
// GetModuleIniPath with flag 1: "hubwire.ini" / "streamio.ini" beside the library.
std::string GetModuleIniFile(const void* moduleAddress);
int GetModuleIniFile(const void* moduleAddress, char* out, int size = 260);

// Creates the folder and its missing parents. True only when it existed before
// the call (false after creating it, and false for a path without a separator).
bool CreateDirTree(const std::wstring& path);
bool CreateDirTreeA(const char* path);

// Wrap-safe: now - *start >= ms; when the counter wrapped below the stored
// value the difference used is one less than the wrapped difference.
bool IsTickElapsed(const uint32_t* start, uint32_t ms);
bool IsTickElapsedAt(uint32_t start, uint32_t ms, uint32_t now);

// Every piece before a separator (empty ones too) and the last piece always.
void SplitString(const std::string& text, char separator, std::vector<std::string>& out);

// ANSI code page (GBK unless configured) to wide text; empty for null.
// length -1 = up to the NUL.
std::wstring AnsiToWide(const char* text, int length = -1);
// Wide text to the ANSI code page into `buffer`, cut and terminated; returns
// the bytes written including the NUL, 0 when either pointer is null.
int WideToAnsi(const wchar_t* text, char* buffer, int bufferSize);

// Appends `length` bytes to the caller's block, growing it first when
// used + length exceeds the capacity: new capacity = (capacity + length +
// step) rounded down to a multiple of 4. 1 appended; 0 when the new block
// could not be allocated or the size would overflow (buffer unchanged).
int AppendToBuffer(const void* source, int length, uint8_t*& buffer, int& capacity, int& used, int growStep);

// Replaces every `from` in the NUL-terminated text by `to`.
void ReplaceChar(char* text, char from, char to);
void ReplaceStrChar(char* text, char from, char to);

}  // namespace netcommon
