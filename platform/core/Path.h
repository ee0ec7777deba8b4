// Paths, files and folders.
// Paths are UTF-8 std::string; wide forms convert with UTF-8. Every function that
// takes a path accepts "\" and "/" as separators and writes "/".
//   NormalizeSeparators  - "\" -> "/", runs of "/" collapsed.
//   NormalizePath        - also resolves "." and ".." lexically (a full path
//                          normalisation like GetFullPathName; relative paths are
//                          taken from the current folder).
//   JoinPath, FolderOf (with trailing "/"), FileNameOf, StemOf (no extension).
//   ResolveCaseInsensitive(path) - the path as given when it exists; otherwise, if
//                          some component differs only in ASCII case from an
//                          existing entry, the existing spelling; otherwise the
//                          path unchanged. Files the system names (LOG.INI,
//                          AppPath.INI, ...) are created with the names as written
//                          and found this way. missing (when given) is set
//                          when the path returned was found to name nothing.
//   PathIsFile (exists and not a folder), PathIsFolder, PathExists, FileSize,
//   CreateFolderTree (true when the folder exists at the end), DeleteFileAt,
//   RenameFile (replaces the target), CopyFileTo (failIfExists), ReadWholeFile,
//   WriteWholeFile (to a temporary name, then renamed over the target; the
//   target's permission bits carry over), WriteNewWholeFile (the same for a path
//   just found to name nothing: the new file gets the default mode, 0644 less the
//   umask, without a look at the target),
//   ListFolder (entries with size, modification time, folder flag).
//   ModulePathOf(address)- the shared object (or program) holding the address, via
//                          dladdr, resolved to a full path.
//   ProcessPath()        - /proc/self/exe. ProcessName() - its file name without
//                          extension.
//   AppDataFolder()      - $XDG_DATA_HOME, else ~/.local/share (trailing "/").
//   TempFolder()         - $TMPDIR, else /tmp (trailing "/").
//   CreateTempFile(folder, prefix) - creates an empty unique file, returns its path.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/core/Export.h"

namespace platform {

PLATFORM_CORE_API std::string NormalizeSeparators(const std::string& path);
PLATFORM_CORE_API std::string NormalizePath(const std::string& path);
PLATFORM_CORE_API std::string JoinPath(const std::string& folder, const std::string& name);
PLATFORM_CORE_API std::string FolderOf(const std::string& path);
PLATFORM_CORE_API std::string FileNameOf(const std::string& path);
PLATFORM_CORE_API std::string StemOf(const std::string& path);
PLATFORM_CORE_API std::string ResolveCaseInsensitive(const std::string& path, bool* missing = nullptr);

PLATFORM_CORE_API bool PathExists(const std::string& path);
PLATFORM_CORE_API bool PathIsFile(const std::string& path);
PLATFORM_CORE_API bool PathIsFolder(const std::string& path);
PLATFORM_CORE_API int64_t FileSize(const std::string& path);  // -1 when missing
PLATFORM_CORE_API bool CreateFolderTree(const std::string& path);
PLATFORM_CORE_API bool DeleteFileAt(const std::string& path);
PLATFORM_CORE_API bool RenameFile(const std::string& from, const std::string& to);
PLATFORM_CORE_API bool CopyFileTo(const std::string& from, const std::string& to, bool failIfExists);
PLATFORM_CORE_API bool ReadWholeFile(const std::string& path, std::string* bytes);
PLATFORM_CORE_API bool WriteWholeFile(const std::string& path, const std::string& bytes);
PLATFORM_CORE_API bool WriteNewWholeFile(const std::string& path, const std::string& bytes);

struct FolderEntry {
    std::string name;
    int64_t size = 0;
    int64_t mtimeSec = 0;   // seconds since 1970
    int64_t mtimeNsec = 0;
    bool isFolder = false;
};
PLATFORM_CORE_API std::vector<FolderEntry> ListFolder(const std::string& folder);

PLATFORM_CORE_API std::string ModulePathOf(const void* address);
PLATFORM_CORE_API std::string ProcessPath();
PLATFORM_CORE_API std::string ProcessName();
PLATFORM_CORE_API std::string AppDataFolder();
PLATFORM_CORE_API std::string TempFolder();
PLATFORM_CORE_API std::string CreateTempFile(const std::string& folder, const std::string& prefix);

// Wide conveniences (UTF-8 on disk).
PLATFORM_CORE_API std::string PathFromWide(const std::wstring& path);
PLATFORM_CORE_API std::wstring PathToWide(const std::string& path);

}  // namespace platform
