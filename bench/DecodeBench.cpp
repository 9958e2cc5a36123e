// Decoding speed of the scan paths, as ratios to memcpy of the same bytes measured in the
// same run: the sheet scan's de-interleaving of a 600 dpi duplex 8-bit page, and a reference
// read's 12-bit unpacking and averaging of a 600 dpi duplex colour strip.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "Scanner/adjust/CSumBuf.h"
#include "base/CMsgBuffer.h"
#include "commands/CSetting.h"
#include "scan/CPixelTrim.h"
#include "scan/CRawLineFormat.h"
#include "scan/CStripDecoder.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::uint8_t> RandomBytes(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    std::mt19937 random(7);
    for (std::size_t i = 0; i < count; i += 4) {
        const std::uint32_t value = random();
        std::memcpy(bytes.data() + i, &value, std::min<std::size_t>(4, count - i));
    }
    return bytes;
}

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// memcpy of the same bytes into a buffer of the same size: the baseline.
double CopySeconds(const std::vector<std::uint8_t>& source, std::vector<std::uint8_t>& target) {
    const auto start = Clock::now();
    std::memcpy(target.data(), source.data(), source.size());
    benchmark::DoNotOptimize(target.data());
    benchmark::ClobberMemory();
    return Seconds(start);
}

void DecodePage(benchmark::State& state) {
    constexpr int kWidth = 5616;  // type 0/1 sensor, 600 dpi, per side
    constexpr int kLines = 7000;
    CSetting settings;
    settings.xResolution = 600;
    settings.yResolution = 600;
    settings.duplex = 1;
    settings.bitsPerSample = 8;
    settings.samplesPerPixel = 1;
    settings.SetWidth(kWidth);
    const std::vector<std::uint8_t> page =
        RandomBytes(static_cast<std::size_t>(settings.bytesPerLine) * kLines);
    std::vector<std::uint8_t> copy(page.size());
    const CStripDecoder decoder(0);

    double decodeTotal = 0;
    double copyTotal = 0;
    for (auto _ : state) {
        copyTotal += CopySeconds(page, copy);
        double decodeSeconds = 0;
        // As the decode thread does it: 1 MiB blocks, a partial line carried to the next.
        std::unique_ptr<CMsgBuffer> carry;
        for (std::size_t at = 0; at < page.size(); at += 1048576) {
            const std::size_t count = std::min<std::size_t>(1048576, page.size() - at);
            // The read thread's block; its allocation is the reader's cost, not the decoder's.
            auto block =
                std::make_unique<CMsgBuffer>(std::span<const Byte>(page.data() + at, count));
            const auto blockStart = Clock::now();
            auto strip = decoder.Convert(carry, std::move(block), settings);
            benchmark::DoNotOptimize(strip->data);
            decodeSeconds += Seconds(blockStart);
        }
        decodeTotal += decodeSeconds;
        state.SetIterationTime(decodeSeconds);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(page.size()));
    // Speed of decoding relative to memcpy: 0.25 means a quarter of memcpy's speed.
    state.counters["decode/memcpy ratio"] = copyTotal / decodeTotal;
}
BENCHMARK(DecodePage)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void ReferenceStrip(benchmark::State& state) {
    constexpr int kLines = 64;
    const CPixelTrim trim = *CPixelTrim::For(0, 600);
    const CRawLineFormat format(trim.RawLength(), true, 12, 3, CRawLineFormat::kLineOrder);
    const std::vector<std::uint8_t> raw = RandomBytes(format.BytesPerLine() * kLines);
    std::vector<std::uint8_t> copy(raw.size());

    double readTotal = 0;
    double copyTotal = 0;
    for (auto _ : state) {
        copyTotal += CopySeconds(raw, copy);
        const auto start = Clock::now();
        CSumBuf buffer(format.LineSamples());
        std::vector<std::uint16_t> samples(format.LineSamples());
        for (int y = 0; y < kLines; ++y) {
            format.Unpack(raw.data() + static_cast<std::size_t>(y) * format.BytesPerLine(),
                          samples.data());
            buffer.AddLine(samples.data(), samples.size());
        }
        buffer.Average();
        buffer.Values() = trim.Apply(buffer.Values(), 6);
        benchmark::DoNotOptimize(buffer.Values().data());
        const double seconds = Seconds(start);
        readTotal += seconds;
        state.SetIterationTime(seconds);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(raw.size()));
    state.counters["unpack+average/memcpy ratio"] = copyTotal / readTotal;
}
BENCHMARK(ReferenceStrip)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
