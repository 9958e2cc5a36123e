// What writing a command trace costs a 600 dpi duplex colour scan (the most data a page can
// bring), as ratios of the same scan with and without the trace, measured in the same run:
// - SimScan: hxd118ctl's scan on the simulated scanner, which makes every page in the
//   tool's process while the tool reads it, as fast as the processor allows; it is what a
//   user of the simulator sees.
// - ToolSide: the same scan against a transport that answers from a recording of it at
//   once, so that only the tool's own work (reading, decoding, writing the bitmaps) is left
//   to compare the trace's cost with.
// - PaperPaced: ToolSide, but the answers come no sooner than a scanner could send them: a
//   page's lines exist only once the paper has carried them past the sensors, at the
//   simulated unit's paper speed (the same at every resolution, so the pace is the fastest a
//   600 dpi page could come). This is the scan a user of a real scanner waits for; the two
//   above deliver pages faster than any paper moves and leave the trace no idle time.
// - PaperPacedBusy: PaperPaced while another process keeps one core busy, as a technician's
//   laptop rarely is idle: the trace's compression then has only the time the scan and that
//   process leave it.
// All report the ratio of wall time (what the user waits) and of the process's CPU time
// (all threads, the trace's background compression included). A loaded machine stretches
// wall times; the CPU ratio is the steadier measure of the work the trace adds. Plain and
// traced scans take turns, so that both meet the same load.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "BenchFolder.h"
#include "cli/CCtlApp.h"
#include "cli/CtlDevice.h"
#include "device/CCmdError.h"
#include "device/CTraceLine.h"
#include "device/CTracingTransport.h"
#include "sim/CSimConfig.h"

namespace {

namespace fs = std::filesystem;

struct Cost {
    double wall = 0;
    double cpu = 0;
};

double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A scan changes the scanner (it feeds a sheet) and needs a key: the runs find one in a key
// file of the benchmark's own, as on a computer set up for the tool.
CCtlEnvironment WithKey() {
    static const BenchFolder folder;
    CCtlEnvironment environment;
    environment.keyFile = folder.Path() / "hxd118ctl.key";
    if (!fs::exists(environment.keyFile)) {
        std::ofstream(environment.keyFile) << "EGRET\n";
    }
    return environment;
}

int Ctl(const std::vector<std::string>& args, CCtlContext::ScannerFactory factory = {}) {
    std::ostringstream out;
    std::ostringstream err;
    CCtlApp app(out, err, WithKey(), std::move(factory));
    const int status = app.Run(args);
    if (status != 0) {
        throw std::runtime_error("hxd118ctl failed: " + err.str());
    }
    return status;
}

template <typename Run>
Cost Measure(Run&& run) {
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    run();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count(),
            CpuSeconds() - cpuStart};
}

// The scanner of the simulator in folder, with a sheet on its tray.
std::vector<std::string> SimLine(const fs::path& folder) {
    return {"--device", "sim", "--sim-state", (folder / "state").string()};
}

std::vector<std::string> With(std::vector<std::string> line, const std::vector<std::string>& more) {
    line.insert(line.end(), more.begin(), more.end());
    return line;
}

const std::vector<std::string> kScan = {"scan", "--dpi", "600", "--duplex", "--color", "--out"};

void Report(benchmark::State& state, const Cost& plain, const Cost& traced, double traceBytes) {
    state.counters["traced/untraced wall"] = traced.wall / plain.wall;
    state.counters["traced/untraced cpu"] = traced.cpu / plain.cpu;
    state.counters["untraced s"] = plain.wall / static_cast<double>(state.iterations());
    state.counters["traced s"] = traced.wall / static_cast<double>(state.iterations());
    state.counters["trace MB"] = traceBytes / 1e6;
}

void SimScan(benchmark::State& state) {
    BenchFolder folder;
    const auto sim = SimLine(folder.Path());
    const auto trace = folder.Path() / "scan.trace";
    Cost plain;
    Cost traced;
    for (auto _ : state) {
        Ctl(With(sim, {"sim", "paper", "2"}));
        const Cost a =
            Measure([&] { Ctl(With(sim, With(kScan, {(folder.Path() / "a").string()}))); });
        const Cost b = Measure([&] {
            Ctl(With(sim, With({"--trace", trace.string()},
                               With(kScan, {(folder.Path() / "b").string()}))));
        });
        plain.wall += a.wall, plain.cpu += a.cpu;
        traced.wall += b.wall, traced.cpu += b.cpu;
        state.SetIterationTime(b.wall);
    }
    Report(state, plain, traced, static_cast<double>(fs::file_size(trace)));
}
BENCHMARK(SimScan)->UseManualTime()->Iterations(2)->Unit(benchmark::kSecond);

// Reads this large carry page data; the scan's other reads are a few bytes of status.
constexpr std::size_t kPageReadBytes = 64 * 1024;

// Answers every call from a recorded trace: the next recorded call with the same command
// block, or, past the last one, the last such call again (a poll repeated more often).
// With a pace, page data is handed over no sooner than a scanner delivering that many bytes
// a second from the first page read on would have it.
class CannedTransport : public CCommandObject {
public:
    CannedTransport(std::shared_ptr<const std::vector<CTraceRecord>> records, bool opens,
                    double pageBytesPerSecond = 0)
        : records_(std::move(records)), opens_(opens), pageBytesPerSecond_(pageBytesPerSecond) {}

    bool Open() override {
        if (!opens_) return false;
        for (const auto& record : *records_) {
            if (record.call == CTraceRecord::Call::Open) SetDeviceName(record.device);
        }
        return true;
    }
    void Close() override { SetDeviceName({}); }
    int DataIn(const CCDB& cdb, Byte* data, std::size_t length) override {
        const CTraceRecord& record = Answer(CTraceRecord::Call::In, cdb);
        std::copy_n(record.received.begin(), std::min(length, record.received.size()), data);
        if (pageBytesPerSecond_ > 0 && length >= kPageReadBytes) {
            if (pagedBytes_ == 0) pageStart_ = std::chrono::steady_clock::now();
            pagedBytes_ += length;
            std::this_thread::sleep_until(
                pageStart_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                 std::chrono::duration<double>(static_cast<double>(pagedBytes_) /
                                                               pageBytesPerSecond_)));
        }
        return Result(record);
    }
    int DataOut(const CCDB& cdb, const Byte*, std::size_t) override {
        return Result(Answer(CTraceRecord::Call::Out, cdb));
    }
    int NoData(const CCDB& cdb) override { return Result(Answer(CTraceRecord::Call::None, cdb)); }
    void Rescan() override {}
    std::uint32_t StatusWord() override { return 0; }
    bool WantedDevicePresent() override { return opens_; }

private:
    const CTraceRecord& Answer(CTraceRecord::Call call, const CCDB& cdb) {
        const auto same = [&](const CTraceRecord& r) {
            return r.call == call && r.cdb == cdb.Vector();
        };
        const auto& records = *records_;
        for (std::size_t i = cursor_; i < records.size(); ++i) {
            if (same(records[i])) {
                cursor_ = i + 1;
                return records[i];
            }
        }
        for (std::size_t i = cursor_; i-- > 0;) {
            if (same(records[i])) return records[i];
        }
        throw CCmdError("the recording has no answer for this command");
    }
    static int Result(const CTraceRecord& record) {
        if (record.good) return static_cast<int>(record.result);
        CCmdError error =
            record.errorImage.size() == CCmdError::kRequestBlockSize
                ? CCmdError::FromRequestBlock(record.errorImage)
            : record.errorImage.size() == 4
                ? CCmdError::FromCode(record.errorImage[0] | record.errorImage[1] << 8 |
                                      record.errorImage[2] << 16 |
                                      static_cast<std::uint32_t>(record.errorImage[3]) << 24)
                : CCmdError(record.errorMessage);
        error.SetContext(record.errorContext);
        throw error;
    }

    std::shared_ptr<const std::vector<CTraceRecord>> records_;
    bool opens_;
    double pageBytesPerSecond_;
    std::chrono::steady_clock::time_point pageStart_;
    std::size_t pagedBytes_ = 0;
    std::size_t cursor_ = 0;
};

std::shared_ptr<const std::vector<CTraceRecord>> ReadRecording(const fs::path& path) {
    auto records = std::make_shared<std::vector<CTraceRecord>>();
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        CTraceRecord record = CTraceLine::Decode(line);
        if (record.transport == "sti") records->push_back(std::move(record));
    }
    return records;
}

// The height of a bitmap file in lines.
double BitmapLines(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char header[26] = {};
    if (!in.read(reinterpret_cast<char*>(header), sizeof header)) {
        throw std::runtime_error("cannot read " + path.string());
    }
    const std::int32_t height =
        static_cast<std::int32_t>(header[22] | header[23] << 8 | header[24] << 16 |
                                  static_cast<std::uint32_t>(header[25]) << 24);
    return std::abs(static_cast<double>(height));
}

// The page data a scanner sends a second at most: the recorded page's lines pass the sensors
// no faster than the simulated unit's paper moves.
double PaperPace(const std::vector<CTraceRecord>& records, const fs::path& frontBitmap, int dpi) {
    double pageBytes = 0;
    for (const auto& record : records) {
        if (record.call == CTraceRecord::Call::In && record.length >= kPageReadBytes) {
            pageBytes += static_cast<double>(record.received.size());
        }
    }
    const double pageMm = BitmapLines(frontBitmap) / dpi * 25.4;
    return pageBytes / (pageMm / CSimConfig{}.paperPath.speedMmPerS);
}

// Another process that keeps one core busy while it lives. A process, not a thread: the
// benchmark's CPU times are this process's own.
class BusyCore {
public:
    BusyCore() {
        child_ = ::fork();
        if (child_ == 0) {
            volatile unsigned long spin = 0;
            for (;;) {
                spin = spin + 1;
            }
        }
        if (child_ < 0) {
            throw std::runtime_error("cannot start a process to keep a core busy");
        }
    }
    ~BusyCore() {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }
    BusyCore(const BusyCore&) = delete;
    BusyCore& operator=(const BusyCore&) = delete;

private:
    pid_t child_ = -1;
};

// The scan against canned answers from a recording of it, paced or at once, with a core
// kept busy beside it or not.
void CannedScan(benchmark::State& state, bool paperPaced, bool busy = false) {
    BenchFolder folder;
    const auto sim = SimLine(folder.Path());
    const auto recording = folder.Path() / "recording.trace";
    Ctl(With(sim, {"sim", "paper", "1"}));
    Ctl(With(sim,
             With({"--trace", recording.string()}, With(kScan, {(folder.Path() / "r").string()}))));
    const auto records = ReadRecording(recording);
    const double pace = paperPaced ? PaperPace(*records, folder.Path() / "r_front", 600) : 0;
    const auto trace = folder.Path() / "scan.trace";

    // The scanner object as hxd118ctl makes it, on canned transports; traced when asked.
    const auto factory = [&](bool traced) {
        return [&, traced](const CCtlGlobalOptions& options) {
            std::shared_ptr<CTraceWriter> writer;
            if (traced) {
                CTraceHeader header;
                header.program = "hxd118ctl";
                writer = std::make_shared<CTraceWriter>(trace, header);
            }
            // The still-image transport is wrapped first, then ASPI; only the first answers.
            int made = 0;
            return ctl::MakeScannerWith(options, [&, writer](std::unique_ptr<CCommandObject> t) {
                const bool stillImage = made++ == 0;
                std::unique_ptr<CCommandObject> canned =
                    std::make_unique<CannedTransport>(records, stillImage, pace);
                (void)t;
                if (writer) {
                    canned = std::make_unique<CTracingTransport>(
                        std::move(canned), stillImage ? "sti" : "aspi", writer);
                }
                return canned;
            });
        };
    };
    Cost plain;
    Cost traced;
    std::optional<BusyCore> busyCore;
    if (busy) {
        busyCore.emplace();
    }
    for (auto _ : state) {
        const Cost a = Measure(
            [&] { Ctl(With(sim, With(kScan, {(folder.Path() / "a").string()})), factory(false)); });
        const Cost b = Measure(
            [&] { Ctl(With(sim, With(kScan, {(folder.Path() / "b").string()})), factory(true)); });
        plain.wall += a.wall, plain.cpu += a.cpu;
        traced.wall += b.wall, traced.cpu += b.cpu;
        state.SetIterationTime(b.wall);
    }
    Report(state, plain, traced, static_cast<double>(fs::file_size(trace)));
    if (paperPaced) {
        state.counters["page MB/s"] = pace / 1e6;
    }
}

void ToolSide(benchmark::State& state) {
    CannedScan(state, false);
}
BENCHMARK(ToolSide)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

void PaperPaced(benchmark::State& state) {
    CannedScan(state, true);
}
BENCHMARK(PaperPaced)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

void PaperPacedBusy(benchmark::State& state) {
    CannedScan(state, true, true);
}
BENCHMARK(PaperPacedBusy)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

}  // namespace
