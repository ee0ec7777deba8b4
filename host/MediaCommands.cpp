/*
 * Carries out one talkback or snapshot through the media library, blocking the calling thread
 * until it ends or times out. Each command keeps an Inbox on its stack: the library's callbacks
 * fill it under its mutex, and the command waits on its condition variable for a deciding code.
 * The order is open, directory server, callbacks, start, wait, close. The close must come before
 * the Inbox goes out of scope, since the callbacks were given its address.
 */
#include "host/MediaCommands.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "framekit/framekit.h"
#include "host/RecordCommands.h"
#include "host/ShownText.h"
#include "streamio/StreamioApi.h"

namespace fleethost {

namespace {

// What the media library's threads deliver.
struct Inbox {
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<int> codes;
    std::map<uint32_t, std::string> pieces;  // by offset
    uint64_t pieceBytes = 0;
    bool overrun = false;

    static int OnMsg(int code, void* user) {
        auto* in = static_cast<Inbox*>(user);
        std::lock_guard<std::mutex> l(in->mutex);
        in->codes.push_back(code);
        in->wake.notify_all();
        return 0;
    }
    static int OnPiece(const char* piece, int length, uint32_t offset, void* user) {
        auto* in = static_cast<Inbox*>(user);
        std::lock_guard<std::mutex> l(in->mutex);
        // A picture of 64 MB is far beyond any camera's: the rest is refused.
        if (in->pieceBytes + uint64_t(length) > (64u << 20)) {
            in->overrun = true;
            return 0;
        }
        in->pieceBytes += uint64_t(length);
        // A second piece at the same offset replaces the first, though the bytes of both count
        // toward the limit.
        in->pieces[offset].assign(piece, static_cast<size_t>(length));
        return 0;
    }
    // The caller holds the mutex, since OnMsg may be adding to the list.
    bool Has(int code) {
        for (int c : codes)
            if (c == code) return true;
        return false;
    }
};

// The length of a WAV file's sound in ms (16-bit 8 kHz mono), or -1.
long WavMs(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return -1;
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fclose(f);
    // The 44 bytes of header come off, and 8000 samples of 2 bytes a second make 16 bytes per ms:
    // a file of 32044 bytes gives 2000.
    return size < 44 ? -1 : (size - 44) / 16;
}

int Talk(const MediaCommand& c, const std::string& device, uint16_t dirPort, std::FILE* out) {
    const long ms = WavMs(c.from);
    if (ms < 0) {
        std::fprintf(out, "fleethost: %s is not a WAV file\n", c.from.c_str());
        return 1;
    }
    FRAMEKIT_SetAudioCaptureFile(c.from.c_str());
    FRAMEKIT_SetAudioOutputFile(c.to.c_str());
    Inbox inbox;
    STREAMIO_HANDLE h = nullptr;
    int rc = 1;
    if (STREAMIO_TBOpenTalkback(device.c_str(), c.channel, 0, &h) == 0) {
        if (dirPort) STREAMIO_TBSetRealServer(h, "127.0.0.1", dirPort, "");
        STREAMIO_TBSetTalkbackMsgCallBack(h, &inbox, &Inbox::OnMsg);
        if (STREAMIO_TBStartTalkback(h) == 0) {
            std::unique_lock<std::mutex> l(inbox.mutex);
            // A code that came before the wait began is already in the list and is seen at once.
            // -5 is the acceptance, -1 or -4 ends the wait early, and a timeout leaves accepted
            // false.
            const bool accepted = inbox.wake.wait_for(l, std::chrono::milliseconds(c.timeoutMs), [&] {
                return inbox.Has(-5) || inbox.Has(-1) || inbox.Has(-4);
            }) && inbox.Has(-5);
            // Released before the sleep, or OnMsg would block the library's thread for the whole
            // talk.
            l.unlock();
            if (accepted) {
                std::fprintf(out, "talking with %s channel %d for %.1f s\n", Shown(device).c_str(), c.channel,
                             double(ms + 1000) / 1000);
                std::this_thread::sleep_for(std::chrono::milliseconds(ms + 1000));
                rc = 0;
            } else {
                std::fprintf(out, "fleethost: the media server did not take the talkback\n");
            }
        } else {
            std::fprintf(out, "fleethost: the talkback could not start (no capture)\n");
        }
        STREAMIO_TBCloseTalkback(h);  // the player closes: the output file is whole
    }
    FRAMEKIT_SetAudioCaptureFile(nullptr);
    FRAMEKIT_SetAudioOutputFile(nullptr);
    if (rc == 0) std::fprintf(out, "saved what came back to %s\n", c.to.c_str());
    return rc;
}

int Snapshot(const MediaCommand& c, const std::string& device, uint16_t dirPort, std::FILE* out) {
    Inbox inbox;
    STREAMIO_HANDLE h = nullptr;
    if (STREAMIO_SNOpenSnapshot(&h, device.c_str(), c.channel) != 0) return 1;
    if (dirPort) STREAMIO_SNSetRealServer(h, "127.0.0.1", dirPort, "");
    STREAMIO_SNSetSnapMsgCB(h, &inbox, &Inbox::OnMsg);
    STREAMIO_SNSetSnapDataCB(h, &inbox, &Inbox::OnPiece);
    bool done = false;
    int failure = 0;
    if (STREAMIO_SNStartSnapshot(h) == 0) {
        std::unique_lock<std::mutex> l(inbox.mutex);
        // 0 and -5 keep the wait going; any other code ends it, and -12 is the success. After a
        // timeout failure is still 0, which is then the message number printed.
        inbox.wake.wait_for(l, std::chrono::milliseconds(c.timeoutMs), [&] {
            for (int code : inbox.codes)
                if (code != 0 && code != -5) return true;
            return false;
        });
        done = inbox.Has(-12);
        for (int code : inbox.codes)
            if (code != 0 && code != -5 && code != -12) failure = code;
    }
    // The lock went with the block above, so a callback still running can finish; after the close
    // the pieces are read without it.
    STREAMIO_SNCloseSnapshot(h);  // no callback after this
    if (!done || inbox.overrun) {
        std::fprintf(out, "fleethost: no picture from %s channel %d (message %d)\n", Shown(device).c_str(), c.channel,
                     failure);
        return 1;
    }
    std::string picture;
    // The map gives the offsets in ascending order, however the pieces arrived. 1000 bytes at 0
    // and 500 at 1000 make 1500; a gap between pieces is left as zero bytes.
    for (const auto& [offset, bytes] : inbox.pieces) {
        if (picture.size() < offset + bytes.size()) picture.resize(offset + bytes.size());
        picture.replace(offset, bytes.size(), bytes);
    }
    std::FILE* f = std::fopen(c.to.c_str(), "wb");
    const bool written = f && std::fwrite(picture.data(), 1, picture.size(), f) == picture.size();
    // Buffered bytes may fail to reach the disk only at the close, so its result counts as well.
    if (f && std::fclose(f) != 0) return 1;
    if (!written) {
        std::fprintf(out, "fleethost: cannot write %s\n", c.to.c_str());
        return 1;
    }
    std::fprintf(out, "snapshot of %s channel %d: %zu bytes to %s\n", Shown(device).c_str(), c.channel, picture.size(),
                 c.to.c_str());
    return 0;
}

}  // namespace

int RunMediaCommand(const MediaCommand& c, uint16_t dirPort, std::FILE* out) {
    const std::string device = DeviceOf(c.vehicle);
    switch (c.kind) {
        case MediaCommand::Talk: return Talk(c, device, dirPort, out);
        case MediaCommand::Snapshot: return Snapshot(c, device, dirPort, out);
        default: return 1;
    }
}

}  // namespace fleethost
