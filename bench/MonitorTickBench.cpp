// One tick of the sensor monitor at its heaviest format, 600 dpi colour duplex, against the
// 100 ms the tick has: the 8-line strip read from the built-in simulated scanner (the command
// round trips, the 12-bit unpacking and averaging), the statistics the window shows, and the
// three series drawn into the graph's back buffer. The simulated scanner's own time (inside
// its driver's control function) is reported apart, since a real scanner replaces it.
#include <benchmark/benchmark.h>

#include <time.h>

#include <QApplication>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "BenchFolder.h"
#include "Scanner/CScannerCorvid.h"
#include "commands/CSetting.h"
#include "device/CCommandObject.h"
#include "device/CSTIIF.h"
#include "device/IStiDevice.h"
#include "device/IStillImage.h"
#include "device/IStillImageSystem.h"
#include "devicechoice/CDeviceSelection.h"
#include "service/CDunlinsMonitor.h"
#include "service/CDunlinsStripView.h"
#include "service/qt/CDrawGraph.h"
#include "sim/CSimStillImageSystem.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kTickSeconds = 0.1;

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// CPU time of the calling thread, or of the whole process, in seconds.
double CpuSeconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The time spent in calls, added up from whichever thread makes them: on the clock, and on
// the calling thread's CPU (which a loaded machine does not inflate).
class CTimeSpent {
public:
    template <typename Call>
    auto Measure(Call call) {
        struct AddOnExit {
            CTimeSpent& spent;
            Clock::time_point start;
            double cpuStart;
            ~AddOnExit() {
                spent.nanoseconds_ +=
                    std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start)
                        .count();
                spent.cpuNanoseconds_ += static_cast<std::int64_t>(
                    (::CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpuStart) * 1e9);
            }
        } add{*this, Clock::now(), CpuSeconds(CLOCK_THREAD_CPUTIME_ID)};
        ++calls_;
        return call();
    }
    double Seconds() const { return static_cast<double>(nanoseconds_.load()) * 1e-9; }
    double CpuSpent() const { return static_cast<double>(cpuNanoseconds_.load()) * 1e-9; }
    int Calls() const { return calls_.load(); }
    void Reset() {
        nanoseconds_ = 0;
        cpuNanoseconds_ = 0;
        calls_ = 0;
    }

private:
    std::atomic<std::int64_t> nanoseconds_{0};
    std::atomic<std::int64_t> cpuNanoseconds_{0};
    std::atomic<int> calls_{0};
};

// The transport as the scanner object sees it: its whole time, the tool's still-image
// transport and the simulated scanner behind it together.
class CTimedTransport : public CCommandObject {
public:
    CTimedTransport(std::unique_ptr<CCommandObject> inner, CTimeSpent& spent)
        : inner_(std::move(inner)), spent_(spent) {
        inner_->SetWantedNameProvider([this](int index) { return WantedDeviceName(index); });
    }

    bool Open() override {
        const bool opened = inner_->Open();
        SetDeviceName(inner_->DeviceName());
        return opened;
    }
    void Close() override { inner_->Close(); }
    int DataIn(const CCDB& cdb, Byte* data, std::size_t length) override {
        return spent_.Measure([&] { return inner_->DataIn(cdb, data, length); });
    }
    int DataOut(const CCDB& cdb, const Byte* data, std::size_t length) override {
        return spent_.Measure([&] { return inner_->DataOut(cdb, data, length); });
    }
    int NoData(const CCDB& cdb) override {
        return spent_.Measure([&] { return inner_->NoData(cdb); });
    }
    void Rescan() override { inner_->Rescan(); }
    std::uint32_t StatusWord() override { return inner_->StatusWord(); }
    bool WantedDevicePresent() override { return inner_->WantedDevicePresent(); }

private:
    std::unique_ptr<CCommandObject> inner_;
    CTimeSpent& spent_;
};

// The simulated scanner's driver with its control function timed: the simulator's share.
class CTimedDevice : public IStiDevice {
public:
    CTimedDevice(std::unique_ptr<IStiDevice> inner, CTimeSpent& spent)
        : inner_(std::move(inner)), spent_(spent) {}
    bool LockDevice(std::chrono::milliseconds timeout) override {
        return inner_->LockDevice(timeout);
    }
    bool UnLockDevice() override { return inner_->UnLockDevice(); }
    bool Escape(std::uint32_t code, void* in, std::uint32_t inSize, void* out,
                std::uint32_t outSize, std::uint32_t* returned) override {
        return spent_.Measure(
            [&] { return inner_->Escape(code, in, inSize, out, outSize, returned); });
    }

private:
    std::unique_ptr<IStiDevice> inner_;
    CTimeSpent& spent_;
};

class CTimedStillImage : public IStillImage {
public:
    CTimedStillImage(std::unique_ptr<IStillImage> inner, CTimeSpent& spent)
        : inner_(std::move(inner)), spent_(spent) {}
    bool GetDeviceList(std::vector<StiDeviceInformation>& devices) override {
        return inner_->GetDeviceList(devices);
    }
    std::unique_ptr<IStiDevice> CreateDevice(const std::string& internalName) override {
        auto device = inner_->CreateDevice(internalName);
        return device ? std::make_unique<CTimedDevice>(std::move(device), spent_) : nullptr;
    }

private:
    std::unique_ptr<IStillImage> inner_;
    CTimeSpent& spent_;
};

class CTimedStillImageSystem : public IStillImageSystem {
public:
    CTimedStillImageSystem(std::shared_ptr<IStillImageSystem> inner, CTimeSpent& spent)
        : inner_(std::move(inner)), spent_(spent) {}
    std::unique_ptr<IStillImage> CreateInstance() override {
        auto instance = inner_->CreateInstance();
        return instance ? std::make_unique<CTimedStillImage>(std::move(instance), spent_) : nullptr;
    }

private:
    std::shared_ptr<IStillImageSystem> inner_;
    CTimeSpent& spent_;
};

// The graph is a widget: it needs the application object (offscreen, no display needed).
void EnsureApplication() {
    static int argc = 1;
    static char name[] = "MonitorTickBench";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) {
        qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty()
                                       ? QByteArray("offscreen")
                                       : qgetenv("QT_QPA_PLATFORM"));
        static QApplication application(argc, argv);
    }
}

void MonitorTick(benchmark::State& state) {
    EnsureApplication();
    BenchFolder folder;
    CDeviceSelection::Options options;
    options.kind = CDeviceSelection::Kind::Sim;
    options.simState = folder.Path() / "state";
    auto transports = CDeviceSelection::Create(options);
    // The same still-image transport the selection builds, over a timed driver.
    CTimeSpent transportTime;
    CTimeSpent simulatorTime;
    auto system = std::make_shared<CTimedStillImageSystem>(
        std::make_shared<CSimStillImageSystem>(
            std::vector<std::shared_ptr<CSimScanner>>{transports.simulator}),
        simulatorTime);
    CScannerCorvid scanner(
        std::make_unique<CTimedTransport>(std::make_unique<CSTIIF>(system), transportTime),
        std::move(transports.aspi));
    scanner.SetDeviceNames({std::string(CScanner::kStillImageDeviceName)});
    if (!scanner.Open(0u)) {
        state.SkipWithError("the simulated scanner did not open");
        return;
    }

    // The monitor as the window opens it, switched to 600 dpi colour as its worker applies a
    // choice in the lists.
    CDunlinsMonitor monitor(scanner, nullptr, folder.Path());
    monitor.Open(false);
    scanner.ApplyItem(CSetting::kItemXResolution, 600);
    scanner.ApplyItem(CSetting::kItemSamplesPerPixel, 3);
    scanner.ApplyItem(CSetting::kItemAcquisitionMode, CDunlinsMonitor::kLitMode);

    // The monitor window's graph at its size on screen.
    CDrawGraph graph;
    graph.resize(520, 220);
    graph.SetFullScale(4096);
    graph.SetGridDivisions(2);

    double readTotal = 0;
    double transportTotal = 0;
    double simulatorTotal = 0;
    double cpuTotal = 0;
    double simulatorCpuTotal = 0;
    double viewTotal = 0;
    double drawTotal = 0;
    std::size_t columns = 0;
    int commands = 0;
    for (auto _ : state) {
        transportTime.Reset();
        simulatorTime.Reset();
        const double cpuStart = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const auto start = Clock::now();
        const auto strip = monitor.ReadStripForFile();
        const auto read = Clock::now();
        if (!strip || strip->buffer.Empty()) {
            state.SkipWithError("the strip read failed");
            return;
        }
        const CDunlinsStripView view = monitor.ViewOf(*strip);
        const auto viewed = Clock::now();
        graph.PlotThree(view.series.at(0), view.series.at(1), view.series.at(2),
                        CSumBuf::ShrinkMode::kAlternateMaxMin);
        const auto drawn = Clock::now();
        cpuTotal += CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpuStart;
        benchmark::DoNotOptimize(view.frontText.data());

        readTotal += std::chrono::duration<double>(read - start).count();
        transportTotal += transportTime.Seconds();
        simulatorTotal += simulatorTime.Seconds();
        simulatorCpuTotal += simulatorTime.CpuSpent();
        viewTotal += std::chrono::duration<double>(viewed - read).count();
        drawTotal += std::chrono::duration<double>(drawn - viewed).count();
        columns = strip->buffer.Columns();
        commands = transportTime.Calls();
        state.SetIterationTime(Seconds(start));
    }
    // Fractions of the 100 ms tick. tool = everything but the simulated scanner, which a
    // real scanner replaces: the still-image transport, the unpacking and averaging of the
    // read, the statistics (on the user-interface thread) and the drawing (likewise).
    const double ticks = static_cast<double>(state.iterations()) * kTickSeconds;
    const double tick = readTotal + viewTotal + drawTotal;
    state.counters["tick/100ms"] = tick / ticks;
    state.counters["simulator/100ms"] = simulatorTotal / ticks;
    state.counters["tool/100ms"] = (tick - simulatorTotal) / ticks;
    // The same on the CPU of all threads, which a busy machine does not inflate.
    state.counters["tick cpu/100ms"] = cpuTotal / ticks;
    state.counters["simulator cpu/100ms"] = simulatorCpuTotal / ticks;
    state.counters["tool cpu/100ms"] = (cpuTotal - simulatorCpuTotal) / ticks;
    state.counters["transport/100ms"] = (transportTotal - simulatorTotal) / ticks;
    state.counters["unpack/100ms"] = (readTotal - transportTotal) / ticks;
    state.counters["statistics/100ms"] = viewTotal / ticks;
    state.counters["draw/100ms"] = drawTotal / ticks;
    state.counters["columns"] = static_cast<double>(columns);
    state.counters["commands"] = commands;
}
BENCHMARK(MonitorTick)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
