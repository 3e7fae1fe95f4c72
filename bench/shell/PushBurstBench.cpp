// A key pressed in the K-line while quote-sim pushes as fast as the link
// reads it (its burst), against the same key while it pushes a trickle, in
// one run. The page holds the daily K-line, the quote table, the trend with
// its tick list and the tick chart of cu2602. Keys come from another thread
// at uneven times, as the window system's do; a key's wait runs from its
// arrival to the end of the chart's answer (the cross-hair moved). Reported:
// the waits' median and 95th percentile, their ratio to the quiet run's,
// the pushes read, and how often the windows drew (frames and drawings a
// second). On a loaded machine the GUI thread also waits for a processor:
// the processor time the thread spent from a key's arrival to its answer
// (its "cpu" wait) tells the program's own share of the wait from the
// system's, and the thread's share of a processor how busy the pushes keep
// it. Run with QT_QPA_PLATFORM=offscreen.
#include "SimProgram.h"
#include "platform/FrameDraw.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include <pthread.h>
#include <time.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kKeys = 200;
// A trickle: the quiet run's pushes, about one quote a second.
constexpr int kQuietRate = 1;

int64_t NowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

int64_t CpuNs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Hands each key to the chart and notes how long it waited for its answer.
struct KeyDesk {
    HWND chart = nullptr;
    std::vector<double> waitsMs;
    // The GUI thread's processor time when each key was posted, and what it
    // spent from then to the answer.
    clockid_t guiClock{};
    std::vector<int64_t> cpuAtPost = std::vector<int64_t>(kKeys);
    std::vector<double> cpuWaitsMs;

    static LRESULT Proc(HWND h, UINT msg, WPARAM w, LPARAM l)
    {
        auto* self = reinterpret_cast<KeyDesk*>(GetWindowLongPtr(h, GWLP_USERDATA));
        if (msg == WM_NCCREATE) {
            SetWindowLongPtr(h, GWLP_USERDATA,
                             reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCT*>(l)->lpCreateParams));
        } else if (msg == WM_KEYDOWN && self) {
            SendMessage(self->chart, WM_KEYDOWN, w, 0);
            SendMessage(self->chart, WM_KEYUP, w, 0);
            self->waitsMs.push_back(double(NowNs() - int64_t(l)) / 1e6);
            const size_t k = self->cpuWaitsMs.size();
            self->cpuWaitsMs.push_back(k < self->cpuAtPost.size()
                                           ? double(CpuNs(self->guiClock) - self->cpuAtPost[k]) / 1e6
                                           : 0);
            return 0;
        }
        return DefWindowProc(h, msg, w, l);
    }

    HWND Create()
    {
        static const bool registered = [] {
            WNDCLASS wc{};
            wc.lpfnWndProc = &KeyDesk::Proc;
            wc.lpszClassName = "KtBenchKeyDesk";
            return RegisterClass(&wc) != 0;
        }();
        (void)registered;
        return CreateWindowEx(0, "KtBenchKeyDesk", "keys", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, this);
    }
};

TTechForm* ChartOf(TMultiViewMain* page)
{
    for (int i = 0; page && i < page->Panes.GetSize(); ++i)
        if (auto* chart = dynamic_cast<TTechForm*>(page->Panes.GetAt(i)))
            return chart;
    return nullptr;
}

struct Run {
    std::vector<double> waitsMs, cpuWaitsMs;
    double seconds = 0, guiCpuSeconds = 0;
    FrameDrawStats draws;
    long long subRecords = 0;
};

// kKeys keys from another thread, 20 to 60 ms apart, with the sim pushing at rate.
Run PressKeys(int rate)
{
    simprogram::Program& program = simprogram::TheProgram();
    program.ShowPage("..\\cfg\\pushburst.ppg");
    TTechForm* chart = ChartOf(program.Frame()->Page());
    Run run;
    if (!chart)
        return run;
    // The cross-hair on, so that each key moves it.
    chart->ActivatePane();
    SendMessage(chart->Handle(), WM_KEYDOWN, VK_LEFT, 0);
    program.Pushes().SetPushRate(rate);
    simprogram::Pump([] { return false; }, 500);
    KeyDesk desk;
    desk.chart = chart->Handle();
    pthread_getcpuclockid(pthread_self(), &desk.guiClock);
    const int64_t cpuBefore = CpuNs(desk.guiClock);
    HWND keys = desk.Create();
    const FrameDrawStats before = GetFrameDrawStats();
    const long long sentBefore = program.Pushes().GetStats().subRecordsSent;
    const auto start = Clock::now();
    std::atomic<bool> stop{false};
    std::thread presser([&] {
        std::mt19937 random(7);
        for (int k = 0; k < kKeys && !stop; ++k) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 41));
            // Keys are answered in the order they were posted: the desk finds its slot by count.
            desk.cpuAtPost[size_t(k)] = CpuNs(desk.guiClock);
            PostMessage(keys, WM_KEYDOWN, k % 2 ? VK_RIGHT : VK_LEFT, LPARAM(NowNs()));
        }
    });
    const auto limit = start + std::chrono::seconds(60);
    UINT_PTR waker = SetTimer(nullptr, 0, 100, nullptr);
    RunModalLoop([&] { return desk.waitsMs.size() >= size_t(kKeys) || Clock::now() > limit; });
    KillTimer(nullptr, waker);
    stop = true;
    presser.join();
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    run.guiCpuSeconds = double(CpuNs(desk.guiClock) - cpuBefore) / 1e9;
    run.cpuWaitsMs = desk.cpuWaitsMs;
    const FrameDrawStats after = GetFrameDrawStats();
    run.draws = {after.frames - before.frames, after.drawings - before.drawings};
    run.subRecords = program.Pushes().GetStats().subRecordsSent - sentBefore;
    run.waitsMs = desk.waitsMs;
    program.Pushes().SetPushRate(kQuietRate);
    DestroyWindow(keys);
    return run;
}

double Percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

void BM_KeyWaitUnderPushBurst(benchmark::State& state)
{
    Run quiet, burst;
    for (auto _ : state) {
        quiet = PressKeys(kQuietRate);
        burst = PressKeys(0);
    }
    if (quiet.waitsMs.size() < size_t(kKeys) || burst.waitsMs.size() < size_t(kKeys)) {
        state.SkipWithError("keys went unanswered");
        return;
    }
    const double quietP95 = Percentile(quiet.waitsMs, 0.95), burstP95 = Percentile(burst.waitsMs, 0.95);
    state.counters["quiet_p50_ms"] = Percentile(quiet.waitsMs, 0.5);
    state.counters["quiet_p95_ms"] = quietP95;
    state.counters["burst_p50_ms"] = Percentile(burst.waitsMs, 0.5);
    state.counters["burst_p95_ms"] = burstP95;
    state.counters["p95_ratio"] = quietP95 > 0 ? burstP95 / quietP95 : 0.0;
    const double quietCpuP95 = Percentile(quiet.cpuWaitsMs, 0.95), burstCpuP95 = Percentile(burst.cpuWaitsMs, 0.95);
    state.counters["quiet_cpu_p95_ms"] = quietCpuP95;
    state.counters["burst_cpu_p95_ms"] = burstCpuP95;
    state.counters["cpu_p95_ratio"] = quietCpuP95 > 0 ? burstCpuP95 / quietCpuP95 : 0.0;
    state.counters["quiet_gui_cpu_share"] = quiet.guiCpuSeconds / quiet.seconds;
    state.counters["burst_gui_cpu_share"] = burst.guiCpuSeconds / burst.seconds;
    state.counters["burst_pushes_per_s"] = double(burst.subRecords) / burst.seconds;
    state.counters["burst_frames_per_s"] = double(burst.draws.frames) / burst.seconds;
    state.counters["burst_drawings_per_s"] = double(burst.draws.drawings) / burst.seconds;
    state.counters["frame_rate"] = 1000.0 / kFrameIntervalMs;
    state.SetLabel(std::to_string(kKeys) + " keys each, K-line, quote table, trend, tick chart");
}
BENCHMARK(BM_KeyWaitUnderPushBurst)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
