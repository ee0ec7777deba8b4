#include "framekit/AudioDevice.h"

#include <atomic>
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
        if (count > 0) m_played += static_cast<uint64_t>(count);
    }
    uint64_t Played() const override { return m_played.load(); }

private:
    std::atomic<uint64_t> m_played{0};
};

// Silence in 20 ms pieces at the real pace, from its own thread.
class NullInput : public AudioInput {
public:
    ~NullInput() override { Stop(); }
    bool Start(Sink sink) override {
        Stop();
        m_stop = false;
        m_thread = std::thread([this, sink = std::move(sink)] {
            std::vector<int16_t> silence(160, 0);
            auto next = std::chrono::steady_clock::now();
            std::unique_lock<std::mutex> lk(m_mutex);
            while (!m_stop) {
                next += std::chrono::milliseconds(20);
                if (m_cond.wait_until(lk, next, [this] { return m_stop; })) break;
                lk.unlock();
                sink(silence.data(), static_cast<int>(silence.size()));
                lk.lock();
            }
        });
        return true;
    }
    void Stop() override {
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            m_stop = true;
        }
        m_cond.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_stop = true;
    std::thread m_thread;
};

}  // namespace

void SetAudioDeviceKind(int kind) { g_kind = kind == 1 ? 1 : 0; }
int AudioDeviceKind() { return g_kind.load(); }

std::unique_ptr<AudioOutput> MakeAudioOutput() {
    if (g_kind.load() == 1) {
        if (auto o = MakeQtAudioOutput()) return o;
    }
    return std::make_unique<NullOutput>();
}

std::unique_ptr<AudioInput> MakeAudioInput() {
    if (g_kind.load() == 1) {
        if (auto i = MakeQtAudioInput()) return i;
    }
    return std::make_unique<NullInput>();
}

}  // namespace framekit
