/*
 * Picks a sound device for each new output or input and supplies the ones that need no hardware. A
 * named file comes first, then the Qt device when kind 1 is set and one can be made, then a
 * counting output or a paced silent input. The choice is read once, when the Make function runs,
 * so later setter calls do not touch devices already made. The kind is atomic, and the two file
 * names share one lock.
 */
#include "framekit/AudioDevice.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace framekit {

namespace {

std::atomic<int> g_kind{0};

class NullOutput : public AudioOutput {
public:
    void Write(const int16_t*, int count) override {
        // A negative count must be kept out: cast to unsigned it would add a huge number to the
        // total.
        if (count > 0) m_played += static_cast<uint64_t>(count);
    }
    uint64_t Played() const override { return m_played.load(); }

private:
    std::atomic<uint64_t> m_played{0};
};

// 20 ms pieces at the real pace, from its own thread: the given samples
// first (a capture file), silence after them (or throughout).
class PacedInput : public AudioInput {
public:
    explicit PacedInput(std::vector<int16_t> source = {}) : m_source(std::move(source)) {}
    ~PacedInput() override { Stop(); }
    bool Start(Sink sink) override {
        // Ends an earlier run first, since assigning to a std::thread that is still joinable
        // terminates the program. It also means no thread is reading m_stop when the next line
        // clears it.
        Stop();
        m_stop = false;
        m_thread = std::thread([this, sink = std::move(sink)] {
            constexpr size_t kPiece = 160;
            std::vector<int16_t> piece(kPiece, 0);
            size_t at = 0;
            auto next = std::chrono::steady_clock::now();
            std::unique_lock<std::mutex> lk(m_mutex);
            while (!m_stop) {
                // Each deadline is counted from the one before, not from the current time, so time
                // spent in the sink does not add up to drift.
                next += std::chrono::milliseconds(20);
                // True only when m_stop is set; a timeout gives false and lets the next piece go
                // out.
                if (m_cond.wait_until(lk, next, [this] { return m_stop; })) break;
                // The sink runs without the mutex, so Stop can set its flag while a piece is being
                // delivered.
                lk.unlock();
                std::fill(piece.begin(), piece.end(), 0);
                if (at < m_source.size()) {
                    // The last piece is padded by the zeros filled in above: 400 samples go out as
                    // 160, 160 and 80 plus 80 zeros, then silence.
                    const size_t n = std::min(kPiece, m_source.size() - at);
                    std::copy(m_source.begin() + static_cast<long>(at), m_source.begin() + static_cast<long>(at + n),
                              piece.begin());
                    at += n;
                }
                sink(piece.data(), static_cast<int>(piece.size()));
                lk.lock();
            }
        });
        return true;
    }
    void Stop() override {
        {
            // Setting the flag under the mutex keeps the wakeup from falling between the thread's
            // check and its wait. The join below waits for a sink call in progress, so Stop must
            // not be called from the sink itself.
            std::lock_guard<std::mutex> lk(m_mutex);
            m_stop = true;
        }
        m_cond.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }

private:
    const std::vector<int16_t> m_source;
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_stop = true;
    std::thread m_thread;
};

void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
// The top byte is widened before the shift, as a value of 128 or more would overflow a signed int.
uint32_t GetU32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// A WAV file (16-bit 8 kHz mono) of everything written; the sizes in its
// head are brought up to date after every write, so the file is whole even
// when the program ends without closing the output.
class FileOutput : public AudioOutput {
public:
    explicit FileOutput(const std::string& path) : m_file(std::fopen(path.c_str(), "wb")) {
        // With the sizes still 0 this already makes a valid, empty WAV file.
        if (m_file) WriteHead();
    }
    ~FileOutput() override {
        if (m_file) std::fclose(m_file);
    }
    bool IsOpen() const { return m_file != nullptr; }
    void Write(const int16_t* samples, int count) override {
        if (count <= 0 || !samples) return;
        std::lock_guard<std::mutex> lk(m_mutex);
        m_played += static_cast<uint64_t>(count);
        if (!m_file) return;
        // WriteHead leaves the position at byte 44, so each write has to seek back to the end or
        // it would overwrite earlier samples.
        std::fseek(m_file, 0, SEEK_END);
        std::fwrite(samples, sizeof(int16_t), static_cast<size_t>(count), m_file);
        m_bytes += static_cast<uint32_t>(count) * 2;
        WriteHead();
    }
    uint64_t Played() const override {
        std::lock_guard<std::mutex> lk(m_mutex);
        return m_played;
    }

private:
    void WriteHead() {
        uint8_t h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                         1,   0,   1,   0,   0, 0, 0, 0, 0,   0,   0,   0,   2,   0,   16,  0,   'd', 'a', 't', 'a'};
        // The RIFF size leaves out its own first 8 bytes, hence 44 - 8 = 36 plus the data. After
        // 160 samples m_bytes is 320, so offset 4 holds 356 and offset 40 holds 320.
        PutU32(h + 4, 36 + m_bytes);
        PutU32(h + 24, 8000);
        PutU32(h + 28, 16000);
        PutU32(h + 40, m_bytes);
        std::fseek(m_file, 0, SEEK_SET);
        std::fwrite(h, 1, sizeof(h), m_file);
        std::fflush(m_file);
    }
    mutable std::mutex m_mutex;
    std::FILE* m_file;
    uint32_t m_bytes = 0;
    uint64_t m_played = 0;
};

std::mutex g_fileLock;
std::string g_captureFile;
std::string g_outputFile;

// Takes a reference so that the copy is made under the lock; a by-value parameter would be copied
// before it is held.
std::string FileOf(const std::string& which) {
    std::lock_guard<std::mutex> lk(g_fileLock);
    return which;
}

}  // namespace

void SetAudioDeviceKind(int kind) { g_kind = kind == 1 ? 1 : 0; }
int AudioDeviceKind() { return g_kind.load(); }

std::unique_ptr<AudioOutput> MakeAudioOutput() {
    const std::string file = FileOf(g_outputFile);
    if (!file.empty()) {
        auto o = std::make_unique<FileOutput>(file);
        // A file that cannot be opened falls through to the device choice, so the caller gets an
        // output in every case.
        if (o->IsOpen()) return o;
    }
    if (g_kind.load() == 1) {
        if (auto o = MakeQtAudioOutput()) return o;
    }
    return std::make_unique<NullOutput>();
}

std::unique_ptr<AudioInput> MakeAudioInput() {
    const std::string file = FileOf(g_captureFile);
    if (!file.empty()) {
        std::vector<int16_t> pcm;
        // Unlike the output, an unreadable or unsuitable capture file gives null rather than
        // another device.
        if (!ReadPcmFile(file, &pcm)) return nullptr;
        return std::make_unique<PacedInput>(std::move(pcm));
    }
    if (g_kind.load() == 1) {
        if (auto i = MakeQtAudioInput()) return i;
    }
    return std::make_unique<PacedInput>();
}

void SetCaptureFile(const std::string& path) {
    std::lock_guard<std::mutex> lk(g_fileLock);
    g_captureFile = path;
}

void SetOutputFile(const std::string& path) {
    std::lock_guard<std::mutex> lk(g_fileLock);
    g_outputFile = path;
}

bool ReadPcmFile(const std::string& path, std::vector<int16_t>* samples) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<uint8_t> bytes;
    uint8_t buf[4096];
    size_t n;
    // A capture file is speech of a few seconds: 64 MB (over an hour) is plenty.
    while ((n = std::fread(buf, 1, sizeof(buf), f)) > 0 && bytes.size() < (64u << 20))
        bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    // Without a RIFF/WAVE head these bounds stay as they are and the whole file is taken as raw
    // PCM.
    size_t begin = 0, end = bytes.size();
    if (bytes.size() >= 12 && memcmp(bytes.data(), "RIFF", 4) == 0 && memcmp(bytes.data() + 8, "WAVE", 4) == 0) {
        bool fmtOk = false, found = false;
        size_t at = 12;
        while (at + 8 <= bytes.size()) {
            const uint32_t size = GetU32(&bytes[at + 4]);
            const size_t body = at + 8;
            const size_t avail = bytes.size() - body;
            if (memcmp(&bytes[at], "fmt ", 4) == 0 && size >= 16 && avail >= 16) {
                const uint8_t* p = &bytes[body];
                // Checks format tag 1 (PCM), one channel, 8000 Hz and 16 bits, at offsets 0, 2, 4
                // and 14 of the chunk body.
                fmtOk = GetU16(p) == 1 && GetU16(p + 2) == 1 && GetU32(p + 4) == 8000 && GetU16(p + 14) == 16;
            } else if (memcmp(&bytes[at], "data", 4) == 0) {
                begin = body;
                // A data size larger than the file is cut to what is there: 1000 claimed with 600
                // bytes left gives 600. The search ends here, so the fmt chunk has to come before
                // the data chunk.
                end = body + std::min<size_t>(size, avail);
                found = true;
                break;
            }
            if (size > avail) break;
            // RIFF chunks are padded to an even length: a 5-byte chunk at 12 has its body at 20
            // and the next chunk at 26.
            at = body + size + (size & 1);
        }
        if (!fmtOk || !found) return false;
    }
    // Replaces what the vector held; an odd last byte is dropped, so 321 bytes give 160 samples.
    samples->resize((end - begin) / 2);
    if (!samples->empty()) memcpy(samples->data(), bytes.data() + begin, samples->size() * 2);
    return true;
}

}  // namespace framekit
