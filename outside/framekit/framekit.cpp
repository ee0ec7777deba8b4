// The FRAMEKIT_ exports: a table of live handles (opaque ids, so a stale or
// made-up handle is refused rather than dereferenced) and thin calls into
// the handle objects. A call holds its object alive while it runs; closing
// removes the id at once and the object goes when the last call returns.
#include "framekit/framekit.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "framekit/AudioCodec.h"
#include "framekit/AudioDevice.h"
#include "framekit/AudioPlayer.h"
#include "framekit/FrameWriter.h"
#include "framekit/MultiPlayer.h"
#include "framekit/PlayHandle.h"

using namespace framekit;

namespace {

// Stored beside each object as the one record of its real type, since Entry keeps only a void
// pointer.
enum Kind { kPlay = 1, kMulti, kAudio, kCapture, kEncoder, kWriter };

// Recording ends with the object: when the last reference goes, the destructor stops the input
// before unique_ptr frees it. input can be null here if MakeAudioInput gave nothing.
struct Capture {
    std::unique_ptr<AudioInput> input;
    ~Capture() {
        if (input) input->Stop();
    }
};
// The table lock is released before an object is used, so two threads with the same handle could
// meet in the encoder. This lock makes them take turns.
struct Encoder {
    std::mutex lock;
    AudioEncoder encoder;
};
// Has its own lock for the same reason as Encoder; a write and a close on one handle must not
// overlap.
struct Writer {
    std::mutex lock;
    FrameWriter writer;
};

// shared_ptr<void> remembers the deleter of the type it was made from, so erasing an entry runs
// the right destructor without a cast.
struct Entry {
    Kind kind;
    std::shared_ptr<void> object;
};

// Guards g_handles and g_nextId. It is held for table work only, not while a handle object does
// its job, so a slow call on one handle does not block the others.
std::mutex g_mutex;
std::map<uintptr_t, Entry> g_handles;
// addHandle steps this by 0x10 before use, so the first handle is 0x10010 and the next 0x10020. It
// does not go back on closing or in FRAMEKIT_UnInitialize, which keeps an old handle from naming a
// newer object.
uintptr_t g_nextId = 0x10000;
// Read only by FRAMEKIT_GetDecHandle; opening a play handle does not depend on it.
std::atomic<int> g_initialised{0};
std::atomic<int> g_threads{1};
int g_decToken;  // the address stands for the decoder handle

FRAMEKIT_HANDLE addHandle(Kind kind, std::shared_ptr<void> object) {
    std::lock_guard<std::mutex> lk(g_mutex);
    g_nextId += 0x10;
    g_handles[g_nextId] = Entry{kind, std::move(object)};
    return reinterpret_cast<FRAMEKIT_HANDLE>(g_nextId);
}

// The kind is compared before the cast, because static_pointer_cast checks nothing: an audio
// handle passed to a play call gives null here. The returned copy is taken under the lock, so a
// close on another thread cannot destroy the object while the caller uses it.
template <typename T>
std::shared_ptr<T> get(FRAMEKIT_HANDLE h, Kind kind) {
    std::lock_guard<std::mutex> lk(g_mutex);
    auto it = g_handles.find(reinterpret_cast<uintptr_t>(h));
    if (it == g_handles.end() || it->second.kind != kind) return nullptr;
    return std::static_pointer_cast<T>(it->second.object);
}

// A handle of another kind is refused and stays open. Closing the same handle twice gives
// FRAMEKIT_ERR_HANDLE the second time, as the id is already out of the table.
int removeHandle(FRAMEKIT_HANDLE h, Kind kind) {
    std::shared_ptr<void> gone;  // destroyed outside the table lock
    {
        std::lock_guard<std::mutex> lk(g_mutex);
        auto it = g_handles.find(reinterpret_cast<uintptr_t>(h));
        if (it == g_handles.end() || it->second.kind != kind) return FRAMEKIT_ERR_HANDLE;
        // Moved out before the erase, so the destructor does not run under g_mutex. That mutex is
        // not recursive: a destructor leading back into an export would deadlock, and a slow one
        // would hold up every lookup.
        gone = std::move(it->second.object);
        g_handles.erase(it);
    }
    return FRAMEKIT_OK;
}

// Common path of the play exports: look up, run f on the object, pass on its result. The local p
// keeps the object alive until f returns, so f must not store the reference for later.
template <typename F>
int onPlay(FRAMEKIT_HANDLE h, F f) {
    auto p = get<PlayHandle>(h, kPlay);
    if (!p) return FRAMEKIT_ERR_HANDLE;
    return f(*p);
}

// Like onPlay, but for the files of a multi-file player. Callers pass -1 to reach all of them; the
// index is not checked here but handed to ForEach as it is.
template <typename F>
int onMulti(FRAMEKIT_HANDLE h, int index, F f) {
    auto m = get<MultiPlayer>(h, kMulti);
    if (!m) return FRAMEKIT_ERR_HANDLE;
    return m->ForEach(index, f);
}

template <typename F>
int onAudio(FRAMEKIT_HANDLE h, F f) {
    auto p = get<AudioPlayer>(h, kAudio);
    if (!p) return FRAMEKIT_ERR_HANDLE;
    return f(*p);
}

// The thread count is read once, at opening. A later FRAMEKIT_Initialize affects new play handles
// and leaves open ones as they were.
std::shared_ptr<PlayHandle> newPlayHandle() {
    auto p = std::make_shared<PlayHandle>();
    p->SetDecoderThreads(g_threads.load());
    return p;
}

// UTF-16 (with surrogate pairs) to UTF-8.
std::string utf8Of(const char16_t* s) {
    std::string out;
    // A null s ends the loop at once and gives an empty string.
    for (; s && *s; ++s) {
        uint32_t c = *s;
        // Joins a high and a low half: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. Reading
        // s[1] stays in bounds because s[0] is not the terminator, and a terminator in s[1] fails
        // the range test.
        if (c >= 0xD800 && c < 0xDC00 && s[1] >= 0xDC00 && s[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[1] - 0xDC00);
            // Skips the low half here, as the loop's own step only moves past the high one.
            ++s;
        } else if (c >= 0xD800 && c < 0xE000) {
            // A half without its partner has no UTF-8 form, so it becomes the replacement
            // character, written as EF BF BD.
            c = 0xFFFD;
        }
        // The value picks the length, from one to four bytes, with six bits in each byte after the
        // first. 0xE9 takes two, C3 A9; 0x1F600 takes four, F0 9F 98 80.
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Shared by both writer opens. *out is null until everything has worked, and the file is opened
// before addHandle, so a failed open leaves no entry in the table.
int openWriter(FRAMEKIT_HANDLE* out, const std::string& path) {
    if (!out) return FRAMEKIT_ERR;
    *out = nullptr;
    auto w = std::make_shared<Writer>();
    if (!w->writer.Open(path)) return FRAMEKIT_ERR_FILE;
    *out = addHandle(kWriter, w);
    return FRAMEKIT_OK;
}

}  // namespace

extern "C" {

int FRAMEKIT_Initialize(int decoderArg) {
    av_log_set_level(AV_LOG_QUIET);  // decoder complaints about bad input are expected
    // Only the low byte counts: 0x104 gives 4 threads, while 0x100 gives 0 and is raised to 1.
    const int threads = decoderArg & 0xFF;
    g_threads = threads < 1 ? 1 : threads;
    g_initialised = 1;
    return FRAMEKIT_OK;
}

// Closes whatever handles are still open, of every kind. A call already running on another thread
// holds its own reference, so its object outlives this function until that call returns.
int FRAMEKIT_UnInitialize(int) {
    std::map<uintptr_t, Entry> gone;
    {
        std::lock_guard<std::mutex> lk(g_mutex);
        // Empties the table in one step under the lock; the objects are then destroyed by clear()
        // without it, for the same reason as in removeHandle.
        gone.swap(g_handles);
    }
    gone.clear();
    g_initialised = 0;
    return FRAMEKIT_OK;
}

// Null before FRAMEKIT_Initialize and after FRAMEKIT_UnInitialize. The token is not in g_handles:
// the capture and encoder opens compare its address, and calls that look up a handle refuse it.
FRAMEKIT_HANDLE FRAMEKIT_GetDecHandle() { return g_initialised ? &g_decToken : nullptr; }

// The handle is ignored and the gain is set for the whole class; FRAMEKIT_SetAudioPlayerGain is
// the call for a single player.
int FRAMEKIT_SetAudioGain(FRAMEKIT_HANDLE, double gain) {
    AudioPlayer::SetGlobalGain(gain);
    return FRAMEKIT_OK;
}

int FRAMEKIT_SetAudioDevice(int kind) {
    if (kind != 0 && kind != 1) return FRAMEKIT_ERR;
    SetAudioDeviceKind(kind);
    return FRAMEKIT_OK;
}

int FRAMEKIT_SetAudioCaptureFile(const char* path) {
    // Null is passed on as an empty string, so the callee has no null to handle.
    SetCaptureFile(path ? path : "");
    return FRAMEKIT_OK;
}

int FRAMEKIT_SetAudioOutputFile(const char* path) {
    SetOutputFile(path ? path : "");
    return FRAMEKIT_OK;
}

// ---- Play handles ----

int FRAMEKIT_OpenPlayHandle(int, FRAMEKIT_HANDLE* out) {
    // Tested before anything is created: without out the caller could not learn the id, and so
    // could not close the handle.
    if (!out) return FRAMEKIT_ERR;
    *out = addHandle(kPlay, newPlayHandle());
    return FRAMEKIT_OK;
}

// Only the handle and bufferSize are used; the other arguments have no effect.
int FRAMEKIT_OpenStream(FRAMEKIT_HANDLE h, int, int, int bufferSize, int) {
    return onPlay(h, [&](PlayHandle& p) { return p.OpenStream(bufferSize); });
}

int FRAMEKIT_CloseStream(FRAMEKIT_HANDLE h) {
    return onPlay(h, [](PlayHandle& p) { return p.CloseStream(); });
}

// Returns without waiting for calls in progress. If one is still running, the PlayHandle is
// destroyed on that call's thread when it ends.
int FRAMEKIT_ClosePlayHandle(FRAMEKIT_HANDLE h) { return removeHandle(h, kPlay); }

int FRAMEKIT_SetPlayWnd(FRAMEKIT_HANDLE h, void* window) {
    return onPlay(h, [&](PlayHandle& p) { return p.SetWindow(window); });
}

int FRAMEKIT_SetDisplayCallBack(FRAMEKIT_HANDLE h, void* user, FRAMEKIT_DisplayCallBack cb) {
    return onPlay(h, [&](PlayHandle& p) {
        p.SetDisplayCallBack(user, cb);
        return FRAMEKIT_OK;
    });
}

int FRAMEKIT_SetDecCallBack(FRAMEKIT_HANDLE h, void* user, FRAMEKIT_DecCallBack cb) {
    return onPlay(h, [&](PlayHandle& p) {
        p.SetDecCallBack(user, cb);
        return FRAMEKIT_OK;
    });
}

int FRAMEKIT_SetUsrDataBack(FRAMEKIT_HANDLE h, void* user, FRAMEKIT_UsrDataCallBack cb) {
    return onPlay(h, [&](PlayHandle& p) {
        p.SetUsrDataCallBack(user, cb);
        return FRAMEKIT_OK;
    });
}

int FRAMEKIT_SetUsrDataBackEx(FRAMEKIT_HANDLE h, void* object, FRAMEKIT_UsrDataCallBack cb) {
    return FRAMEKIT_SetUsrDataBack(h, object, cb);
}

// Code 1 is the head. Other codes are matched without their low four bits, so 0x63643000 and
// 0x63643007 both give FRAMEKIT_FRAME_I, while 0x63643110 matches nothing.
int FRAMEKIT_GetFrmType(int, uint32_t code, int* type) {
    int t = 0;
    if (code == 1)
        t = FRAMEKIT_FRAME_HEAD;
    else
        switch (code & ~0xFu) {
            case 0x63643000: t = FRAMEKIT_FRAME_I; break;
            case 0x63643100: t = FRAMEKIT_FRAME_P; break;
            case 0x63643230: t = FRAMEKIT_FRAME_AUDIO; break;
            case 0x63643930: t = FRAMEKIT_FRAME_DATA; break;
            default: break;
        }
    // Written on failure too, as 0. Since 0 also stands for an unknown code, no FRAMEKIT_FRAME_
    // value used above may be 0.
    if (type) *type = t;
    return t ? FRAMEKIT_OK : FRAMEKIT_ERR;
}

int FRAMEKIT_SetStreamMode(FRAMEKIT_HANDLE h, int mode) {
    return onPlay(h, [&](PlayHandle& p) { return p.SetStreamMode(mode); });
}

int FRAMEKIT_InputFrameData(FRAMEKIT_HANDLE h, const char* data, int length, int type, uint32_t lo, uint32_t hi) {
    // hi is widened before the shift, because shifting a 32-bit value by 32 is undefined. hi 1 and
    // lo 5 give 4294967301.
    return onPlay(h, [&](PlayHandle& p) { return p.Input(data, length, type, (uint64_t(hi) << 32) | lo); });
}

int FRAMEKIT_ResetStream(FRAMEKIT_HANDLE h) {
    return onPlay(h, [](PlayHandle& p) { return p.Reset(); });
}

int FRAMEKIT_SetDelayTime(FRAMEKIT_HANDLE h, int minMs, int maxMs) {
    return onPlay(h, [&](PlayHandle& p) {
        p.SetDelay(minMs, maxMs);
        return FRAMEKIT_OK;
    });
}

int FRAMEKIT_AdjustedWndRect(FRAMEKIT_HANDLE h) {
    return onPlay(h, [](PlayHandle& p) {
        p.AdjustWindow();
        return FRAMEKIT_OK;
    });
}

int FRAMEKIT_PlaySound(FRAMEKIT_HANDLE h) {
    return onPlay(h, [](PlayHandle& p) { return p.PlaySound(true); });
}

int FRAMEKIT_StopSound(FRAMEKIT_HANDLE h) {
    return onPlay(h, [](PlayHandle& p) { return p.PlaySound(false); });
}

int FRAMEKIT_SetVolume(FRAMEKIT_HANDLE h, uint16_t volume) {
    return onPlay(h, [&](PlayHandle& p) {
        p.SetVolume(volume);
        return FRAMEKIT_OK;
    });
}

int FRAMEKIT_CaptureBMP(FRAMEKIT_HANDLE h, const char* path) {
    return onPlay(h, [&](PlayHandle& p) { return p.CaptureBmp(path); });
}

int FRAMEKIT_CaptureJPEG(FRAMEKIT_HANDLE h, const char* path) {
    return onPlay(h, [&](PlayHandle& p) { return p.CaptureJpeg(path); });
}

int FRAMEKIT_FlashWnd(FRAMEKIT_HANDLE h) {
    return onPlay(h, [](PlayHandle& p) { return p.Flash(); });
}

int FRAMEKIT_ShowOSDText(FRAMEKIT_HANDLE h, int x, int y, const char* text, uint32_t rgb, int pointSize, int) {
    return onPlay(h, [&](PlayHandle& p) { return p.ShowOsd(x, y, text, rgb, pointSize); });
}

int FRAMEKIT_GetCurrentImage(FRAMEKIT_HANDLE h, uint8_t* buf, int size, int* width, int* height) {
    return onPlay(h, [&](PlayHandle& p) { return p.GetImage(buf, size, width, height); });
}

int FRAMEKIT_GetPlayStats(FRAMEKIT_HANDLE h, FRAMEKIT_PLAY_STATS* stats) {
    // Checked before the handle, so null stats give FRAMEKIT_ERR even when the handle is bad as
    // well.
    if (!stats) return FRAMEKIT_ERR;
    return onPlay(h, [&](PlayHandle& p) {
        p.GetStats(stats);
        return FRAMEKIT_OK;
    });
}

int FRAMEKIT_Pause(FRAMEKIT_HANDLE h, int pause) {
    return onPlay(h, [&](PlayHandle& p) { return p.Pause(pause != 0); });
}

int FRAMEKIT_SetPlayRate(FRAMEKIT_HANDLE h, int rate) {
    return onPlay(h, [&](PlayHandle& p) { return p.SetRate(rate); });
}

int FRAMEKIT_SetPlayIFrame(FRAMEKIT_HANDLE h, int flag) {
    return onPlay(h, [&](PlayHandle& p) { return p.SetIFrameOnly(flag != 0); });
}

// Does exactly what FRAMEKIT_SetPlayIFrame does; both set the one flag, so the later call wins.
int FRAMEKIT_SetPlayBackIFrame(FRAMEKIT_HANDLE h, int flag) {
    return onPlay(h, [&](PlayHandle& p) { return p.SetIFrameOnly(flag != 0); });
}

int FRAMEKIT_SeekIFramStamp(FRAMEKIT_HANDLE h, uint64_t stampUs) {
    return onPlay(h, [&](PlayHandle& p) { return p.SeekIFrame(stampUs); });
}

int FRAMEKIT_GetPlayStamp(FRAMEKIT_HANDLE h, uint64_t* stampUs) {
    if (!stampUs) return FRAMEKIT_ERR;
    return onPlay(h, [&](PlayHandle& p) {
        *stampUs = p.PlayStamp();
        return FRAMEKIT_OK;
    });
}

// Answers 1 for success and 0 for failure, unlike the FRAMEKIT_OK style of its neighbours, so it
// cannot go through onPlay. On 0, *count is left untouched.
int FRAMEKIT_GetVideoFrameNum(FRAMEKIT_HANDLE h, uint64_t* count) {
    auto p = get<PlayHandle>(h, kPlay);
    if (!p || !count) return 0;
    *count = p->QueuedVideoFrames();
    return 1;
}

int FRAMEKIT_PlayOneFrameData(FRAMEKIT_HANDLE h, int, int) {
    return onPlay(h, [](PlayHandle& p) { return p.StepOne(); });
}

int FRAMEKIT_StartPlayRecord(FRAMEKIT_HANDLE h, const char* path, int) {
    return onPlay(h, [&](PlayHandle& p) { return p.StartRecord(path); });
}

int FRAMEKIT_StopPlayRecord(FRAMEKIT_HANDLE h) {
    return onPlay(h, [](PlayHandle& p) { return p.StopRecord(); });
}

// 0 means recording and 1 means not recording; a bad handle gives FRAMEKIT_ERR_HANDLE instead.
int FRAMEKIT_GetPlayRecordStatus(FRAMEKIT_HANDLE h) {
    return onPlay(h, [](PlayHandle& p) { return p.IsRecording() ? 0 : 1; });
}

// ---- Multi-file playback ----

int FRAMEKIT_MPBOpenPlayHandle(int, FRAMEKIT_HANDLE* out, int count) {
    if (!out) return FRAMEKIT_ERR;
    *out = nullptr;
    // From 1 to 16 files are accepted; on refusal *out has already been set to null.
    if (count < 1 || count > 16) return FRAMEKIT_ERR;
    auto m = std::make_shared<MultiPlayer>(count);
    // Done before addHandle publishes the id, so no frame can be put in before the stream mode is
    // set.
    m->ForEach(-1, [](PlayHandle& p) { return p.SetStreamMode(1); });
    *out = addHandle(kMulti, m);
    return FRAMEKIT_OK;
}

// One bufferSize serves all the files; the int array and the other numbers are ignored.
int FRAMEKIT_MPBOpenStream(FRAMEKIT_HANDLE p, const int*, int, int, int bufferSize, int) {
    return onMulti(p, -1, [&](PlayHandle& f) { return f.OpenStream(bufferSize); });
}

int FRAMEKIT_MPBCloseStream(FRAMEKIT_HANDLE p) {
    return onMulti(p, -1, [](PlayHandle& f) { return f.CloseStream(); });
}

int FRAMEKIT_MPBClosePlayHandle(FRAMEKIT_HANDLE p) { return removeHandle(p, kMulti); }

// Loops itself instead of using onMulti, because each file needs its own index as its cell. With 4
// files, file 3 gets cell 3 of 4, the lower right quarter in VideoView's grid.
int FRAMEKIT_MPBSetPlayWnd(FRAMEKIT_HANDLE p, void* window) {
    auto m = get<MultiPlayer>(p, kMulti);
    if (!m) return FRAMEKIT_ERR_HANDLE;
    int r = FRAMEKIT_OK;
    // A failure does not stop the loop: the remaining files still get their window, and the result
    // is FRAMEKIT_ERR if at least one failed.
    for (int i = 0; i < m->Count(); ++i)
        if (m->File(i)->SetWindow(window, i, m->Count()) != FRAMEKIT_OK) r = FRAMEKIT_ERR;
    return r;
}

// The widening of 0 to -1 belongs to this call alone. The other indexed calls pass 0 on unchanged,
// so do not move it into onMulti.
int FRAMEKIT_MPBSetUsrDataBack(FRAMEKIT_HANDLE p, int index, void* object, FRAMEKIT_UsrDataCallBack cb) {
    // Index 0 is the form the media library uses: every file reports.
    return onMulti(p, index == 0 ? -1 : index, [&](PlayHandle& f) {
        f.SetUsrDataCallBack(object, cb);
        return FRAMEKIT_OK;
    });
}

int FRAMEKIT_MPBInputFrameData(FRAMEKIT_HANDLE p, int index, const char* data, int length, int type,
                               uint64_t stampUs) {
    // A frame belongs to one file, so -1, which would feed it to all of them, is refused.
    if (index < 0) return FRAMEKIT_ERR;
    return onMulti(p, index, [&](PlayHandle& f) { return f.Input(data, length, type, stampUs); });
}

// The index goes through unchecked, so -1 resets all the files.
int FRAMEKIT_MPBResetStream(FRAMEKIT_HANDLE p, int index) {
    return onMulti(p, index, [](PlayHandle& f) { return f.Reset(); });
}

int FRAMEKIT_MPBSeekIFramStamp(FRAMEKIT_HANDLE p, uint64_t stampUs) {
    return onMulti(p, -1, [&](PlayHandle& f) { return f.SeekIFrame(stampUs); });
}

// Reports the file that is furthest along: stamps of 5000000 and 7000000 give 7000000. The maximum
// is gathered in a local, so *stampUs changes only on success.
int FRAMEKIT_MPBGetPlayStamp(FRAMEKIT_HANDLE p, uint64_t* stampUs) {
    if (!stampUs) return FRAMEKIT_ERR;
    uint64_t best = 0;
    int r = onMulti(p, -1, [&](PlayHandle& f) {
        best = std::max(best, f.PlayStamp());
        return FRAMEKIT_OK;
    });
    if (r == FRAMEKIT_OK) *stampUs = best;
    return r;
}

// Adds up the queues of the files reached, so index -1 gives the total. Returns 1 or 0, as
// FRAMEKIT_GetVideoFrameNum does.
int FRAMEKIT_MPBGetVideoFrameNum(FRAMEKIT_HANDLE p, int index, uint64_t* count) {
    if (!count) return 0;
    uint64_t n = 0;
    int r = onMulti(p, index, [&](PlayHandle& f) {
        n += f.QueuedVideoFrames();
        return FRAMEKIT_OK;
    });
    if (r != FRAMEKIT_OK) return 0;
    *count = n;
    return 1;
}

int FRAMEKIT_MPBGetVideoFrameMaxSecond(FRAMEKIT_HANDLE p, uint32_t* seconds) {
    if (!seconds) return FRAMEKIT_ERR;
    uint64_t best = 0;
    int r = onMulti(p, -1, [&](PlayHandle& f) {
        best = std::max(best, f.MaxQueuedStamp());
        return FRAMEKIT_OK;
    });
    // Whole seconds, rounded down: 12900000 gives 12. Dividing in 64 bits before narrowing keeps
    // large stamps from being cut first.
    if (r == FRAMEKIT_OK) *seconds = static_cast<uint32_t>(best / 1000000);
    return r;
}

int FRAMEKIT_MPBSetPlayRate(FRAMEKIT_HANDLE p, int rate) {
    return onMulti(p, -1, [&](PlayHandle& f) { return f.SetRate(rate); });
}

int FRAMEKIT_MPBSetPlayBackIFrame(FRAMEKIT_HANDLE p, int flag) {
    return onMulti(p, -1, [&](PlayHandle& f) { return f.SetIFrameOnly(flag != 0); });
}

int FRAMEKIT_MPBSetPlayIFrame(FRAMEKIT_HANDLE p, int flag) {
    return onMulti(p, -1, [&](PlayHandle& f) { return f.SetIFrameOnly(flag != 0); });
}

int FRAMEKIT_MPBPause(FRAMEKIT_HANDLE p, int pause) {
    return onMulti(p, -1, [&](PlayHandle& f) { return f.Pause(pause != 0); });
}

int FRAMEKIT_MPBPlaySound(FRAMEKIT_HANDLE p, int index) {
    return onMulti(p, index, [](PlayHandle& f) { return f.PlaySound(true); });
}

int FRAMEKIT_MPBStopSound(FRAMEKIT_HANDLE p, int index) {
    return onMulti(p, index, [](PlayHandle& f) { return f.PlaySound(false); });
}

int FRAMEKIT_MPBSetVolume(FRAMEKIT_HANDLE p, uint16_t volume, int index) {
    return onMulti(p, index, [&](PlayHandle& f) {
        f.SetVolume(volume);
        return FRAMEKIT_OK;
    });
}

int FRAMEKIT_MPBCaptureBMP(FRAMEKIT_HANDLE p, int index, const char* path) {
    // With -1 all the files would write their picture to the same path, so a single file is
    // required.
    if (index < 0) return FRAMEKIT_ERR;
    return onMulti(p, index, [&](PlayHandle& f) { return f.CaptureBmp(path); });
}

int FRAMEKIT_MPBPlayOneFrame(FRAMEKIT_HANDLE p, int index, int, int) {
    return onMulti(p, index, [](PlayHandle& f) { return f.StepOne(); });
}

int FRAMEKIT_MPBAdjustedWndRect(FRAMEKIT_HANDLE p) {
    return onMulti(p, -1, [](PlayHandle& f) {
        f.AdjustWindow();
        return FRAMEKIT_OK;
    });
}

int FRAMEKIT_MPBStartPlayRecord(FRAMEKIT_HANDLE p, int index, const char* path, int) {
    // Refuses -1 for the same reason as the BMP capture: one path can serve one recording.
    // Stopping has no such limit and takes -1.
    if (index < 0) return FRAMEKIT_ERR;
    return onMulti(p, index, [&](PlayHandle& f) { return f.StartRecord(path); });
}

int FRAMEKIT_MPBStopPlayRecord(FRAMEKIT_HANDLE p, int index) {
    return onMulti(p, index, [](PlayHandle& f) { return f.StopRecord(); });
}

int FRAMEKIT_MPBGetPlayRecordStatus(FRAMEKIT_HANDLE p, int index) {
    // The answer describes one file, so an index for all of them is refused.
    if (index < 0) return FRAMEKIT_ERR;
    return onMulti(p, index, [](PlayHandle& f) { return f.IsRecording() ? 0 : 1; });
}

// ---- Audio player ----

int FRAMEKIT_OpenAudioPlayer(int, FRAMEKIT_HANDLE* out) {
    if (!out) return FRAMEKIT_ERR;
    *out = addHandle(kAudio, std::make_shared<AudioPlayer>());
    return FRAMEKIT_OK;
}

int FRAMEKIT_InputAudioHead(FRAMEKIT_HANDLE p, const char* head, int length) {
    return onAudio(p, [&](AudioPlayer& a) { return a.InputHead(head, length); });
}

// The last two arguments are ignored; data is passed on without a time stamp.
int FRAMEKIT_InputAudioData(FRAMEKIT_HANDLE p, const char* data, int length, uint32_t, uint32_t) {
    return onAudio(p, [&](AudioPlayer& a) { return a.InputData(data, length); });
}

int FRAMEKIT_ResetAudioPlayer(FRAMEKIT_HANDLE p) {
    return onAudio(p, [](AudioPlayer& a) { return a.Reset(); });
}

int FRAMEKIT_PlayAudioSound(FRAMEKIT_HANDLE p, int flag) {
    return onAudio(p, [&](AudioPlayer& a) { return a.Play(flag != 0); });
}

int FRAMEKIT_SetAudioVolume(FRAMEKIT_HANDLE p, uint16_t volume) {
    return onAudio(p, [&](AudioPlayer& a) { return a.SetVolume(volume); });
}

int FRAMEKIT_SetAudioPlayerGain(FRAMEKIT_HANDLE p, double gain) {
    return onAudio(p, [&](AudioPlayer& a) { return a.SetGain(gain); });
}

int FRAMEKIT_CloseAudioPlayer(FRAMEKIT_HANDLE p) { return removeHandle(p, kAudio); }

int FRAMEKIT_GetAudioPlayerStats(FRAMEKIT_HANDLE p, FRAMEKIT_AUDIO_STATS* stats) {
    if (!stats) return FRAMEKIT_ERR;
    return onAudio(p, [&](AudioPlayer& a) {
        a.GetStats(stats);
        return FRAMEKIT_OK;
    });
}

// ---- Capture and encoder ----

int FRAMEKIT_OpenAudioCapture(FRAMEKIT_HANDLE dec, FRAMEKIT_HANDLE* out, void* object, FRAMEKIT_CaptureCallBack cb) {
    if (!out) return FRAMEKIT_ERR;
    *out = nullptr;
    // The decoder handle must be the address FRAMEKIT_GetDecHandle gives out. A missing callback
    // is reported with the same error code.
    if (dec != &g_decToken || !cb) return FRAMEKIT_ERR_HANDLE;
    auto c = std::make_shared<Capture>();
    c->input = MakeAudioInput();
    // n counts 16-bit samples while the callback takes bytes, so 160 samples arrive as 320. The
    // callback may run before *out is set, as Start comes first, and object must stay valid until
    // the capture is closed. If Start fails, ~Capture still calls Stop, so Stop has to accept an
    // input that did not start.
    if (!c->input || !c->input->Start([object, cb](const int16_t* s, int n) {
            cb(reinterpret_cast<const char*>(s), n * 2, object);
        }))
        return FRAMEKIT_ERR;
    *out = addHandle(kCapture, c);
    return FRAMEKIT_OK;
}

int FRAMEKIT_CloseAudioCapture(FRAMEKIT_HANDLE c) { return removeHandle(c, kCapture); }

int FRAMEKIT_OpenAudioEncoder(FRAMEKIT_HANDLE dec, FRAMEKIT_HANDLE* out, int codec) {
    if (!out) return FRAMEKIT_ERR;
    *out = nullptr;
    if (dec != &g_decToken) return FRAMEKIT_ERR_HANDLE;
    // Codec 0 skips the table of known types and is left to Open to interpret.
    if (codec != 0 && !IsKnownAudioType(codec)) return FRAMEKIT_ERR;
    auto e = std::make_shared<Encoder>();
    if (!e->encoder.Open(codec)) return FRAMEKIT_ERR;
    *out = addHandle(kEncoder, e);
    return FRAMEKIT_OK;
}

int FRAMEKIT_AudioEncoderHead(FRAMEKIT_HANDLE h, char* buf, int* length) {
    auto e = get<Encoder>(h, kEncoder);
    if (!e) return FRAMEKIT_ERR_HANDLE;
    if (!buf || !length) return FRAMEKIT_ERR;
    std::lock_guard<std::mutex> lk(e->lock);
    std::string head = e->encoder.Head();
    // *length is the buffer's capacity on entry and the head's size on success. If the buffer is
    // too small, nothing is copied and *length keeps its value.
    if (*length < static_cast<int>(head.size())) return FRAMEKIT_ERR;
    memcpy(buf, head.data(), head.size());
    *length = static_cast<int>(head.size());
    return FRAMEKIT_OK;
}

int FRAMEKIT_AudioEncoderFrame(FRAMEKIT_HANDLE h, const char* pcm, int length, char* out, int* outLength) {
    auto e = get<Encoder>(h, kEncoder);
    if (!e) return FRAMEKIT_ERR_HANDLE;
    if (!pcm || length <= 0 || !out || !outLength) return FRAMEKIT_ERR;
    std::lock_guard<std::mutex> lk(e->lock);
    std::string frame = e->encoder.Feed(reinterpret_cast<const uint8_t*>(pcm), length);
    // An empty frame also returns FRAMEKIT_ERR, with *outLength unchanged. Feed has taken the
    // samples by the time the size is known, so callers should pass a large enough buffer from the
    // start.
    if (frame.empty() || *outLength < static_cast<int>(frame.size())) return FRAMEKIT_ERR;
    memcpy(out, frame.data(), frame.size());
    *outLength = static_cast<int>(frame.size());
    return FRAMEKIT_OK;
}

int FRAMEKIT_CloseAudioEncoder(FRAMEKIT_HANDLE e) { return removeHandle(e, kEncoder); }

// ---- Writer ----

int FRAMEKIT_OpenWriter(FRAMEKIT_HANDLE* out, const char* path) { return openWriter(out, path ? path : ""); }

// Converts the path and then follows the same route as FRAMEKIT_OpenWriter; null becomes an empty
// path in both.
int FRAMEKIT_OpenWriterW(FRAMEKIT_HANDLE* out, const char16_t* path) { return openWriter(out, utf8Of(path)); }

int FRAMEKIT_SetFileBeginTime(FRAMEKIT_HANDLE h, int kind, int year, int month, int day, uint32_t seconds) {
    auto w = get<Writer>(h, kWriter);
    if (!w) return FRAMEKIT_ERR_HANDLE;
    // Kind 1 is the only one accepted; others are refused before the writer is touched.
    if (kind != 1) return FRAMEKIT_ERR;
    std::lock_guard<std::mutex> lk(w->lock);
    w->writer.SetBeginTime(year, month, day, seconds);
    return FRAMEKIT_OK;
}

int FRAMEKIT_SetFileHead(FRAMEKIT_HANDLE h, const char* head, int length) {
    auto w = get<Writer>(h, kWriter);
    if (!w) return FRAMEKIT_ERR_HANDLE;
    std::lock_guard<std::mutex> lk(w->lock);
    return w->writer.SetHead(head, length) ? FRAMEKIT_OK : FRAMEKIT_ERR;
}

int FRAMEKIT_WriteFrame(FRAMEKIT_HANDLE h, const char* data, int length, int type, uint64_t stampUs,
                        uint32_t* frames, uint32_t* kbytes) {
    auto w = get<Writer>(h, kWriter);
    if (!w) return FRAMEKIT_ERR_HANDLE;
    std::lock_guard<std::mutex> lk(w->lock);
    bool ok = w->writer.Write(data, length, type, stampUs);
    // Both totals are filled in even when the write failed, and either pointer may be null.
    // Kilobytes are rounded down, so 2047 bytes give 1. Reading them under the lock keeps them in
    // step with this write.
    if (frames) *frames = w->writer.Frames();
    if (kbytes) *kbytes = static_cast<uint32_t>(w->writer.Bytes() / 1024);
    return ok ? FRAMEKIT_OK : FRAMEKIT_ERR_FILE;
}

// Closes the file explicitly instead of leaving it to the destructor, because only this way can
// the result of Close reach the caller.
int FRAMEKIT_CloseWriter(FRAMEKIT_HANDLE h) {
    std::shared_ptr<Writer> w = get<Writer>(h, kWriter);
    if (!w) return FRAMEKIT_ERR_HANDLE;
    bool ok;
    {
        std::lock_guard<std::mutex> lk(w->lock);
        ok = w->writer.Close();
    }
    // The handle goes even if Close failed, so the caller must not try again with it. w still
    // holds the Writer here, which keeps its mutex alive until after the unlock above.
    removeHandle(h, kWriter);
    return ok ? FRAMEKIT_OK : FRAMEKIT_ERR_FILE;
}

}  // extern "C"
