/*
 * Finds the folders and names the program works with: the application folder, the process and
 * library names, and the user's data folder. The application folder comes from AppPath.INI beside
 * this library when that file enables it, otherwise from the executable's folder. Paths are
 * brought to forward slashes before they are tested or joined, and the buffer overloads copy what
 * the string versions return. The application folder, process name and module name are computed
 * once and kept, so later changes to AppPath.INI are not seen.
 */
#include "basekit/foundation/core/AppPath.h"

#include <cstdarg>
#include <cwchar>
#include <mutex>

#include "platform/core/Codec.h"
#include "platform/core/Debug.h"
#include "platform/core/Ini.h"
#include "platform/core/Path.h"
#include "platform/core/Text.h"

namespace {

// Empty stays empty instead of becoming "/", so the emptiness tests in ResolveApplicationFolder
// still tell a missing folder from the root.
std::wstring WithSlash(std::wstring s) {
    if (!s.empty() && s.back() != L'/') s.push_back(L'/');
    return s;
}

std::wstring Norm(const std::wstring& s) { return platform::Utf8ToWide(platform::NormalizeSeparators(platform::WideToUtf8(s))); }

// Cuts the text to fit and always terminates it: a buffer of 5 receives at most 4 characters and
// the zero.
void CopyOut(const std::wstring& s, wchar_t* buffer, size_t chars) {
    if (!buffer || chars == 0) return;
    size_t n = s.size() < chars - 1 ? s.size() : chars - 1;
    std::wmemcpy(buffer, s.data(), n);
    buffer[n] = 0;
}

// The address of a function in this library lets the module lookup find the library's own file
// rather than the executable.
const void* ThisLibrary() { return reinterpret_cast<const void*>(&GetModuleFolderPath); }

}  // namespace

std::wstring ResolveApplicationFolder(const std::wstring& libraryFolder, const std::wstring& executableFolder) {
    std::wstring lib = WithSlash(Norm(libraryFolder));
    std::wstring result;
    if (!lib.empty()) {
        std::wstring ini = lib + L"AppPath.INI";
        if (platform::GetProfileInt(L"APPPATH", L"SRC_TYPE", 0, ini.c_str()) != 0) {
            wchar_t append[261] = {0};
            platform::GetProfileString(L"APPPATH", L"APPEND", L"", append, 261, ini.c_str());
            // Normalised first, so the test for a leading slash below sees one form of separator.
            // With the library in /opt/app/lib/, "data" gives /opt/app/lib/data/, "/srv/data"
            // gives /srv/data/, and an empty value gives the library folder.
            std::wstring a = Norm(append);
            if (a.empty()) {
                result = lib;
            } else if (a[0] == L'/') {
                result = platform::Utf8ToWide(platform::NormalizePath(platform::WideToUtf8(a)));
            } else {
                result = platform::Utf8ToWide(platform::NormalizePath(platform::WideToUtf8(lib + a)));
            }
            result = WithSlash(result);
        }
    }
    if (result.empty()) result = WithSlash(Norm(executableFolder));
    return result;
}

// The names below are kept for the whole life of the process and never
// destroyed: objects of the libraries' load-time order ask for them from their
// destructors, which run after the function-local statics made later.
std::wstring GetModuleFolderPath() {
    static const std::wstring* const folder =
        new std::wstring(ResolveApplicationFolder(GetModuleFolder(ThisLibrary()), GetModuleFolder(nullptr)));
    return *folder;
}

std::wstring GetProcessName() {
    static const std::wstring* const name =
        new std::wstring(platform::Utf8ToWide(platform::StemOf(platform::ProcessPath())));
    return *name;
}

// The first call fixes both names for the process; the module passed by later calls has no effect.
// Flag 1 selects the short name, any other value the file name with its extension.
std::wstring GetModuleName(const void* module, int flag) {
    static std::once_flag once;
    static std::wstring& full = *new std::wstring;
    static std::wstring& stem = *new std::wstring;
    std::call_once(once, [module] {
        std::string path = platform::ModulePathOf(module ? module : ThisLibrary());
        std::string file = platform::FileNameOf(path);
        full = platform::Utf8ToWide(file);
        std::string s = platform::StemOf(file);
        // Drops what a versioned library name leaves behind: "libdemo.so.1" ends up as "demo" once
        // the prefix goes too. A name that is just "lib" is left whole.
        size_t so = s.find(".so");
        if (so != std::string::npos) s.resize(so);
        if (s.size() > 3 && s.compare(0, 3, "lib") == 0) s.erase(0, 3);
        stem = platform::Utf8ToWide(s);
    });
    return flag == 1 ? stem : full;
}

// Null means the executable here, whereas in GetModuleName it means this library.
std::wstring GetModuleFolder(const void* module) {
    std::string path = module ? platform::ModulePathOf(module) : platform::ProcessPath();
    return platform::Utf8ToWide(platform::FolderOf(path));
}

void GetModuleFolder(const void* module, wchar_t* buffer, size_t chars) { CopyOut(GetModuleFolder(module), buffer, chars); }

// Trailing slashes are removed, except for a lone "/", so callers add their own separator;
// GetModuleFolderPath, by contrast, ends in one.
std::wstring GetUserAppDataFolder() {
    std::string f = platform::AppDataFolder();
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    return platform::Utf8ToWide(f);
}

void GetUserAppDataFolder(wchar_t* buffer, size_t chars) { CopyOut(GetUserAppDataFolder(), buffer, chars); }

// True means the folder was already there. False also follows an attempt to create it, so it does
// not signal failure.
bool CreateDirTree(const wchar_t* path) {
    if (!path) return false;
    std::string p = platform::NormalizeSeparators(platform::WideToUtf8(path));
    if (p.find('/') == std::string::npos) return false;
    if (platform::PathIsFolder(p)) return true;
    platform::CreateFolderTree(p);  // errors show when the folder is used
    return false;
}

bool CreateDirTree(const std::wstring& path) { return CreateDirTree(path.c_str()); }

bool PathIsFile(const wchar_t* path) {
    return path && platform::PathIsFile(platform::WideToUtf8(path));
}

void DebugTrace(const wchar_t* format, ...) {
    if (!format) return;
    va_list args;
    va_start(args, format);
    std::wstring text = platform::FormatV(format, args);
    va_end(args);
    if (text.size() > 510) text.resize(510);
    platform::DebugTraceText(text);
}
