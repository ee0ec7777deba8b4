// The handles the exported functions gave out, by family. An export looks
// its handle up here before it touches the object, so a null, -1, closed or
// made-up handle is answered with 1 instead of being dereferenced. Open adds
// the handle once the object is made; Close removes it before the deletion.
//
// Any thread; one lock guards the table. A handle must still not be closed
// while another thread is inside an export on it (the object would go away
// under that call).
#pragma once

#include <map>
#include <mutex>
#include <string>

namespace streamio {

class CIOBase;

class CHandleTable {
public:
    enum Kind { kLive = 1, kAudio, kQuery, kPort, kSearch, kDownload,
                kTalk = 20, kBroadcast, kSnapshot, kPlayback = 30 };

    void Add(const void* handle, Kind kind, CIOBase* io);
    bool Remove(const void* handle, Kind kind);
    bool Has(const void* handle, Kind kind);
    // The IO object behind a handle of any family that has one; null otherwise.
    CIOBase* IOObject(const void* handle);
    size_t Count();

    // The media library's table.
    static CHandleTable& Instance();

    // The INI file the live-view Open reads (streamio.ini beside the
    // library); tests point it at a file of their own.
    static std::string IniFile();
    static void SetIniFile(const std::string& path);

private:
    struct Entry {
        Kind kind;
        CIOBase* io;
    };
    std::mutex m_lock;
    std::map<const void*, Entry> m_handles;
};

}  // namespace streamio
