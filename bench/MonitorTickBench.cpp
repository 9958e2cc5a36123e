// One tick of the sensor monitor at its heaviest format, 600 dpi colour duplex, against the
// 100 ms the tick has: the 8-line strip read from the built-in simulated scanner (the command
// round trips, the 12-bit unpacking and averaging), the statistics the window shows, and the
// three series drawn into the graph's back buffer. The simulator's own time (everything
// inside the transport) is reported apart, since a real scanner replaces it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "Scanner/CScannerCorvid.h"
#include "commands/CSetting.h"
#include "device/CCommandObject.h"
#include "service/CDunlinsMonitor.h"
#include "service/CDunlinsStripView.h"
#include "service/qt/CDrawGraph.h"
#include "sim/CDeviceSelection.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kTickSeconds = 0.1;

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// Passes every call on and adds up the time spent inside: the simulated scanner's share.
class CTimedTransport : public CCommandObject {
public:
    explicit CTimedTransport(std::unique_ptr<CCommandObject> inner) : inner_(std::move(inner)) {
        inner_->SetWantedNameProvider([this](int index) { return WantedDeviceName(index); });
    }

    double Spent() const { return spent_; }
    void ResetSpent() { spent_ = 0; }

    bool Open() override {
        const bool opened = inner_->Open();
        SetDeviceName(inner_->DeviceName());
        return opened;
    }
    void Close() override { inner_->Close(); }
    int DataIn(const CCDB& cdb, Byte* data, std::size_t length) override {
        return Timed([&] { return inner_->DataIn(cdb, data, length); });
    }
    int DataOut(const CCDB& cdb, const Byte* data, std::size_t length) override {
        return Timed([&] { return inner_->DataOut(cdb, data, length); });
    }
    int NoData(const CCDB& cdb) override {
        return Timed([&] { return inner_->NoData(cdb); });
    }
    void Rescan() override { inner_->Rescan(); }
    std::uint32_t StatusWord() override { return inner_->StatusWord(); }
    bool WantedDevicePresent() override { return inner_->WantedDevicePresent(); }

private:
    template <typename Call>
    int Timed(Call call) {
        const auto start = Clock::now();
        struct AddOnExit {
            double& total;
            Clock::time_point start;
            ~AddOnExit() { total += Seconds(start); }
        } add{spent_, start};
        return call();
    }

    std::unique_ptr<CCommandObject> inner_;
    double spent_ = 0;
};

// A private folder for the simulator's state, removed afterwards.
class BenchFolder {
public:
    BenchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "hxd118-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a temporary folder");
        }
        path_ = pattern;
    }
    ~BenchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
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
    auto timed = std::make_unique<CTimedTransport>(std::move(transports.stillImage));
    CTimedTransport& transport = *timed;
    CScannerCorvid scanner(std::move(timed), std::move(transports.aspi));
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
    double simulatorTotal = 0;
    double viewTotal = 0;
    double drawTotal = 0;
    std::size_t columns = 0;
    for (auto _ : state) {
        transport.ResetSpent();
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
        benchmark::DoNotOptimize(view.frontText.data());

        readTotal += std::chrono::duration<double>(read - start).count();
        simulatorTotal += transport.Spent();
        viewTotal += std::chrono::duration<double>(viewed - read).count();
        drawTotal += std::chrono::duration<double>(drawn - viewed).count();
        columns = strip->buffer.Columns();
        state.SetIterationTime(Seconds(start));
    }
    const double ticks = static_cast<double>(state.iterations()) * kTickSeconds;
    const double tool = readTotal - simulatorTotal + viewTotal + drawTotal;
    state.counters["tick/100ms"] = (readTotal + viewTotal + drawTotal) / ticks;
    state.counters["tool/100ms"] = tool / ticks;
    state.counters["simulator/100ms"] = simulatorTotal / ticks;
    state.counters["read-sim/100ms"] = (readTotal - simulatorTotal) / ticks;
    state.counters["statistics/100ms"] = viewTotal / ticks;
    state.counters["draw/100ms"] = drawTotal / ticks;
    state.counters["columns"] = static_cast<double>(columns);
}
BENCHMARK(MonitorTick)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
