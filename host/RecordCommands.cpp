/*
 * Carries out the search and download commands and hands playback on to RunPlayback. The vehicle
 * is first resolved to a device number, which the record search needs; the search then blocks
 * until the library's callbacks have filled an inbox on the caller's stack. A download picks one
 * recording by name, prepares a partial file with a description beside it, and follows the
 * library's messages until success, failure, the deadline or a stop signal. Only success renames
 * the partial to its final path, so an interrupted run can be resumed. The text helpers check
 * dates, split arguments and make local file names out of server names.
 */
#include "host/RecordCommands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <mutex>
#include <vector>

#include "basekit/foundation/records/GPSFile.h"
#include "host/PlaybackCommand.h"
#include "host/ShownText.h"
#include "basekit/model/VehicleBaseMgr.h"
#include "basekit/model/VehicleFunc.h"
#include "streamio/StreamioApi.h"

namespace fleethost {

namespace {

// What the search and download callbacks deliver (the media library's threads).
struct Inbox {
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<_tagGPSFile> files;
    std::vector<std::pair<int, int>> msgs;

    static void OnMsg(int code, int value, void* user) {
        auto* in = static_cast<Inbox*>(user);
        std::lock_guard<std::mutex> l(in->mutex);
        in->msgs.push_back({code, value});
        in->wake.notify_all();
    }
    // Copies the record while the lock is held and wakes nobody: the search waits for a message,
    // not for files.
    static void OnFile(_tagGPSFile* file, void* user) {
        auto* in = static_cast<Inbox*>(user);
        std::lock_guard<std::mutex> l(in->mutex);
        in->files.push_back(*file);
    }
};

// Hours are cut to two digits so that the text fits its buffer. 3725 gives 01:02:05 and 86399
// gives 23:59:59.
std::string Clock(int seconds) {
    char text[16];
    std::snprintf(text, sizeof(text), "%02d:%02d:%02d", seconds / 3600 % 100, seconds % 3600 / 60, seconds % 60);
    return text;
}

}  // namespace

// Falls back to the given text both when the registry has no such vehicle and when the vehicle's
// main device number is null or empty.
std::string DeviceOf(const std::string& vehicle) {
    CVehicleFunc v = CVehicleBaseMgr::GetInstance()->FindVehicleByIDNO(vehicle.c_str());
    if (v.IsValid()) {
        const char* dev = v.GetData()->GetMainDevIDNO();
        if (dev && *dev) return dev;
    }
    return vehicle;
}

// Blocks for at most timeoutMs and does not look at the stop signal. On failure *files is left as
// it was; on success it is replaced, possibly by an empty list.
bool SearchRecordings(const std::string& device, int y1, int m1, int d1, int y2, int m2, int d2, uint32_t timeoutMs,
            std::FILE* out, std::vector<_tagGPSFile>* files) {
    Inbox in;
    void* h = nullptr;
    STREAMIO_SFOpenSrchFile(&h, device.c_str(), 1, 2);
    if (!h) return false;
    STREAMIO_SFSetSearchMsgCB(h, &in, &Inbox::OnMsg);
    STREAMIO_SFSetSearchFileCB(h, &in, &Inbox::OnFile);
    // Equal dates take the single-day call, others the range call. Both run from second 0 to
    // 86399, the last second of a day.
    int started = (y1 == y2 && m1 == m2 && d1 == d2)
                      ? STREAMIO_SFStartSearchFile(h, y1, m1, d1, 1, 2, 0, 86399, 3)
                      : STREAMIO_SFStartSearchFileEx(h, y1, m1, d1, 0, y2, m2, d2, 86399, 1, 2, 3);
    std::pair<int, int> last{0, 0};
    bool done = false;
    if (started == 0) {
        std::unique_lock<std::mutex> l(in.mutex);
        // The predicate is tested before sleeping, so an answer that came between the start and
        // this line still counts. Any message ends the wait, and the newest one decides.
        done = in.wake.wait_for(l, std::chrono::milliseconds(timeoutMs), [&] { return !in.msgs.empty(); });
        if (done) last = in.msgs.back();
    }
    STREAMIO_SFCloseSearchFile(h);
    // Code 3 is the successful end, as it is in Download; any other code is reported with its
    // value.
    if (!done || last.first != 3) {
        if (started != 0) std::fprintf(out, "fleethost: the record search could not start\n");
        else if (!done) std::fprintf(out, "fleethost: the record search got no answer\n");
        else std::fprintf(out, "fleethost: the record search failed (code %d)\n", last.second);
        return false;
    }
    *files = in.files;
    return true;
}

namespace {

// The cast matters where char is signed: bytes of 0x80 and above would be negative, count as below
// 0x20, and UTF-8 names would be spoilt.
bool IsControl(char ch) { return uint8_t(ch) < 0x20 || ch == 0x7f; }

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder a file path names ("." for a bare name; the path itself when it
// ends with '/').
std::string FolderOf(const std::string& path) {
    const size_t cut = path.find_last_of('/');
    if (cut == std::string::npos) return ".";
    if (cut == path.size() - 1) return path;
    return cut == 0 ? "/" : path.substr(0, cut);
}

long long SizeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (long long)st.st_size : 0;
}

// A text kept in the partial's description: bytes that would end its line, or
// be unclear, written as %XX.
std::string Escaped(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char ch : text) {
        if (ch <= ' ' || ch == '%' || ch >= 0x7f) {
            out += '%';
            out += kHex[ch >> 4];
            out += kHex[ch & 15];
        } else {
            out += char(ch);
        }
    }
    return out;
}

// A file that cannot be opened reads as empty. The limit is tested before each read, so the text
// can exceed it by up to one buffer.
std::string ReadSmallFile(const std::string& path, size_t limit) {
    std::string text;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[1024];
        size_t n;
        while (text.size() <= limit && (n = std::fread(buf, 1, sizeof(buf), f)) > 0) text.append(buf, n);
        std::fclose(f);
    }
    return text;
}

// A download into PATH is made in PATH.part, described by PATH.part.info (the
// device, the recording's name and its size), and renamed to PATH when it is
// complete. A partial is resumed only when its description names the same
// recording; PATH itself, or a PATH.part that is not a partial of ours, is
// replaced only with --overwrite.
struct Partial {
    std::string path;  // PATH
    std::string data;  // PATH.part
    std::string info;  // PATH.part.info

    static constexpr const char* kFirstLine = "fleethost partial download\n";

    static Partial Of(const std::string& path) { return {path, path + ".part", path + ".part.info"}; }

    // Prepare compares this text as a whole, so it must come out the same on each run for the same
    // recording. The size is part of it: a recording of the same name but another length is not
    // resumed.
    static std::string Describe(const std::string& device, const _tagGPSFile& file) {
        return std::string(kFirstLine) + "device " + Escaped(device) + "\nrecording " + Escaped(file.szFile) +
               "\nsize " + std::to_string(file.nFileLen) + "\n";
    }

    // Leaves a partial to resume or an empty one, with its description; false
    // (the reason printed) when the download must not go on.
    bool Prepare(const RecordCommand& c, const std::string& device, const _tagGPSFile& file, std::FILE* out) const {
        struct stat st {};
        // lstat looks at the entry itself, so even a symbolic link that points nowhere counts as
        // being there.
        if (::lstat(path.c_str(), &st) == 0 && !c.overwrite) {
            std::fprintf(out, "fleethost: %s is there already; it is not replaced (give --overwrite to replace it)\n",
                         Shown(path).c_str());
            return false;
        }
        const std::string wanted = Describe(device, file);
        bool fresh = true;
        if (::lstat(data.c_str(), &st) == 0) {
            const std::string held = ReadSmallFile(info, 64 * 1024);
            // A missing description reads as empty and so fails the first-line test. --overwrite
            // waives that test only; a link, folder or other non-regular entry is refused either
            // way.
            if (!S_ISREG(st.st_mode) || (held.rfind(kFirstLine, 0) != 0 && !c.overwrite)) {
                std::fprintf(out, "fleethost: %s is there and is not a partial download of fleethost's; it is not "
                                  "replaced (remove it, or give --overwrite)\n",
                             Shown(data).c_str());
                return false;
            }
            // A matching description resumes even with --overwrite, which lifts the refusals but
            // does not force a fresh start.
            if (held == wanted) {
                fresh = false;
                std::fprintf(out, "resuming from %lld of %u bytes in %s\n", (long long)st.st_size, file.nFileLen,
                             Shown(data).c_str());
            } else if (held.rfind(kFirstLine, 0) == 0) {
                std::fprintf(out, "fleethost: %s held part of another recording; starting afresh\n",
                             Shown(data).c_str());
            }
        }
        if (fresh) {
            // Truncates whatever an earlier download left. O_NOFOLLOW makes the open fail on a
            // symbolic link, so a link put there after the check above cannot get its target
            // emptied.
            const int fd = ::open(data.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
            if (fd < 0) {
                std::fprintf(out, "fleethost: cannot write %s: %s\n", Shown(data).c_str(), std::strerror(errno));
                return false;
            }
            ::close(fd);
        }
        // Written only after the data file was emptied. In the other order, a run cut off in
        // between would leave another recording's bytes under the new description, and the next
        // run would resume on top of them.
        if (!WriteInfo(wanted)) {
            std::fprintf(out, "fleethost: cannot write %s: %s\n", Shown(info).c_str(), std::strerror(errno));
            return false;
        }
        return true;
    }

    bool WriteInfo(const std::string& text) const {
        std::FILE* f = std::fopen(info.c_str(), "wb");
        if (!f) return false;
        const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        // fclose stands first so that the file is closed even after a short write; its result
        // counts because buffered bytes may fail only then.
        return std::fclose(f) == 0 && ok;
    }

    // The whole recording is in: PATH.part becomes PATH.
    bool Complete(std::FILE* out) const {
        // The rename replaces an existing PATH in one step, so PATH does not hold a half-written
        // recording. The description is removed only afterwards; if the rename fails, both files
        // remain and can be resumed.
        if (::rename(data.c_str(), path.c_str()) != 0) {
            std::fprintf(out, "fleethost: cannot rename %s to %s: %s\n", Shown(data).c_str(), Shown(path).c_str(),
                         std::strerror(errno));
            return false;
        }
        ::unlink(info.c_str());
        return true;
    }
};

// Returns 0 only when the recording is complete and renamed. Once the transfer has started, the
// other endings leave the partial and its description in place for the next run.
int Download(const RecordCommand& c, const std::string& device, std::FILE* out) {
    int y1, m1, d1, y2, m2, d2;
    if (!c.date.empty()) {
        ParseDate(c.date, &y1, &m1, &d1);
        y2 = y1, m2 = m1, d2 = d1;
    } else {
        std::time_t now = std::time(nullptr);
        // Without a date the search runs from the local date 31 days ago up to today.
        std::time_t from = now - 31 * 86400;
        std::tm a{}, b{};
        localtime_r(&from, &a);
        localtime_r(&now, &b);
        y1 = a.tm_year + 1900, m1 = a.tm_mon + 1, d1 = a.tm_mday;
        y2 = b.tm_year + 1900, m2 = b.tm_mon + 1, d2 = b.tm_mday;
    }
    std::vector<_tagGPSFile> files;
    if (!SearchRecordings(device, y1, m1, d1, y2, m2, d2, c.timeoutMs, out, &files)) return 1;
    // Points into files, which therefore has to outlive the download. The name must match exactly;
    // if several records carry it, the last one is taken.
    const _tagGPSFile* file = nullptr;
    for (const _tagGPSFile& f : files)
        if (c.file == f.szFile) file = &f;
    if (!file) {
        std::fprintf(out, "fleethost: %s holds no recording %s\n", Shown(c.vehicle).c_str(), Shown(c.file).c_str());
        return 1;
    }
    std::string path = c.to;
    if (IsFolder(path)) {
        // The server names the file; only its last component is used, inside the folder.
        const std::string name = LocalNameInFolder(file->szFile);
        // Empty when the server's name ends in a separator or its last component is "." or "..",
        // none of which can name a file.
        if (name.empty()) {
            std::fprintf(out, "fleethost: the recording's name gives no file name; name the file with --to\n");
            return 1;
        }
        path += (path.back() == '/' ? "" : "/") + name;
    } else if (const std::string folder = FolderOf(path); !IsFolder(folder)) {
        std::fprintf(out, "fleethost: cannot download to %s: the folder %s does not exist\n", Shown(path).c_str(),
                     Shown(folder).c_str());
        return 1;
    }
    const Partial part = Partial::Of(path);
    // Runs before a library handle is opened, so a refusal here has nothing to release.
    if (!part.Prepare(c, device, *file, out)) return 1;
    Inbox in;
    void* h = nullptr;
    STREAMIO_DFOpenDownFile(&h, 0);
    if (!h) return 1;
    STREAMIO_DFSetDFileMsgCB(h, &in, &Inbox::OnMsg);
    if (STREAMIO_DFStartDownFile(h, file, part.data.c_str()) != 0) {
        STREAMIO_DFCloseDownFile(h);
        std::fprintf(out, "fleethost: cannot write %s (or it is longer than the recording)\n",
                     Shown(part.data).c_str());
        return 1;
    }
    const uint32_t total = file->nFileLen;
    // A negative result means still running, 0 complete and 1 failed, with code then holding the
    // failure's value.
    int result = -1, code = 0;
    size_t seen = 0;
    {
        std::unique_lock<std::mutex> l(in.mutex);
        // The deadline covers the whole transfer; progress messages do not push it back.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(c.timeoutMs);
        while (result < 0) {
            // Messages stay in the queue and seen marks how far they were handled, so those that
            // came before the wait are handled too and none is handled twice.
            if (!WaitOrStop(in.wake, l, deadline, c, [&] { return in.msgs.size() > seen; })) break;
            for (; seen < in.msgs.size(); ++seen) {
                auto [m, v] = in.msgs[seen];
                // The value of message 4 is the byte count so far. The product is made in 64 bits
                // because 50000000 * 100 no longer fits in 32; of 80000000 bytes it gives 62%. A
                // total of 0 prints 0% and avoids a division by zero.
                if (m == 4) {
                    std::fprintf(out, "progress: %d of %u bytes (%u%%)\n", v, total,
                                 total ? unsigned(uint64_t(v) * 100 / total) : 0u);
                    // Flushed so that each progress line appears at once, even when the output is
                    // a pipe or a file.
                    std::fflush(out);
                } else if (m == 3) {
                    result = 0;
                } else if (m == 1) {
                    result = 1;
                    code = v;
                }
            }
        }
    }
    STREAMIO_DFCloseDownFile(h);
    // Taken before Complete, because after the rename the partial's path no longer exists and the
    // size would read as 0.
    const long long have = SizeOf(part.data);
    if (result == 0) {
        if (!part.Complete(out)) return 1;
        std::fprintf(out, "progress: %lld of %u bytes (100%%)\n", have, total);
        std::fprintf(out, "downloaded %s: %lld bytes to %s\n", Shown(file->szFile).c_str(), have, Shown(path).c_str());
        return 0;
    }
    // The deadline and the stop signal both leave result negative; the signal itself is what tells
    // them apart.
    if (result < 0 && StopAsked(c)) std::fprintf(out, "fleethost: the download was stopped\n");
    else if (result < 0) std::fprintf(out, "fleethost: the download got no answer in time\n");
    else if (code == 102) std::fprintf(out, "fleethost: writing %s failed (disk full?)\n", Shown(part.data).c_str());
    else std::fprintf(out, "fleethost: the download failed (code %d)\n", code);
    std::fprintf(out, "fleethost: %lld of %u bytes are in %s; the same command resumes from there\n", have, total,
                 Shown(part.data).c_str());
    return 1;
}

}  // namespace

// Splits at the first colon, so the rest may contain more of them; ParsePlaybackArg splits from
// the right instead.
bool SplitVehicleArg(const std::string& text, std::string* vehicle, std::string* rest) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return false;
    *vehicle = text.substr(0, colon);
    *rest = text.substr(colon + 1);
    return true;
}

// The outputs are written only for a valid date, so a caller must not use them after false.
bool ParseDate(const std::string& text, int* year, int* month, int* day) {
    int y, m, d;
    char tail;
    // The length test refuses "2024-5-1". The extra %c catches trailing text that still adds up to
    // ten characters: "2024-5-01x" converts four items, not three.
    if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) return false;
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // February is allowed 29 days in the table, and this flag takes the day back in common years:
    // 2023-02-29 is refused, 2024-02-29 accepted, and 2000 is a leap year through the 400 rule.
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (y < 2000 || y > 2099 || m < 1 || m > 12 || d < 1 || d > kDays[m - 1] || (m == 2 && d == 29 && !leap))
        return false;
    *year = y, *month = m, *day = d;
    return true;
}

std::string LocalNameInFolder(const std::string& serverName) {
    // Both slash kinds separate, so a Windows-style server path is also cut down to its last
    // component.
    const size_t cut = serverName.find_last_of("/\\");
    std::string name = cut == std::string::npos ? serverName : serverName.substr(cut + 1);
    // Tested before the dots are replaced; afterwards ".." would have become "__" and passed as a
    // name.
    if (name.empty() || name == "." || name == "..") return "";
    for (char& ch : name)
        if (IsControl(ch)) ch = '_';
    // Stops at the first other character, so only leading dots change: "..hid.bin" becomes
    // "__hid.bin" and keeps its extension.
    for (char& ch : name) {
        if (ch != '.') break;
        ch = '_';
    }
    return name;
}

// Any kind other than Download and Playback runs as a search. sim is used only by playback.
int RunRecordCommand(const RecordCommand& c, std::FILE* out, BuiltInSimulator* sim) {
    const std::string device = DeviceOf(c.vehicle);
    if (c.kind == RecordCommand::Download) return Download(c, device, out);
    if (c.kind == RecordCommand::Playback) return RunPlayback(c, device, sim, out);
    int y, m, d;
    if (!ParseDate(c.date, &y, &m, &d)) {
        std::fprintf(out, "fleethost: bad date %s\n", c.date.c_str());
        return 1;
    }
    std::vector<_tagGPSFile> files;
    if (!SearchRecordings(device, y, m, d, y, m, d, c.timeoutMs, out, &files)) return 1;
    // A day without recordings is not an error here: the count 0 is printed and the command
    // returns 0, whereas download and playback return 1 when they find nothing.
    std::fprintf(out, "recordings of %s (device %s) on %s: %zu\n", Shown(c.vehicle).c_str(), Shown(device).c_str(),
                 c.date.c_str(), files.size());
    for (const _tagGPSFile& f : files)
        std::fprintf(out, "  %s  %04d-%02d-%02d %s-%s  channel %u  %u bytes\n", Shown(f.szFile).c_str(), f.nYear,
                     f.nMonth, f.nDay, Clock(f.nBegTime).c_str(), Clock(f.nEndTime).c_str(), f.nChn + 1, f.nFileLen);
    return 0;
}

}  // namespace fleethost
