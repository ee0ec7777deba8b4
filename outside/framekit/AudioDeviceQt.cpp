// Qt Multimedia sound devices. Each device lives on a QThread of its own
// with an event loop, as QAudioSink and QAudioSource require; Write hands
// the samples over through a queued call.
#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>

#include <atomic>
#include <mutex>

#include "framekit/AudioDevice.h"

namespace framekit {

namespace {

QAudioFormat pcmFormat() {
    QAudioFormat f;
    f.setSampleRate(8000);
    f.setChannelCount(1);
    f.setSampleFormat(QAudioFormat::Int16);
    return f;
}

// The sink is created, written to and deleted on m_thread only. Calls reach that thread through
// m_anchor, an object moved there so that functions invoked on it run in its event loop.
class QtOutput : public AudioOutput {
public:
    explicit QtOutput(const QAudioDevice& dev) {
        m_anchor.moveToThread(&m_thread);
        m_thread.start();
        // Blocks until the sink has been started, so Ok can read m_io as soon as the constructor
        // returns.
        QMetaObject::invokeMethod(
            &m_anchor,
            [this, dev] {
                m_sink = new QAudioSink(dev, pcmFormat());
                // In bytes: 8000 samples of 2 bytes make one second, and half of that is 8000
                // bytes.
                m_sink->setBufferSize(8000 * 2 / 2);  // 500 ms
                m_io = m_sink->start();
            },
            Qt::BlockingQueuedConnection);
    }
    ~QtOutput() override {
        // Queued writes posted earlier run before this call, so none of them finds a deleted sink.
        // m_io belongs to the sink and is only cleared.
        QMetaObject::invokeMethod(
            &m_anchor,
            [this] {
                if (m_sink) m_sink->stop();
                delete m_sink;
                m_sink = nullptr;
                m_io = nullptr;
            },
            Qt::BlockingQueuedConnection);
        // The thread must have ended before the members go, as destroying a running QThread aborts
        // the program.
        m_thread.quit();
        m_thread.wait();
    }
    bool Ok() const { return m_io != nullptr; }
    void Write(const int16_t* samples, int count) override {
        if (count <= 0) return;
        // A copy is needed because the queued call runs after Write has returned, when the caller
        // may have reused its buffer.
        QByteArray bytes(reinterpret_cast<const char*>(samples), count * 2);
        // Counts what was handed in, including samples the device later has no room for.
        m_played += static_cast<uint64_t>(count);
        QMetaObject::invokeMethod(
            &m_anchor,
            [this, bytes] {
                // A full device drops what does not fit: live audio must not lag.
                if (m_io && m_sink && m_sink->bytesFree() > 0)
                    m_io->write(bytes.constData(), std::min<qint64>(bytes.size(), m_sink->bytesFree()));
            },
            Qt::QueuedConnection);
    }
    uint64_t Played() const override { return m_played.load(); }

private:
    struct Anchor : QObject {};
    QThread m_thread;
    Anchor m_anchor;
    QAudioSink* m_sink = nullptr;
    QIODevice* m_io = nullptr;
    std::atomic<uint64_t> m_played{0};
};

class QtInput : public AudioInput {
public:
    explicit QtInput(const QAudioDevice& dev) : m_dev(dev) {
        m_anchor.moveToThread(&m_thread);
        m_thread.start();
    }
    ~QtInput() override {
        Stop();
        m_thread.quit();
        m_thread.wait();
    }
    // Returns false when the source gives no device to read from; the source object then stays
    // until the next Stop deletes it.
    bool Start(Sink sink) override {
        Stop();
        bool ok = false;
        QMetaObject::invokeMethod(
            &m_anchor,
            [this, sink, &ok] {
                m_source = new QAudioSource(m_dev, pcmFormat());
                m_io = m_source->start();
                if (!m_io) return;
                // With m_anchor as context the handler runs on m_thread, the same thread that Stop
                // uses to delete the source and clear m_pending.
                QObject::connect(m_io, &QIODevice::readyRead, &m_anchor, [this, sink] {
                    m_pending += m_io->readAll();
                    // 20 ms pieces, as the capture callback promises.
                    while (m_pending.size() >= 320) {
                        sink(reinterpret_cast<const int16_t*>(m_pending.constData()), 160);
                        m_pending.remove(0, 320);
                    }
                });
                ok = true;
            },
            Qt::BlockingQueuedConnection);
        return ok;
    }
    void Stop() override {
        // Because this blocks until m_thread has run it, no sink call is under way afterwards.
        // Calling it from the sink would deadlock. With nothing started it does no harm, as
        // deleting null has no effect.
        QMetaObject::invokeMethod(
            &m_anchor,
            [this] {
                if (m_source) m_source->stop();
                delete m_source;
                m_source = nullptr;
                m_io = nullptr;
                m_pending.clear();
            },
            Qt::BlockingQueuedConnection);
    }

private:
    struct Anchor : QObject {};
    QAudioDevice m_dev;
    QThread m_thread;
    Anchor m_anchor;
    QAudioSource* m_source = nullptr;
    QIODevice* m_io = nullptr;
    QByteArray m_pending;
};

}  // namespace

std::unique_ptr<AudioOutput> MakeQtAudioOutput() {
    if (!QCoreApplication::instance()) return nullptr;
    QAudioDevice dev = QMediaDevices::defaultAudioOutput();
    if (dev.isNull()) return nullptr;
    auto o = std::make_unique<QtOutput>(dev);
    // Null here lets MakeAudioOutput go on to its output without hardware.
    if (!o->Ok()) return nullptr;
    return o;
}

std::unique_ptr<AudioInput> MakeQtAudioInput() {
    if (!QCoreApplication::instance()) return nullptr;
    QAudioDevice dev = QMediaDevices::defaultAudioInput();
    if (dev.isNull()) return nullptr;
    return std::make_unique<QtInput>(dev);
}

}  // namespace framekit
