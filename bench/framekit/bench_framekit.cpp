// Decoding and display through framekit.
//  - 1080p: 250 pictures (10 s) of a 25 fps 1920x1080 libx264 clip through a play
//    handle (decode, RGB conversion into the frame sink: the display path
//    without a window), and through the decoder alone, against the ffmpeg
//    program decoding the same stream to its null output on one thread in
//    the same run (skipped when ffmpeg is not installed). Counters: pictures
//    per second and CPU per picture; the ratio is framekit's CPU per picture
//    over ffmpeg's.
//  - Paint: the UI thread's share of display, a 1080p picture drawn scaled
//    (smooth) into a 960x540 view as the view widget paints it.
//  - Live views: N play handles, each fed a 352x288 clip at 25 fps from its
//    own thread (as N socket threads would) for 2 s; counts the views that
//    decoded at least 90 % of their pictures in time.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

#include "framekit/VideoDecoder.h"
#include "framekit/framekit.h"
#include "sim/media/FakeMediaServer.h"

namespace {

double ProcessCpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

const std::vector<std::string>& Clip1080() {
    // 10 s, so that the ffmpeg program's start-up weighs little.
    static std::vector<std::string> aus = sim::EncodeVideoClip("libx264", 1920, 1080, 250, 50);
    return aus;
}

const std::vector<std::string>& Clip288() {
    static std::vector<std::string> aus = sim::EncodeVideoClip("libx264", 352, 288, 50, 25);
    return aus;
}

int TypeOf(const std::string& au) { return sim::IsKeyAccessUnit(au) ? FRAMEKIT_FRAME_I : FRAMEKIT_FRAME_P; }

void BM_Framekit1080pDecodeDisplay(benchmark::State& state) {
    const auto& aus = Clip1080();
    FRAMEKIT_Initialize(0);
    FRAMEKIT_HANDLE h = nullptr;
    FRAMEKIT_OpenPlayHandle(0, &h);
    FRAMEKIT_OpenStream(h, 0, 0, 2097152, 0);
    size_t pictures = 0;
    const double cpu0 = ProcessCpuSeconds();
    for (auto _ : state) {
        FRAMEKIT_ResetStream(h);
        for (const auto& au : aus) FRAMEKIT_InputFrameData(h, au.data(), static_cast<int>(au.size()), TypeOf(au), 0, 0);
        pictures += aus.size();
    }
    const double cpu = ProcessCpuSeconds() - cpu0;
    state.counters["pictures_per_s"] = benchmark::Counter(static_cast<double>(pictures), benchmark::Counter::kIsRate);
    state.counters["cpu_ms_per_picture"] = cpu * 1000 / static_cast<double>(pictures);
    FRAMEKIT_ClosePlayHandle(h);
}
BENCHMARK(BM_Framekit1080pDecodeDisplay)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_Framekit1080pDecoderOnly(benchmark::State& state) {
    const auto& aus = Clip1080();
    framekit::VideoDecoder dec;
    size_t pictures = 0;
    const double cpu0 = ProcessCpuSeconds();
    for (auto _ : state) {
        dec.Reset();
        for (const auto& au : aus)
            dec.Decode(reinterpret_cast<const uint8_t*>(au.data()), static_cast<int>(au.size()), 0,
                       [&](const AVFrame*) { ++pictures; });
    }
    const double cpu = ProcessCpuSeconds() - cpu0;
    state.counters["pictures_per_s"] = benchmark::Counter(static_cast<double>(pictures), benchmark::Counter::kIsRate);
    state.counters["cpu_ms_per_picture"] = cpu * 1000 / static_cast<double>(pictures);
}
BENCHMARK(BM_Framekit1080pDecoderOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The ffmpeg program on the same stream: `ffmpeg -threads 1 -i clip -f null -`.
void BM_Ffmpeg1080pNullBaseline(benchmark::State& state) {
    if (system("command -v ffmpeg > /dev/null 2>&1") != 0) {
        state.SkipWithError("ffmpeg not installed");
        return;
    }
    const std::string path = "/tmp/bench-framekit-" + std::to_string(getpid()) + ".h264";
    {
        std::ofstream f(path, std::ios::binary);
        for (const auto& au : Clip1080()) f << au;
    }
    const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -f h264 -i " + path +
                            " -f null - > /dev/null 2>&1";
    size_t pictures = 0;
    rusage r0{}, r1{};
    getrusage(RUSAGE_CHILDREN, &r0);
    for (auto _ : state) {
        if (system(cmd.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed");
            break;
        }
        pictures += Clip1080().size();
    }
    getrusage(RUSAGE_CHILDREN, &r1);
    unlink(path.c_str());
    auto sec = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    const double cpu = sec(r1.ru_utime) - sec(r0.ru_utime) + sec(r1.ru_stime) - sec(r0.ru_stime);
    state.counters["pictures_per_s"] = benchmark::Counter(static_cast<double>(pictures), benchmark::Counter::kIsRate);
    if (pictures) state.counters["cpu_ms_per_picture"] = cpu * 1000 / static_cast<double>(pictures);
}
BENCHMARK(BM_Ffmpeg1080pNullBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_Paint1080pInto960x540(benchmark::State& state) {
    QImage picture(1920, 1080, QImage::Format_RGB32);
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 1920; ++x) picture.setPixel(x, y, qRgb(x & 0xFF, y & 0xFF, (x + y) & 0xFF));
    QImage view(960, 540, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter p(&view);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(0, 0, 960, 540), picture);
        p.end();
        benchmark::DoNotOptimize(view.constBits());
    }
    state.counters["paints_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Paint1080pInto960x540)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LiveViews352x288(benchmark::State& state) {
    const int views = static_cast<int>(state.range(0));
    const auto& aus = Clip288();
    FRAMEKIT_Initialize(0);
    int keptUp = 0;
    for (auto _ : state) {
        std::vector<FRAMEKIT_HANDLE> handles(static_cast<size_t>(views));
        for (auto& h : handles) {
            FRAMEKIT_OpenPlayHandle(0, &h);
            FRAMEKIT_OpenStream(h, 0, 0, 2097152, 0);
        }
        std::atomic<int> ok{0};
        std::vector<std::thread> threads;
        for (int v = 0; v < views; ++v)
            threads.emplace_back([&, v] {
                // 2 s at 25 fps; a picture is in time when it is decoded
                // before the next one is due.
                const auto start = std::chrono::steady_clock::now();
                int inTime = 0;
                for (int i = 0; i < 50; ++i) {
                    const auto due = start + std::chrono::milliseconds(40 * i);
                    std::this_thread::sleep_until(due);
                    const std::string& au = aus[static_cast<size_t>(i) % aus.size()];
                    FRAMEKIT_InputFrameData(handles[static_cast<size_t>(v)], au.data(), static_cast<int>(au.size()),
                                            TypeOf(au), 0, 0);
                    if (std::chrono::steady_clock::now() < due + std::chrono::milliseconds(40)) ++inTime;
                }
                if (inTime >= 45) ++ok;
            });
        for (auto& t : threads) t.join();
        for (auto h : handles) FRAMEKIT_ClosePlayHandle(h);
        keptUp = ok.load();
    }
    state.counters["views"] = views;
    state.counters["views_at_25fps"] = keptUp;
}
BENCHMARK(BM_LiveViews352x288)->Arg(64)->Arg(256)->Arg(512)->Arg(1024)->Arg(1536)->Arg(2048)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
