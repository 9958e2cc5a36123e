// Decoding speed of the scan paths, as ratios to memcpy of the same bytes in the same cache
// state, measured in the same run: the sheet scan's de-interleaving of a 600 dpi duplex 8-bit
// page in 1 MiB blocks, with the blocks in cache and out of cache, and a reference read's
// 12-bit unpacking and averaging of a 600 dpi duplex colour strip (in cache for both: the
// strip is small and read again and again).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "Scanner/adjust/CSumBuf.h"
#include "base/CMsgBuffer.h"
#include "commands/CSetting.h"
#include "scan/CPixelTrim.h"
#include "scan/CRawLineFormat.h"
#include "scan/CStripDecoder.h"

namespace {

// The processor time of this thread (its page faults included), not the time on the wall: on
// a machine shared with other work a timed stretch is otherwise as long as the waits for a
// core that happen to fall into it, and a ratio of short stretches says more about those.
struct Clock {
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<Clock, duration>;
    static time_point now() {
        timespec t{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return time_point(duration(std::int64_t{t.tv_sec} * 1000000000 + t.tv_nsec));
    }
};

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

// The read thread hands the decoder 1 MiB blocks; the baseline copies the same blocks.
constexpr std::size_t kBlockSize = 1048576;

// Whether each block is in the cache when it is decoded (or copied): just read from the
// scanner into a new buffer, as the scan path has it; or in memory, long since written.
enum class Regime { InCache, OutOfCache };

// Twice the last-level cache (as the processor reports it, which may be the whole chip's),
// at least 64 MiB, at most 1 GiB: writing it pushes everything else out.
void EvictCaches() {
    static std::vector<std::uint8_t> sweep = [] {
        const long reported = ::sysconf(_SC_LEVEL3_CACHE_SIZE);
        const std::size_t cache = reported > 0 ? static_cast<std::size_t>(reported) : 32u << 20;
        return std::vector<std::uint8_t>(std::clamp<std::size_t>(2 * cache, 64u << 20, 1u << 30));
    }();
    static std::uint8_t round = 0;
    std::memset(sweep.data(), ++round, sweep.size());
    benchmark::ClobberMemory();
}

// Out of cache, the baseline writes memory that is not in the cache; the decoder must too.
// glibc would hand each new strip the room the last one freed (it raises its mapping
// threshold once a large block is freed, and keeps such blocks in the heap), so the decoder
// would write the same warm megabyte again and again. While this lives, every strip is a
// fresh mapping from the system, as the baseline's page is memory the cache does not hold.
class FreshStripMemory {
public:
    explicit FreshStripMemory(bool wanted) : wanted_(wanted) {
        if (wanted_) {
            ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        }
    }
    ~FreshStripMemory() {
        if (wanted_) {
            // The largest threshold glibc would have raised it to by itself.
            ::mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        }
    }
    FreshStripMemory(const FreshStripMemory&) = delete;
    FreshStripMemory& operator=(const FreshStripMemory&) = delete;

private:
    bool wanted_;
};

std::vector<std::unique_ptr<CMsgBuffer>> Blocks(const std::vector<std::uint8_t>& page) {
    std::vector<std::unique_ptr<CMsgBuffer>> blocks;
    for (std::size_t at = 0; at < page.size(); at += kBlockSize) {
        const std::size_t count = std::min(kBlockSize, page.size() - at);
        blocks.push_back(
            std::make_unique<CMsgBuffer>(std::span<const Byte>(page.data() + at, count)));
    }
    return blocks;
}

// One block at a time, made just before it is used (in cache), or every block made first and
// the caches swept (out of cache). Only work answers its time.
template <typename Work>
double Timed(const std::vector<std::uint8_t>& page, Regime regime, Work work) {
    double seconds = 0;
    if (regime == Regime::InCache) {
        for (std::size_t at = 0; at < page.size(); at += kBlockSize) {
            const std::size_t count = std::min(kBlockSize, page.size() - at);
            auto block =
                std::make_unique<CMsgBuffer>(std::span<const Byte>(page.data() + at, count));
            const auto start = Clock::now();
            work(std::move(block), at);
            seconds += Seconds(start);
        }
        return seconds;
    }
    auto blocks = Blocks(page);
    EvictCaches();
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const auto start = Clock::now();
        work(std::move(blocks[i]), i * kBlockSize);
        seconds += Seconds(start);
    }
    return seconds;
}

// The sheet scan's de-interleaving of a 600 dpi duplex 8-bit page, against memcpy of the same
// blocks in the same cache state: in cache into one warm buffer of a block's size, out of
// cache into a page-sized buffer in memory, as the decoder writes its strips (each strip new
// memory from the system, see FreshStripMemory).
void DecodePage(benchmark::State& state) {
    const auto regime = static_cast<Regime>(state.range(0));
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
    std::vector<std::uint8_t> target(regime == Regime::InCache ? kBlockSize : page.size(), 1);
    const CStripDecoder decoder(0);
    const FreshStripMemory freshStrips(regime == Regime::OutOfCache);

    double decodeTotal = 0;
    double copyTotal = 0;
    for (auto _ : state) {
        copyTotal += Timed(page, regime, [&](std::unique_ptr<CMsgBuffer> block, std::size_t at) {
            Byte* to = target.data() + (regime == Regime::InCache ? 0 : at);
            std::memcpy(to, block->Data(), block->Size());
            benchmark::DoNotOptimize(to);
            benchmark::ClobberMemory();
        });
        // As the decode thread does it: a partial line carried to the next block.
        std::unique_ptr<CMsgBuffer> carry;
        const double decodeSeconds =
            Timed(page, regime, [&](std::unique_ptr<CMsgBuffer> block, std::size_t) {
                auto strip = decoder.Convert(carry, std::move(block), settings);
                benchmark::DoNotOptimize(strip->data);
            });
        decodeTotal += decodeSeconds;
        state.SetIterationTime(decodeSeconds);
    }
    state.SetLabel(regime == Regime::InCache ? "in cache" : "out of cache");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(page.size()));
    // Speed of decoding relative to memcpy: 0.25 means a quarter of memcpy's speed.
    state.counters["decode/memcpy ratio"] = copyTotal / decodeTotal;
}
BENCHMARK(DecodePage)
    ->ArgName("out_of_cache")
    ->Arg(static_cast<int>(Regime::InCache))
    ->Arg(static_cast<int>(Regime::OutOfCache))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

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
