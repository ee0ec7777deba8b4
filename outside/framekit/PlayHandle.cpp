/*
 * Takes stream frames from a host and either decodes them on the calling thread or queues them for
 * a playback thread that releases video by stamp. Both paths meet in Process, which sends video
 * through the decoder to OnPicture and sound to the audio output. m_lock covers decoding, the
 * current picture, the statistics and recording, while m_queueMutex covers the queue and the
 * pacing fields. No method takes m_lock while it holds m_queueMutex, and the playback thread must
 * be joined with m_lock free, because it needs that lock for each frame. Input refuses frames
 * until OpenStream has run.
 */
#include "framekit/PlayHandle.h"

#include <chrono>
#include <cstring>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include "framekit/Snapshot.h"

namespace framekit {

namespace {

constexpr int kMinBuffer = 64 * 1024;
constexpr int kMaxBuffer = 256 * 1024 * 1024;
// A stamp gap larger than this restarts the playback clock.
constexpr uint64_t kMaxGapUs = 5000000;

// Copies instead of casting because p may be unaligned; the word is read in the host's byte order.
uint32_t rd32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

}  // namespace

PlayHandle::PlayHandle() = default;

// The thread is joined before m_lock is taken; the other order could wait forever on a loop that
// is itself waiting for m_lock.
PlayHandle::~PlayHandle() {
    StopPlayer();
    std::lock_guard<std::recursive_mutex> lk(m_lock);
    m_record.Close();
}

int PlayHandle::OpenStream(int bufferSize) {
    std::lock_guard<std::recursive_mutex> lk(m_lock);
    // Clamps the queue limit: 1000 becomes 65536, and a negative size also ends at the minimum.
    m_bufferSize = bufferSize < kMinBuffer ? kMinBuffer : bufferSize > kMaxBuffer ? kMaxBuffer : bufferSize;
    m_open = true;
    m_keyWait = true;
    return FRAMEKIT_OK;
}

// Joins the playback thread first, so no queued frame can reopen the decoder after its reset.
int PlayHandle::CloseStream() {
    StopPlayer();
    std::lock_guard<std::recursive_mutex> lk(m_lock);
    m_open = false;
    m_decoder.Reset();
    m_audio.Reset();
    return FRAMEKIT_OK;
}

int PlayHandle::SetWindow(void* window, int cell, int cells) {
    return m_surface.Attach(window, cell, cells) ? FRAMEKIT_OK : FRAMEKIT_ERR;
}

// The user pointer and the function change together under m_lock, so a picture in progress cannot
// pair the old one with the new one. The other two setters work the same way.
void PlayHandle::SetDisplayCallBack(void* user, FRAMEKIT_DisplayCallBack cb) {
    std::lock_guard<std::recursive_mutex> lk(m_lock);
    m_dispUser = user;
    m_dispCB = cb;
}

void PlayHandle::SetDecCallBack(void* user, FRAMEKIT_DecCallBack cb) {
    std::lock_guard<std::recursive_mutex> lk(m_lock);
    m_decUser = user;
    m_decCB = cb;
}

void PlayHandle::SetUsrDataCallBack(void* object, FRAMEKIT_UsrDataCallBack cb) {
    std::lock_guard<std::recursive_mutex> lk(m_lock);
    m_dataObject = object;
    m_dataCB = cb;
}

int PlayHandle::SetStreamMode(int mode) {
    if (mode != 0 && mode != 1) return FRAMEKIT_ERR;
    {
        std::lock_guard<std::recursive_mutex> lk(m_lock);
        if (m_mode == mode) return FRAMEKIT_OK;
        m_mode = mode;
    }
    // Done after m_lock is released: StopPlayer joins a thread that may be waiting for that lock.
    // StartPlayer also stops any earlier thread first.
    if (mode == 1)
        StartPlayer();
    else
        StopPlayer();
    return FRAMEKIT_OK;
}

// In mode 0 the result is that of the decode itself; in mode 1 it only says whether the frame was
// queued, and decode errors are handled later in PlayerLoop.
int PlayHandle::Input(const char* data, int length, int type, uint64_t stampUs) {
    if (!data || length <= 0 || length > kMaxAccessUnit) {
        std::lock_guard<std::recursive_mutex> lk(m_lock);
        ++m_stats.u64Dropped;
        return FRAMEKIT_ERR;
    }
    int mode;
    int bufferSize;
    {
        std::lock_guard<std::recursive_mutex> lk(m_lock);
        if (!m_open) return FRAMEKIT_ERR;
        // Mode and limit are copied out so that m_lock is free again before the queue is locked.
        mode = m_mode;
        bufferSize = m_bufferSize;
    }
    if (mode == 0) {
        std::lock_guard<std::recursive_mutex> lk(m_lock);
        if (m_record.IsOpen()) m_record.Write(data, length, type, stampUs);
        return Process(reinterpret_cast<const uint8_t*>(data), length, type, stampUs);
    }
    {
        std::lock_guard<std::mutex> q(m_queueMutex);
        // The limit counts payload bytes, not frames: with a limit of 65536 and 60000 bytes
        // queued, a 6000-byte frame is refused and a 5536-byte one still fits.
        if (m_queuedBytes + static_cast<size_t>(length) <= static_cast<size_t>(bufferSize)) {
            // The bytes are copied, so the caller may reuse its buffer as soon as Input returns.
            m_queue.push_back({type, stampUs, std::string(data, static_cast<size_t>(length))});
            m_queuedBytes += static_cast<size_t>(length);
            if (type == FRAMEKIT_FRAME_I || type == FRAMEKIT_FRAME_P) ++m_queuedVideo;
            m_queueCond.notify_all();
            return FRAMEKIT_OK;
        }
    }
    // Full: the source waits for the frame count to fall.
    std::lock_guard<std::recursive_mutex> lk(m_lock);
    ++m_stats.u64Dropped;
    return FRAMEKIT_ERR;
}

// Runs with m_lock held by the caller, either Input or PlayerLoop, and relies on it for the
// decoder and the statistics.
int PlayHandle::Process(const uint8_t* data, int length, int type, uint64_t stampUs) {
    switch (type) {
        case FRAMEKIT_FRAME_HEAD: {
            // The media head: the video codec (word 1) and the audio type (word 2).
            if (length < 12 || rd32(data) != FRAMEKIT_MEDIA_HEAD_MAGIC) {
                ++m_stats.u64Dropped;
                return FRAMEKIT_ERR;
            }
            const uint32_t video = rd32(data + 4);
            // An unknown codec value leaves the earlier choice in place. A decoder that is already
            // open keeps its codec until it is reset.
            if (video == FRAMEKIT_VIDEO_H264 || video == FRAMEKIT_VIDEO_H265) m_decoder.SetCodec(static_cast<int>(video));
            const uint32_t audio = rd32(data + 8);
            if (IsKnownAudioType(static_cast<int>(audio))) {
                m_audio.SetType(static_cast<int>(audio));
                m_stats.nAudioType = static_cast<int32_t>(audio);
            }
            return FRAMEKIT_OK;
        }
        case FRAMEKIT_FRAME_I:
        case FRAMEKIT_FRAME_P: return ProcessVideo(data, length, type, stampUs);
        case FRAMEKIT_FRAME_AUDIO:
            ProcessAudio(data, length);
            return FRAMEKIT_OK;
        case FRAMEKIT_FRAME_DATA:
            // The 64-bit stamp is handed over as its low and high halves: 0x100000002 arrives as 2
            // and 1.
            if (m_dataCB)
                m_dataCB(reinterpret_cast<const char*>(data), length, type, static_cast<uint32_t>(stampUs),
                         static_cast<uint32_t>(stampUs >> 32), m_dataObject);
            return FRAMEKIT_OK;
        default: ++m_stats.u64Dropped; return FRAMEKIT_ERR;
    }
}

int PlayHandle::ProcessVideo(const uint8_t* data, int length, int type, uint64_t stampUs) {
    // Without a key frame the decoder has no reference to build on. The skipped frame counts as
    // dropped but returns OK, so neither the host nor PlayerLoop takes it for a decode failure.
    if (m_keyWait && type != FRAMEKIT_FRAME_I) {
        ++m_stats.u64Dropped;
        return FRAMEKIT_OK;
    }
    m_keyWait = false;
    int r = m_decoder.Decode(data, length, stampUs, [&](const AVFrame* f) { OnPicture(f, stampUs); });
    // Read after Decode, since that call may be the one that detects the codec and opens the
    // decoder.
    m_stats.nVideoCodec = m_decoder.Codec();
    if (r != FRAMEKIT_OK) ++m_stats.u64Errors;
    return r;
}

// Called from inside Decode, once per picture, with m_lock still held. The frame belongs to the
// decoder and is released when this returns.
void PlayHandle::OnPicture(const AVFrame* f, uint64_t stampUs) {
    ++m_stats.u64Decoded;
    m_shownStamp = stampUs;
    // Only planar 4:2:0 pictures fit the three-plane struct; others skip this callback but still
    // go on to the RGB conversion. The plane pointers are valid only during the call, so a host
    // that needs the picture later must copy it.
    if (m_decCB && (f->format == AV_PIX_FMT_YUV420P || f->format == AV_PIX_FMT_YUVJ420P)) {
        FRAMEKIT_YUV_FRAME y{f->width, f->height, f->data[0], f->data[1], f->data[2],
                             f->linesize[0], f->linesize[1], f->linesize[2], stampUs};
        m_decCB(this, &y, m_decUser);
    }
    // A failed conversion leaves m_image untouched, and the size is updated only after success, so
    // m_width and m_height keep describing the picture that is held.
    if (!m_rgb.Convert(f, m_image)) return;
    m_width = f->width;
    m_height = f->height;
    m_stats.nWidth = m_width;
    m_stats.nHeight = m_height;
    m_surface.Show(m_image, m_width, m_height);
    if (m_dispCB)
        m_dispCB(this, m_image.data(), m_width * 4, m_width, m_height, static_cast<uint32_t>(stampUs),
                 static_cast<uint32_t>(stampUs >> 32), m_dispUser);
}

void PlayHandle::ProcessAudio(const uint8_t* data, int length) {
    // With sound off the packet is not even decoded, and it is not counted as dropped.
    if (!m_sound) return;
    m_pcm.clear();
    if (!m_audio.Decode(data, length, m_pcm)) {
        ++m_stats.u64Dropped;
        return;
    }
    m_stats.u64AudioSamples += m_pcm.size();
    // Full volume skips the scaling. Otherwise a sample of 1000 at volume 32768 becomes 1000 *
    // 32768 / 65535 = 500. The product is computed as int, and even -32768 * 65534 fits in 32
    // bits.
    if (m_volume != 0xFFFF)
        for (auto& s : m_pcm) s = static_cast<int16_t>(s * m_volume / 0xFFFF);
    // The output is created on the first decoded packet after sound is switched on;
    // PlaySound(false) destroys it again.
    if (!m_output) m_output = MakeAudioOutput();
    m_output->Write(m_pcm.data(), static_cast<int>(m_pcm.size()));
}

// Takes the two locks one after the other, not nested. The last picture stays, so snapshots and
// GetImage still work after a reset.
int PlayHandle::Reset() {
    {
        std::lock_guard<std::recursive_mutex> lk(m_lock);
        m_decoder.Reset();
        m_audio.Reset();
        m_keyWait = true;
        ++m_stats.u64Resets;
    }
    std::lock_guard<std::mutex> q(m_queueMutex);
    m_queue.clear();
    m_queuedBytes = 0;
    m_queuedVideo = 0;
    // Frames that arrive next may have quite different stamps, so the first video frame sets a new
    // clock base.
    m_rebase = true;
    return FRAMEKIT_OK;
}

void PlayHandle::SetDelay(int minMs, int maxMs) {
    std::lock_guard<std::recursive_mutex> lk(m_lock);
    m_delayMin = minMs;
    m_delayMax = maxMs;
}

void PlayHandle::AdjustWindow() { m_surface.FitToWindow(); }

int PlayHandle::PlaySound(bool on) {
    std::lock_guard<std::recursive_mutex> lk(m_lock);
    m_sound = on;
    if (!on) m_output.reset();
    return FRAMEKIT_OK;
}

void PlayHandle::SetVolume(uint16_t volume) {
    std::lock_guard<std::recursive_mutex> lk(m_lock);
    m_volume = volume;
}

// Copies the picture under the lock and writes the file outside it, so a slow disk does not hold
// up decoding. Fails with FRAMEKIT_ERR while there is no picture yet.
int PlayHandle::CaptureBmp(const char* path) {
    std::vector<uint8_t> img;
    int w, h;
    {
        std::lock_guard<std::recursive_mutex> lk(m_lock);
        if (m_image.empty()) return FRAMEKIT_ERR;
        img = m_image;
        w = m_width;
        h = m_height;
    }
    if (!path) return FRAMEKIT_ERR;
    return WriteBmp(path, img, w, h) ? FRAMEKIT_OK : FRAMEKIT_ERR_FILE;
}

// Works like CaptureBmp; here the copy also keeps the JPEG encoding itself out of the lock.
int PlayHandle::CaptureJpeg(const char* path) {
    std::vector<uint8_t> img;
    int w, h;
    {
        std::lock_guard<std::recursive_mutex> lk(m_lock);
        if (m_image.empty()) return FRAMEKIT_ERR;
        img = m_image;
        w = m_width;
        h = m_height;
    }
    if (!path) return FRAMEKIT_ERR;
    return WriteJpeg(path, img, w, h) ? FRAMEKIT_OK : FRAMEKIT_ERR_FILE;
}

int PlayHandle::Flash() {
    if (!m_surface.Attached()) return FRAMEKIT_ERR;
    m_surface.Flash();
    return FRAMEKIT_OK;
}

int PlayHandle::ShowOsd(int x, int y, const char* text, uint32_t rgb, int pointSize) {
    if (!m_surface.Attached()) return FRAMEKIT_ERR;
    m_surface.SetOsd(x, y, text, rgb, pointSize);
    return FRAMEKIT_OK;
}

int PlayHandle::GetImage(uint8_t* buf, int size, int* width, int* height) {
    std::lock_guard<std::recursive_mutex> lk(m_lock);
    // The size is filled in even when the call then fails, so a first call with a null buffer
    // tells the host how much to allocate: 1920 x 1080 needs 8294400 bytes.
    if (width) *width = m_width;
    if (height) *height = m_height;
    if (m_image.empty() || !buf || size < 0 || static_cast<size_t>(size) < m_image.size()) return FRAMEKIT_ERR;
    memcpy(buf, m_image.data(), m_image.size());
    return FRAMEKIT_OK;
}

void PlayHandle::GetStats(FRAMEKIT_PLAY_STATS* out) {
    std::lock_guard<std::recursive_mutex> lk(m_lock);
    *out = m_stats;
}

// ---- File playback ----

void PlayHandle::StartPlayer() {
    // Assigning to a std::thread that is still joinable ends the program, so an earlier thread is
    // joined first. Only then may m_stopPlayer go back to false.
    StopPlayer();
    {
        std::lock_guard<std::mutex> q(m_queueMutex);
        m_stopPlayer = false;
        m_rebase = true;
    }
    m_player = std::thread([this] { PlayerLoop(); });
}

void PlayHandle::StopPlayer() {
    {
        std::lock_guard<std::mutex> q(m_queueMutex);
        // Set under the mutex so that the loop cannot test the flag, miss the change and then
        // sleep through the notification.
        m_stopPlayer = true;
    }
    m_queueCond.notify_all();
    if (m_player.joinable()) m_player.join();
}

// Holds m_queueMutex except while it waits or processes a frame. After each wait it starts over
// from the top, since the queue, the pause state or the rate may have changed meanwhile.
void PlayHandle::PlayerLoop() {
    using clock = std::chrono::steady_clock;
    clock::time_point baseWall{};
    uint64_t baseStamp = 0;
    std::unique_lock<std::mutex> q(m_queueMutex);
    while (!m_stopPlayer) {
        // A pending step lets a paused player run on until a video frame has used it up.
        if (m_queue.empty() || (m_paused && m_step == 0)) {
            m_queueCond.wait(q);
            continue;
        }
        QueuedFrame& front = m_queue.front();
        const bool video = front.type == FRAMEKIT_FRAME_I || front.type == FRAMEKIT_FRAME_P;
        // Only video is paced; audio and data leave as soon as they reach the front. A stepped
        // frame skips the pacing and is shown at once.
        if (video && m_step == 0) {
            // Pace by the stamps, at the rate; a jump restarts the clock.
            if (m_rebase || front.stamp < baseStamp || front.stamp - baseStamp > kMaxGapUs * m_rate) {
                baseWall = clock::now();
                baseStamp = front.stamp;
                m_rebase = false;
            }
            // Each due time is counted from the base, so small delays do not add up. At rate 2, a
            // frame stamped 40000 us after the base is due 20 ms after baseWall.
            auto due = baseWall + std::chrono::microseconds((front.stamp - baseStamp) / static_cast<uint64_t>(m_rate));
            if (clock::now() < due) {
                m_queueCond.wait_until(q, due);
                continue;  // the queue may have changed (seek, reset)
            }
        }
        // Moved out of the queue before the unlock, so Input can add frames while this one is
        // decoded. The reference front is invalid after the pop, hence the use of f from here on.
        QueuedFrame f = std::move(front);
        m_queue.pop_front();
        m_queuedBytes -= f.bytes.size();
        if (video) --m_queuedVideo;
        if (video && m_step > 0) --m_step;
        // A skipped P frame has still been paced, and it is still recorded below; only its
        // decoding is left out.
        const bool skip = m_iframeOnly && f.type == FRAMEKIT_FRAME_P;
        q.unlock();
        {
            std::lock_guard<std::recursive_mutex> lk(m_lock);
            if (m_record.IsOpen()) m_record.Write(f.bytes.data(), static_cast<int>(f.bytes.size()), f.type, f.stamp);
            if (!skip) {
                int r = Process(reinterpret_cast<const uint8_t*>(f.bytes.data()), static_cast<int>(f.bytes.size()),
                                f.type, f.stamp);
                if (r == FRAMEKIT_ERR_DECODE) {
                    // No caller to reset for us: start again at the next key frame.
                    m_decoder.Reset();
                    m_keyWait = true;
                    ++m_stats.u64Resets;
                }
            }
        }
        q.lock();
    }
}

int PlayHandle::Pause(bool pause) {
    {
        std::lock_guard<std::mutex> q(m_queueMutex);
        // Resuming needs a new clock base: after a 10-second pause the old one would make the
        // waiting frames overdue, and they would rush out together. Steps left over from an
        // earlier pause are discarded.
        m_paused = pause;
        m_step = 0;
        m_rebase = true;
    }
    m_queueCond.notify_all();
    return FRAMEKIT_OK;
}

int PlayHandle::SetRate(int rate) {
    // The lower bound also keeps PlayerLoop from dividing by zero.
    if (rate < 1 || rate > 64) return FRAMEKIT_ERR;
    {
        std::lock_guard<std::mutex> q(m_queueMutex);
        m_rate = rate;
        // Without a new base the new rate would apply to the time already played and shift the
        // next due time.
        m_rebase = true;
    }
    m_queueCond.notify_all();
    return FRAMEKIT_OK;
}

int PlayHandle::SetIFrameOnly(bool on) {
    std::lock_guard<std::mutex> q(m_queueMutex);
    m_iframeOnly = on;
    return FRAMEKIT_OK;
}

int PlayHandle::SeekIFrame(uint64_t stampUs) {
    std::lock_guard<std::mutex> q(m_queueMutex);
    // The first queued key frame at or after the stamp.
    size_t at = m_queue.size();
    for (size_t i = 0; i < m_queue.size(); ++i)
        if (m_queue[i].type == FRAMEKIT_FRAME_I && m_queue[i].stamp >= stampUs) {
            at = i;
            break;
        }
    if (at == m_queue.size()) return FRAMEKIT_ERR;
    for (size_t i = 0; i < at; ++i) {
        // Both counters must follow each removal, because Input checks its limit against
        // m_queuedBytes and the host reads m_queuedVideo.
        m_queuedBytes -= m_queue.front().bytes.size();
        const int t = m_queue.front().type;
        if (t == FRAMEKIT_FRAME_I || t == FRAMEKIT_FRAME_P) --m_queuedVideo;
        m_queue.pop_front();
    }
    m_rebase = true;
    m_queueCond.notify_all();
    return FRAMEKIT_OK;
}

// Stamp of the access unit behind the last decoded picture; it survives a reset.
uint64_t PlayHandle::PlayStamp() {
    std::lock_guard<std::recursive_mutex> lk(m_lock);
    return m_shownStamp;
}

uint64_t PlayHandle::QueuedVideoFrames() {
    std::lock_guard<std::mutex> q(m_queueMutex);
    return m_queuedVideo;
}

// Scans the whole queue, since stamps need not be in order; 0 when it is empty.
uint64_t PlayHandle::MaxQueuedStamp() {
    std::lock_guard<std::mutex> q(m_queueMutex);
    uint64_t m = 0;
    for (const auto& f : m_queue) m = std::max(m, f.stamp);
    return m;
}

int PlayHandle::StepOne() {
    {
        std::lock_guard<std::mutex> q(m_queueMutex);
        if (!m_paused) return FRAMEKIT_ERR;
        // Steps add up, and one made on an empty queue waits for the next video frame.
        ++m_step;
    }
    m_queueCond.notify_all();
    return FRAMEKIT_OK;
}

// Frames are written as they are, before decoding: on arrival in mode 0, at their play time in
// mode 1.
int PlayHandle::StartRecord(const char* path) {
    if (!path) return FRAMEKIT_ERR;
    std::lock_guard<std::recursive_mutex> lk(m_lock);
    return m_record.Open(path) ? FRAMEKIT_OK : FRAMEKIT_ERR_FILE;
}

int PlayHandle::StopRecord() {
    std::lock_guard<std::recursive_mutex> lk(m_lock);
    return m_record.Close() ? FRAMEKIT_OK : FRAMEKIT_ERR_FILE;
}

bool PlayHandle::IsRecording() {
    std::lock_guard<std::recursive_mutex> lk(m_lock);
    return m_record.IsOpen();
}

}  // namespace framekit
