/*
 * Finds the paths and names of the running program and of the library that contains this code, and
 * supplies small text, tick and buffer routines. The path functions build on each other: a module
 * address gives a file path, which gives a folder and a module word, and these together give the
 * ini path. Results for the library itself and the application folder are kept in function-local
 * statics, computed at first use and fixed from then on, so a later edit of AppPath.INI has no
 * effect until the process restarts. The char-buffer overloads go through CopyOutLen and deliver
 * the whole text or an empty string.
 */
#include "hubwire/netcommon/Helpers8.h"

#include <cstring>
#include <algorithm>
#include <new>

#include "platform/core/Codec.h"
#include "platform/core/Ini.h"
#include "platform/core/Path.h"
#include "platform/core/Tick.h"

namespace netcommon {

namespace {

// An address inside this copy of netcommon (and so inside the library that
// links it).
void OwnModuleAnchor() {}

std::string CopyOut(const std::string& text, char* out, int size) {
    if (out && size > 0) {
        // The terminator needs room too, so a buffer of 5 takes at most 4 characters. Longer text
        // is not cut but replaced by an empty string, since half a path would name something else.
        if (static_cast<int>(text.size()) < size) {
            std::memcpy(out, text.c_str(), text.size() + 1);
        } else {
            out[0] = 0;
        }
    }
    return text;
}

int CopyOutLen(const std::string& text, char* out, int size) {
    if (!out || size <= 0 || static_cast<int>(text.size()) >= size) {
        if (out && size > 0) out[0] = 0;
        // 0 stands for an unusable buffer and for text that does not fit, and an empty text gives
        // 0 as well.
        return 0;
    }
    CopyOut(text, out, size);
    return static_cast<int>(text.size());
}

}  // namespace

std::string ModuleWordOf(const std::string& fileName) {
    std::string name = fileName;
    size_t so = name.find(".so");
    // ".so" counts only at the end or before another dot, so "libfoo.so.1" gives "foo". In "a.so2"
    // it does not count, and the last-dot rule below gives "a".
    if (so != std::string::npos && (so + 3 == name.size() || name[so + 3] == '.')) {
        name = name.substr(0, so);
        // The size test leaves a file named "lib.so" with the word "lib" instead of an empty one.
        if (name.size() > 3 && name.compare(0, 3, "lib") == 0) name = name.substr(3);
        return name;
    }
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string GetProcessName() {
    static const std::string name = platform::ProcessName();
    return name;
}

std::string GetModuleFolder(const void* moduleAddress) {
    std::string path = moduleAddress ? platform::ModulePathOf(moduleAddress) : platform::ProcessPath();
    if (path.empty()) return std::string();
    return platform::FolderOf(path);
}

int GetModuleFolder(const void* moduleAddress, char* out, int size) {
    return CopyOutLen(GetModuleFolder(moduleAddress), out, size);
}

std::string GetModuleName(const void* moduleAddress, int flag) {
    auto compute = [](const void* address, int f) {
        std::string file = platform::FileNameOf(platform::ModulePathOf(address));
        return f == 1 ? ModuleWordOf(file) : file;
    };
    if (moduleAddress) return compute(moduleAddress, flag);
    // The address of a function in this library stands for the null module. Both forms are
    // computed on the first null call, and the flag only picks one on return.
    static const std::string full = compute(reinterpret_cast<const void*>(&OwnModuleAnchor), 0);
    static const std::string word = compute(reinterpret_cast<const void*>(&OwnModuleAnchor), 1);
    return flag == 1 ? word : full;
}

std::string ResolveAppFolder(const std::string& moduleFolder, const std::string& exeFolder) {
    std::string result;
    if (!moduleFolder.empty()) {
        std::string ini = platform::JoinPath(moduleFolder, "AppPath.INI");
        // A missing file or key yields the default 0, which leaves the result empty and so selects
        // exeFolder at the end.
        if (platform::GetProfileInt("APPPATH", "SRC_TYPE", 0, ini.c_str()) != 0) {
            char append[261] = {};
            platform::GetProfileString("APPPATH", "APPEND", "", append, sizeof(append), ini.c_str());
            if (append[0]) {
                std::string joined = platform::NormalizePath(platform::JoinPath(moduleFolder, append));
                size_t n = std::strlen(append);
                // The end of the APPEND text decides whether the result ends in a slash, whatever
                // NormalizePath left there: "data/" keeps or gains one, "data" loses it.
                bool slash = append[n - 1] == '\\' || append[n - 1] == '/';
                if (slash && (joined.empty() || joined.back() != '/')) joined += '/';
                // The size test keeps a bare "/" from becoming an empty string, which would switch
                // to exeFolder.
                if (!slash && joined.size() > 1 && joined.back() == '/') joined.pop_back();
                result = joined;
            } else {
                result = moduleFolder;
            }
        }
    }
    if (result.empty()) result = exeFolder;
    return result;
}

std::string GetModuleFolderPath() {
    static const std::string folder =
        ResolveAppFolder(GetModuleFolder(reinterpret_cast<const void*>(&OwnModuleAnchor)), GetModuleFolder(nullptr));
    return folder;
}

std::string GetModuleIniPath(const void* moduleAddress, int flag) {
    // The replacement address serves the folder lookup alone. GetModuleName below still gets the
    // original null and can answer from its cached word.
    const void* address = moduleAddress ? moduleAddress : reinterpret_cast<const void*>(&OwnModuleAnchor);
    std::string folder = flag == 1 ? GetModuleFolder(address) : GetModuleFolderPath();
    return folder + GetModuleName(moduleAddress, 1) + ".ini";
}

int GetModuleIniPath(const void* moduleAddress, char* out, int size, int flag) {
    return CopyOutLen(GetModuleIniPath(moduleAddress, flag), out, size);
}

std::string GetModuleIniFile(const void* moduleAddress) { return GetModuleIniPath(moduleAddress, 1); }

int GetModuleIniFile(const void* moduleAddress, char* out, int size) {
    return CopyOutLen(GetModuleIniFile(moduleAddress), out, size);
}

bool CreateDirTree(const std::wstring& path) { return CreateDirTreeA(platform::PathFromWide(path).c_str()); }

bool CreateDirTreeA(const char* path) {
    if (!path || !*path) return false;
    std::string p = platform::NormalizeSeparators(path);
    // A bare name such as "logs" is refused before the disk is looked at, even if that folder
    // exists.
    if (p.find('/') == std::string::npos) return false;
    if (platform::PathIsFolder(p)) return true;
    // The outcome of the creation is not passed on, so false covers both a new folder and a failed
    // attempt. A caller that must know has to check the folder afterwards.
    platform::CreateFolderTree(p);
    return false;
}

bool IsTickElapsedAt(uint32_t start, uint32_t ms, uint32_t now) {
    uint32_t diff = now - start;
    // Example: start 0xFFFFFFF0 and now 0x10 differ by 32 after unsigned wrap, and this step makes
    // it 31. An interval of 31 ms has then elapsed, one of 32 has not.
    if (now < start) diff -= 1;
    return diff >= ms;
}

bool IsTickElapsed(const uint32_t* start, uint32_t ms) {
    // Without a start time the interval counts as over, so the caller acts at once.
    if (!start) return true;
    return IsTickElapsedAt(*start, ms, platform::GetTickCount());
}

// Pieces are added behind whatever out already holds. "a,,b," gives "a", "", "b", "", and an empty
// text gives one empty piece.
void SplitString(const std::string& text, char separator, std::vector<std::string>& out) {
    size_t from = 0;
    for (;;) {
        size_t at = text.find(separator, from);
        if (at == std::string::npos) {
            out.push_back(text.substr(from));
            return;
        }
        out.push_back(text.substr(from, at - from));
        from = at + 1;
    }
}

std::wstring AnsiToWide(const char* text, int length) {
    if (!text) return std::wstring();
    // A negative length reads up to the NUL; with a length of 0 or more exactly that many bytes
    // are taken, embedded NULs included.
    std::string_view v = length < 0 ? std::string_view(text) : std::string_view(text, static_cast<size_t>(length));
    if (v.empty()) return std::wstring();
    return platform::AnsiToWide(v);
}

int WideToAnsi(const wchar_t* text, char* buffer, int bufferSize) {
    if (!text || !buffer || bufferSize <= 0) return 0;
    std::string a = platform::WideToAnsi(std::wstring_view(text));
    size_t n = std::min(a.size(), static_cast<size_t>(bufferSize - 1));
    // Never cut inside a double-byte character of the code page.
    if (n < a.size()) {
        // A cut is accepted once the prefix decodes without U+FFFD. With bufferSize 4 and two
        // double-byte characters n starts at 3, drops to 2, and the function returns 3 with the
        // NUL.
        while (n > 0 && platform::AnsiToWide(std::string_view(a.data(), n)).find(L'\xFFFD') != std::wstring::npos)
            --n;
    }
    std::memcpy(buffer, a.data(), n);
    buffer[n] = 0;
    return static_cast<int>(n) + 1;
}

int AppendToBuffer(const void* source, int length, uint8_t*& buffer, int& capacity, int& used, int growStep) {
    // Nothing to append counts as success, even with a null source.
    if (length <= 0) return 1;
    if (!source || used < 0 || capacity < 0 || used > capacity || growStep < 0) return 0;
    if (static_cast<int64_t>(used) + length > capacity) {
        // The sum starts from the capacity, not from the used bytes: capacity 0, length 100 and
        // step 51200 give 51300.
        int64_t wanted = (static_cast<int64_t>(capacity) + length + growStep) & ~static_cast<int64_t>(3);
        // Rounding down can undercut the need when the step is small: capacity 0, length 5 and
        // step 0 give 4, and the call fails instead of writing past the block.
        if (wanted > 0x7FFFFFF0 || wanted < static_cast<int64_t>(used) + length) return 0;
        auto* block = new (std::nothrow) uint8_t[static_cast<size_t>(wanted)];
        if (!block) return 0;
        if (used > 0) std::memcpy(block, buffer, static_cast<size_t>(used));
        // The old block is freed only after its used bytes were copied, and pointers into it end
        // here. The caller's buffer and capacity change together.
        delete[] buffer;
        buffer = block;
        capacity = static_cast<int>(wanted);
    }
    std::memcpy(buffer + used, source, static_cast<size_t>(length));
    used += length;
    return 1;
}

void ReplaceChar(char* text, char from, char to) {
    if (!text || from == to) return;
    // With to = 0 the text ends at the first match, yet the loop runs on to the original
    // terminator because it steps past the NUL it wrote.
    for (; *text; ++text)
        if (*text == from) *text = to;
}

void ReplaceStrChar(char* text, char from, char to) { ReplaceChar(text, from, to); }

}  // namespace netcommon
