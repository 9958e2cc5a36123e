// The whole scan path from the scanner's raw data to the bitmap files, without the simulator:
// a stand-in transport serves synthetic raw lines at memory speed, and the scanner object
// scans a sheet through its pipeline (read thread, decode thread, page assembly, sensor
// distance correction) and writes the files as `hxd118ctl scan` does. The baseline writes
// the same number of bytes to the same kind of files with the same writer.
//
// Printed ratios (path / baseline, lower is better):
//   cpu ratio   process CPU time (all threads, user + system)
//   wall ratio  elapsed time
// and the path's own CPU beyond the writing, and the process's peak resident memory as a
// multiple of the bytes written.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "BenchFolder.h"
#include "Scanner/CScannerCorvid.h"
#include "Scanner/adjust/CRawAcquisition.h"
#include "commands/CPageData.h"
#include "commands/CServiceData.h"
#include "device/CCmdError.h"
#include "device/CCommandObject.h"
#include "platform/CAtomicFileWriter.h"
#include "scan/BitmapFile.h"
#include "scan/CImage.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSheetLines600 = 8400;  // 14 inches, the longest sheet
constexpr std::int32_t kSensorDistanceMicrometres = 2540;

// A scanner that answers every command at once: identification as an HXD-118 of sensor type
// 0, image data from a pattern of random bytes repeated for the planted number of lines and
// then a short read, the sheet out of the path at the first poll.
class StripTransport : public CCommandObject {
public:
    StripTransport() {
        pattern_.resize(3 << 20);
        std::mt19937 random(7);
        for (auto& b : pattern_) {
            b = static_cast<Byte>(random());
        }
    }

    void Plant(std::size_t pageBytes) {
        pageBytes_ = pageBytes;
        served_ = 0;
    }

    bool Open() override {
        SetDeviceName("STI\\NORVEL HXD-118 USB");
        return true;
    }
    void Close() override {}
    void Rescan() override {}
    std::uint32_t StatusWord() override { return 0; }

    int DataIn(const CCDB& cdb, Byte* data, std::size_t length) override {
        std::memset(data, 0, length);
        const Byte opcode = cdb.Data()[0];
        if (opcode == 0x12) {  // inquiry: standard data or the capabilities page
            if ((cdb.Data()[1] & 1) == 0) {
                const char text[] = "NORVEL  HXD-118         1.05";
                std::memcpy(data + 8, text, std::min(length - 8, sizeof text - 1));
            } else {
                CPageData page(30);
                page.Set16(5, 600);
                page.Set16(7, 600);
                page.Set32(20, 5616);
                page.Set32(24, kSheetLines600);
                page.SetByte(29, 0x03);
                std::memcpy(data, page.Data(), std::min(length, page.Size()));
            }
            return static_cast<int>(length);
        }
        if (opcode == 0x28 && cdb.Data()[2] == 0x00) {
            return ServeImage(data, length);
        }
        if (opcode == 0x28 && cdb.Data()[2] == 0x8C && cdb.Data()[5] == 0 && length >= 4) {
            CServiceData page;
            page.SetSensorPositionCorrection(kSensorDistanceMicrometres);
            std::memcpy(data, page.Data(), std::min(length, page.Size()));
            return static_cast<int>(length);
        }
        if (opcode == 0x28 && cdb.Data()[2] == 0xA1 && length >= 1) {
            data[0] = 0x01;  // the sheet has left the path
        }
        return static_cast<int>(length);
    }
    int DataOut(const CCDB&, const Byte*, std::size_t length) override {
        return static_cast<int>(length);
    }
    int NoData(const CCDB&) override { return 0; }

private:
    int ServeImage(Byte* data, std::size_t length) {
        const std::size_t given = std::min(length, pageBytes_ - served_);
        for (std::size_t done = 0; done < given;) {
            const std::size_t at = (served_ + done) % pattern_.size();
            const std::size_t count = std::min(given - done, pattern_.size() - at);
            std::memcpy(data + done, pattern_.data() + at, count);
            done += count;
        }
        served_ += given;
        if (given < length) {
            // Incorrect length with the residue: the page is complete.
            std::vector<Byte> sense(CCmdError::kSenseSize, 0);
            const auto residue = static_cast<std::uint32_t>(length - given);
            sense[0] = 0x70;
            sense[2] = 0x20;
            sense[3] = static_cast<Byte>(residue >> 24);
            sense[4] = static_cast<Byte>(residue >> 16);
            sense[5] = static_cast<Byte>(residue >> 8);
            sense[6] = static_cast<Byte>(residue);
            sense[7] = 6;
            throw CCmdError::FromSense(sense);
        }
        return static_cast<int>(given);
    }

    std::vector<Byte> pattern_;
    std::size_t pageBytes_ = 0;
    std::size_t served_ = 0;
};

struct Usage {
    double cpu;
    double wall;
};

Usage Now() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime),
            std::chrono::duration<double>(Clock::now().time_since_epoch()).count()};
}

double PeakResidentBytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) * 1024.0;
}

void WriteImage(const CImage& image, const std::filesystem::path& path) {
    CAtomicFileWriter file(path);
    std::string error;
    if (!imagefiles::WriteImageAsBitmap(image, file, &error) || !file.Commit()) {
        throw std::runtime_error(error.empty() ? file.Error() : error);
    }
}

// The same bytes through the same writer, a row at a time.
void WriteBytes(std::uint64_t size, const std::filesystem::path& path,
                const std::vector<Byte>& row) {
    CAtomicFileWriter file(path);
    for (std::uint64_t done = 0; done < size;) {
        const std::size_t count =
            static_cast<std::size_t>(std::min<std::uint64_t>(row.size(), size - done));
        if (!file.Write(row.data(), count)) {
            throw std::runtime_error(file.Error());
        }
        done += count;
    }
    if (!file.Commit()) {
        throw std::runtime_error(file.Error());
    }
}

// One sheet per iteration: duplex (both sides, aligned by the sensor distance) or simplex.
void ScanPath(benchmark::State& state, int dpi, int samples, bool duplex, bool reportPeak) {
    auto owned = std::make_unique<StripTransport>();
    StripTransport& transport = *owned;
    CScannerCorvid scanner(std::move(owned), nullptr);
    if (!scanner.Open(0u)) {
        state.SkipWithError("the stand-in scanner did not open");
        return;
    }
    scanner.dataOrder = 16;
    scanner.duplex = duplex ? 1 : 0;
    scanner.samplesPerPixel = static_cast<std::uint16_t>(samples);
    scanner.SetResolution(static_cast<std::uint16_t>(dpi));
    scanner.SetWidth(scanner.MaxWidth());
    const int lines = kSheetLines600 * dpi / 600;
    const std::size_t pageBytes = static_cast<std::size_t>(scanner.bytesPerLine) * lines;
    const BenchFolder folder;
    const std::vector<Byte> row(64 << 10, 0x5A);

    double pathCpu = 0, pathWall = 0, writeCpu = 0, writeWall = 0, written = 0;
    for (auto _ : state) {
        transport.Plant(pageBytes);
        std::vector<std::uint64_t> sizes;
        const Usage start = Now();
        if (duplex) {
            CImage front;
            CImage back;
            scanner.Acquisition().ScanDuplexSheet(front, back, true, samples);
            WriteImage(front, folder.Path() / "front.bmp");
            WriteImage(back, folder.Path() / "back.bmp");
        } else {
            const auto image = scanner.Acquisition().ScanSheet(0, 0, scanner.MaxWidth(), 0, dpi,
                                                               dpi, true, false, samples);
            WriteImage(*image, folder.Path() / "front.bmp");
        }
        const Usage scanned = Now();
        for (const char* name : {"front.bmp", "back.bmp"}) {
            if (std::filesystem::exists(folder.Path() / name)) {
                sizes.push_back(std::filesystem::file_size(folder.Path() / name));
            }
        }
        for (const std::uint64_t size : sizes) {
            WriteBytes(size, folder.Path() / "plain.bin", row);
            written += double(size);
        }
        const Usage end = Now();
        pathCpu += scanned.cpu - start.cpu;
        pathWall += scanned.wall - start.wall;
        writeCpu += end.cpu - scanned.cpu;
        writeWall += end.wall - scanned.wall;
        state.SetIterationTime(scanned.wall - start.wall);
    }
    const double n = double(state.iterations());
    state.counters["cpu ratio"] = pathCpu / writeCpu;
    state.counters["wall ratio"] = pathWall / writeWall;
    state.counters["path cpu ms"] = 1000 * pathCpu / n;
    state.counters["write cpu ms"] = 1000 * writeCpu / n;
    state.counters["cpu beyond writing ms"] = 1000 * (pathCpu - writeCpu) / n;
    if (reportPeak) {
        state.counters["peak MiB"] = PeakResidentBytes() / 1048576.0;
        state.counters["peak/output"] = PeakResidentBytes() / (written / n);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(written));
}

// The peak is the process's high-water mark, so only the first (and largest) scan reports it.
void DuplexColour600(benchmark::State& state) {
    ScanPath(state, 600, 3, true, true);
}
void SimplexGray300(benchmark::State& state) {
    ScanPath(state, 300, 1, false, false);
}

BENCHMARK(DuplexColour600)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(SimplexGray300)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

}  // namespace
