/*
 * Wraps the POSIX file calls and does the path arithmetic for callers that may write either
 * separator. Paths are put through NormalizeSeparators before they are split or reach the system,
 * and failures come back as false, -1 or an empty result. Whole-file writes meet in WriteWhole,
 * which fills a temporary file and renames it over the target. ResolveCaseInsensitive tries the
 * exact path first and searches folders through FindNoCase only when that fails. The lookups of
 * standard folders fall back step by step, ending at the temporary folder.
 */
#include "platform/core/Path.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/core/Codec.h"
#include "platform/core/Text.h"

namespace platform {
namespace {

// stat follows symbolic links, so a link whose target is gone counts as missing.
bool StatPath(const std::string& path, struct stat* st) { return ::stat(NormalizeSeparators(path).c_str(), st) == 0; }

// An empty string becomes "/", the root, so a caller that means the current folder must handle
// empty first, as JoinPath does.
std::string WithSlash(std::string s) {
    if (s.empty() || s.back() != '/') s.push_back('/');
    return s;
}

// Looks in the folder ("" = the current folder) for an entry whose name equals
// name but for ASCII case; found is "" when there is none. False when the folder
// cannot be opened. Reads the entries straight into a buffer on the stack.
bool FindNoCase(const std::string& folder, const std::string& name, std::string* found) {
    found->clear();
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // The kernel's records hold 8-byte fields and are read in place, hence the alignment.
    alignas(8) char buf[8192];
    for (;;) {
        // Zero is the end of the folder and a negative result an error; both end the search with
        // found still empty.
        const ssize_t n = ::getdents64(fd, buf, sizeof buf);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const struct dirent64*>(buf + at);
            // Records differ in length, so the step comes from the record itself. The first match
            // in the folder's own order wins.
            at += e->d_reclen;
            if (EqualsNoCase(std::string_view(e->d_name), std::string_view(name))) {
                *found = e->d_name;
                ::close(fd);
                return true;
            }
        }
    }
    ::close(fd);
    return true;
}

}  // namespace

std::string NormalizeSeparators(const std::string& path) {
    // Most paths are already in shape: then they are copied as they stand.
    if (path.find('\\') == std::string::npos && path.find("//") == std::string::npos) return path;
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        // Converted before the test for runs, so a mixed pair such as "\/" also shrinks to one
        // "/".
        if (c == '\\') c = '/';
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out.push_back(c);
    }
    return out;
}

// Works on the text alone, apart from asking for the current folder: "/a/./b/../c/" becomes
// "/a/c/". An empty path stays empty, and symbolic links are not looked at.
std::string NormalizePath(const std::string& path) {
    std::string p = NormalizeSeparators(path);
    if (p.empty()) return p;
    // The split below loses a final "/", so it is remembered here and put back at the end.
    bool trailing = p.back() == '/';
    if (p[0] != '/') {
        char cwd[PATH_MAX];
        if (::getcwd(cwd, sizeof cwd)) p = std::string(cwd) + "/" + p;
    }
    std::vector<std::string> parts;
    size_t i = 0;
    // When no "/" is left, j is the size and i becomes size + 1, which ends the loop.
    while (i <= p.size()) {
        size_t j = p.find('/', i);
        if (j == std::string::npos) j = p.size();
        std::string part = p.substr(i, j - i);
        if (part.empty() || part == ".") {
        } else if (part == "..") {
            // A ".." at the root is dropped: "/../a" gives "/a".
            if (!parts.empty()) parts.pop_back();
        } else {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out;
    for (const auto& part : parts) out += "/" + part;
    if (out.empty()) out = "/";
    if (trailing && out.back() != '/') out.push_back('/');
    return out;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return NormalizeSeparators(name);
    std::string f = NormalizeSeparators(folder);
    std::string n = NormalizeSeparators(name);
    // Runs are already collapsed, so one removal is enough. A name that starts with "/" is still
    // taken under the folder: "a" and "/b" give "a/b".
    if (!n.empty() && n[0] == '/') n.erase(0, 1);
    return WithSlash(f) + n;
}

// Keeps the final "/", so this and FileNameOf together give back the normalized path. A bare name
// has an empty folder.
std::string FolderOf(const std::string& path) {
    std::string p = NormalizeSeparators(path);
    size_t slash = p.rfind('/');
    if (slash == std::string::npos) return std::string();
    return p.substr(0, slash + 1);
}

std::string FileNameOf(const std::string& path) {
    std::string p = NormalizeSeparators(path);
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string StemOf(const std::string& path) {
    std::string name = FileNameOf(path);
    size_t dot = name.rfind('.');
    // Only the last extension goes: "a.tar.gz" gives "a.tar". A leading dot does not start an
    // extension, so ".profile" stays whole.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string ResolveCaseInsensitive(const std::string& path, bool* missing) {
    bool none = false;
    // Pointed at a local so that the code below can set it without a test for null.
    if (!missing) missing = &none;
    *missing = false;
    std::string p = NormalizeSeparators(path);
    if (p.empty() || ::access(p.c_str(), F_OK) == 0) return p;
    *missing = true;
    // Most often only the last name is missing (a new file in an existing folder):
    // then only that folder is searched.
    const size_t slash = p.rfind('/');
    std::string found;
    // A path that ends in "/" has no last name to look for and goes straight to the walk.
    if (slash == std::string::npos || slash + 1 < p.size()) {
        const std::string folder = slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
        if (FindNoCase(folder, p.substr(folder.size()), &found)) {
            // The folder was opened and holds no such name, so the walk could not find one either.
            // When the folder cannot be opened, its own spelling may be the one that differs, and
            // the walk goes on.
            if (found.empty()) return p;
            *missing = false;
            return folder + found;
        }
    }
    // Walk the components; keep every one that exists, look the others up.
    std::string built;
    size_t i = 0;
    if (p[0] == '/') {
        built = "/";
        i = 1;
    }
    // For "/Data/log.ini", where only "/data/LOG.INI" exists, built grows from "/" to "/data/" and
    // then to "/data/LOG.INI".
    while (i <= p.size()) {
        size_t j = p.find('/', i);
        if (j == std::string::npos) j = p.size();
        std::string part = p.substr(i, j - i);
        if (!part.empty()) {
            std::string exact = built + part;
            if (::access(exact.c_str(), F_OK) != 0) {
                // The result can be ignored: found is cleared first, so a folder that cannot be
                // opened looks like one without a match.
                FindNoCase(built, part, &found);
                // The path goes back as given, not half corrected, with missing still set.
                if (found.empty()) return p;
                exact = built + found;
            }
            built = exact;
            // The "/" is added only where the path had one, so a trailing "/" survives and built
            // is ready to be searched as a folder.
            if (j < p.size()) built.push_back('/');
        }
        i = j + 1;
    }
    *missing = false;
    return built;
}

bool PathExists(const std::string& path) {
    struct stat st;
    return StatPath(path, &st);
}

bool PathIsFile(const std::string& path) {
    struct stat st;
    // Whatever is not a folder counts as a file here, devices and sockets included.
    return StatPath(path, &st) && !S_ISDIR(st.st_mode);
}

bool PathIsFolder(const std::string& path) {
    struct stat st;
    return StatPath(path, &st) && S_ISDIR(st.st_mode);
}

int64_t FileSize(const std::string& path) {
    struct stat st;
    if (!StatPath(path, &st)) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool CreateFolderTree(const std::string& path) {
    std::string p = NormalizeSeparators(path);
    if (p.empty()) return false;
    if (PathIsFolder(p)) return true;
    // Starts at 1 so that a leading "/" does not give an empty name. "/a/b" tries "/a", then
    // "/a/b".
    for (size_t i = 1; i <= p.size(); ++i) {
        if (i == p.size() || p[i] == '/') {
            std::string sub = p.substr(0, i);
            // EEXIST is normal for the upper folders and when another process creates one first.
            // It is also what a plain file in the way gives, hence the check at the end.
            if (::mkdir(sub.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
    }
    return PathIsFolder(p);
}

// unlink does not remove folders; for one this returns false.
bool DeleteFileAt(const std::string& path) { return ::unlink(NormalizeSeparators(path).c_str()) == 0; }

bool RenameFile(const std::string& from, const std::string& to) {
    // rename cannot move a file to another file system; that returns false too.
    return ::rename(NormalizeSeparators(from).c_str(), NormalizeSeparators(to).c_str()) == 0;
}

bool ReadWholeFile(const std::string& path, std::string* bytes) {
    FILE* f = std::fopen(NormalizeSeparators(path).c_str(), "rb");
    if (!f) return false;
    std::string data;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
    // fread gives 0 both at the end and on an error, and only ferror tells them apart.
    bool ok = !std::ferror(f);
    std::fclose(f);
    // Swapped in only after a complete read, so *bytes keeps its old content on failure. A null
    // bytes just tests that the file can be read.
    if (ok && bytes) bytes->swap(data);
    return ok;
}

namespace {

// Writes to a temporary name and renames it over the target. keepMode: the
// target's permission bits, when it has any, carry over to the new file.
bool WriteWhole(const std::string& path, const std::string& bytes, bool keepMode) {
    std::string target = NormalizeSeparators(path);
    // In the target's own folder, because rename works only within one file system. The process id
    // keeps different processes off one another's temporary file.
    std::string tmp = target + ".tmp" + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    // write may take only part of the bytes, so it goes on from done until everything is out.
    while (done < bytes.size()) {
        ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0) {
            // A signal arrived before anything was written: try again.
            if (errno == EINTR) continue;
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        done += static_cast<size_t>(w);
    }
    struct stat st;
    // Set before the rename, so the new content does not appear under the target's name with other
    // permissions. fchmod is not cut by the umask, and the mask drops the file type bits.
    if (keepMode && ::stat(target.c_str(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
    // close can report a write error that came late; the rename is then skipped and the old target
    // stays as it was.
    if (::close(fd) != 0 || ::rename(tmp.c_str(), target.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool WriteWholeFile(const std::string& path, const std::string& bytes) { return WriteWhole(path, bytes, true); }

bool WriteNewWholeFile(const std::string& path, const std::string& bytes) { return WriteWhole(path, bytes, false); }

// Holds the whole file in memory. The mode is that of an existing target or the default, not the
// source's.
bool CopyFileTo(const std::string& from, const std::string& to, bool failIfExists) {
    if (failIfExists && PathExists(to)) return false;
    std::string bytes;
    if (!ReadWholeFile(from, &bytes)) return false;
    return WriteWholeFile(to, bytes);
}

// Entries come in the system's order, unsorted. A folder that cannot be opened gives the same
// empty list as an empty one.
std::vector<FolderEntry> ListFolder(const std::string& folder) {
    std::vector<FolderEntry> out;
    std::string f = WithSlash(NormalizeSeparators(folder));
    DIR* d = ::opendir(f.c_str());
    if (!d) return out;
    while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        struct stat st;
        // An entry that cannot be examined is left out, such as a dangling link or a file removed
        // since it was read.
        if (::stat((f + e->d_name).c_str(), &st) != 0) continue;
        FolderEntry entry;
        entry.name = e->d_name;
        entry.size = static_cast<int64_t>(st.st_size);
        entry.mtimeSec = static_cast<int64_t>(st.st_mtim.tv_sec);
        entry.mtimeNsec = static_cast<int64_t>(st.st_mtim.tv_nsec);
        entry.isFolder = S_ISDIR(st.st_mode);
        out.push_back(entry);
    }
    ::closedir(d);
    return out;
}

std::string ModulePathOf(const void* address) {
    Dl_info info{};
    // A null address, or one that no loaded object holds, is answered with the program's own path.
    if (!address || ::dladdr(address, &info) == 0 || !info.dli_fname || !*info.dli_fname) return ProcessPath();
    char real[PATH_MAX];
    if (::realpath(info.dli_fname, real)) return real;
    // When realpath fails, the name is only made absolute and tidied as text.
    return NormalizePath(info.dli_fname);
}

std::string ProcessPath() {
    char buf[PATH_MAX];
    // readlink adds no terminator, so the string is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    return std::string(buf, static_cast<size_t>(n));
}

std::string ProcessName() { return StemOf(ProcessPath()); }

std::string AppDataFolder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative value is ignored and the home folder is used instead.
    if (xdg && *xdg == '/') return WithSlash(NormalizeSeparators(xdg));
    const char* home = std::getenv("HOME");
    std::string h;
    if (home && *home) {
        h = home;
    } else if (passwd* pw = ::getpwuid(::getuid())) {
        // The user database answers only when HOME is unset or empty. Its folder may be null,
        // which leaves h empty and leads to the temporary folder.
        h = pw->pw_dir ? pw->pw_dir : "";
    }
    if (h.empty()) return TempFolder();
    return WithSlash(NormalizeSeparators(h)) + ".local/share/";
}

std::string TempFolder() {
    const char* t = std::getenv("TMPDIR");
    if (t && *t) return WithSlash(NormalizeSeparators(t));
    return "/tmp/";
}

std::string CreateTempFile(const std::string& folder, const std::string& prefix) {
    // mkstemp needs the six X at the end and replaces them with the unique part. An empty folder
    // means TempFolder().
    std::string pattern = WithSlash(NormalizeSeparators(folder.empty() ? TempFolder() : folder)) + prefix + "XXXXXX";
    // mkstemp writes the name back into its argument, hence a writable copy with its own
    // terminator.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    int fd = ::mkstemp(buf.data());
    if (fd < 0) return std::string();
    ::close(fd);
    // The file stays on disk, so the name remains taken; deleting it is up to the caller.
    return std::string(buf.data());
}

std::string PathFromWide(const std::wstring& path) { return WideToUtf8(path); }
std::wstring PathToWide(const std::string& path) { return Utf8ToWide(path); }

}  // namespace platform
