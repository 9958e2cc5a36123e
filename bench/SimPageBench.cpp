// The simulated scanner's page generation on its own, without the tool: the raw lines of a
// whole 600 dpi colour duplex sheet (8-bit, shaded, in the sensor's chip interleaving) and of
// a 12-bit colour duplex plate read, the adjustments' everyday scan. Each reports its raw
// bytes per second; the plate read includes the set-up of each scan (levels and the read
// noise table), which short scans pay again and again.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "sim/CSimPageGenerator.h"

namespace {

SimScanJob Job(Byte identifier, int bits, std::uint32_t lengthInches, bool fullLength) {
    SimWindowData window;
    window.set = true;
    window.xResolution = 600;
    window.yResolution = 600;
    window.width = 11232;  // the sensor's whole width at 600 dpi, in 1/1200 inch
    window.length = lengthInches * 1200;
    window.composition = 5;
    window.bitsPerPixel = static_cast<Byte>(bits);
    window.fullLength = fullLength;
    SimScanJob job;
    job.windows = {window, window};
    job.duplex = true;
    job.identifier = identifier;
    for (auto& side : job.gains) side.fill(96);
    for (auto& side : job.offsets) side.fill(24);
    for (auto& side : job.leds) side.fill(2600);
    for (auto& side : job.oppositeLeds) side.fill(1400);
    return job;
}

void Generate(benchmark::State& state, const SimScanJob& job) {
    const SimImaging imaging;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const CSimPageGenerator page(imaging, job);
        std::vector<Byte> line(page.LineBytes());
        for (int y = 0; y < page.Lines(); ++y) {
            page.Line(y, line.data());
            benchmark::DoNotOptimize(line.data());
        }
        bytes += page.PageBytes();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_SimSheet600ColourDuplex(benchmark::State& state) {
    Generate(state, Job(0x00, 8, 14, true));
}
BENCHMARK(BM_SimSheet600ColourDuplex)->Unit(benchmark::kMillisecond);

void BM_SimPlateRead600ColourDuplex12Bit(benchmark::State& state) {
    Generate(state, Job(0xFE, 12, 1, false));
}
BENCHMARK(BM_SimPlateRead600ColourDuplex12Bit)->Unit(benchmark::kMillisecond);

}  // namespace
