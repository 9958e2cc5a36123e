#include "sim/CSimPageGenerator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <optional>
#include <span>
#include <type_traits>

#include "sim/CRawLinePacker.h"
#include "sim/CSimDummyCells.h"
#include "sim/CSimSensorSegments.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr double kMmPerInch = 25.4;
// The most the scanner's shading multiplies a level by on its way to 8 bits: eight times
// the plain 12-to-8-bit scale.
constexpr double kMaxShadingFactor = 8.0 / 16.0;

// Pixel k of a line, in channel c of a side, on line y takes read noise deviate
// (y x kNoiseLineStep + (side x 3 + c) x kNoiseChannelStep + k x kNoisePixelStep) modulo
// the table's size: neighbouring pixels, lines and channels are far apart in the table.
constexpr std::size_t kNoisePixelStep = 104729;
constexpr std::size_t kNoiseLineStep = 7919;
constexpr std::size_t kNoiseChannelStep = 1299709;
// The pixel step's inverse modulo the table's size (a power of two; the step is odd).
constexpr std::size_t NoiseStepInverse() {
    std::size_t inverse = kNoisePixelStep;  // right in the lowest 3 bits
    for (int i = 0; i < 5; ++i) inverse *= 2 - kNoisePixelStep * inverse;
    return inverse & (CSimPageGenerator::kNoiseTable - 1);
}
constexpr std::size_t kNoiseStepInverse = NoiseStepInverse();
static_assert(((kNoiseStepInverse * kNoisePixelStep) & (CSimPageGenerator::kNoiseTable - 1)) == 1);

// How a pixel's noisy level leaves the scanner: shaded to 8 bits (documents), or the 12-bit
// level cut to 8 bits, kept at 12 or moved up to 16.
enum class Finish { kShaded, k8Bits, k12Bits, k16Bits };

// A pixel's clean level, its read noise, and (shaded) the dark level taken off and the
// factor to 8 bits, indexed by pixel.
struct SampleInputs {
    const float* clean;
    const float* noise;
    const float* black;
    const float* factor;
};

constexpr float kTopLevel = static_cast<float>(CSimLightModel::kMaxLevel);

// One pixel: the noisy level clipped to the converter's range and rounded half away from
// zero, as lround does, then finished. The clipped level's fraction is exact in float, so
// the half is compared, never added (in float, adding it could round up a level just
// below the half).
template <Finish finish>
[[gnu::always_inline]] inline int FinishedSample(const SampleInputs& in, std::size_t k) {
    const float clipped = std::clamp(in.clean[k] + in.noise[k], 0.0f, kTopLevel);
    const int whole = static_cast<int>(clipped);
    const int rounded = whole + (clipped - static_cast<float>(whole) >= 0.5f ? 1 : 0);
    if constexpr (finish == Finish::kShaded) {
        const float shaded = (static_cast<float>(rounded) - in.black[k]) * in.factor[k];
        return static_cast<int>(std::clamp(shaded, 0.0f, 255.0f) + 0.5f);
    } else if constexpr (finish == Finish::k8Bits) {
        return rounded >> 4;
    } else if constexpr (finish == Finish::k16Bits) {
        return rounded << 4;
    } else {
        return rounded;
    }
}

#if defined(__SSE2__)
// Four pixels at once, the same operations in the same order as FinishedSample (SSE2 is
// part of every x86-64). No value is ever NaN, so min and max clip as clamp does.
template <Finish finish>
[[gnu::always_inline]] inline __m128i FinishedSamples4(const SampleInputs& in, std::size_t k) {
    const __m128 zero = _mm_setzero_ps();
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 level = _mm_add_ps(_mm_loadu_ps(in.clean + k), _mm_loadu_ps(in.noise + k));
    const __m128 clipped = _mm_min_ps(_mm_max_ps(level, zero), _mm_set1_ps(kTopLevel));
    const __m128i whole = _mm_cvttps_epi32(clipped);
    const __m128 fraction = _mm_sub_ps(clipped, _mm_cvtepi32_ps(whole));
    // The comparison's all-ones lanes are -1: subtracting them adds the rounding's 1.
    const __m128i rounded = _mm_sub_epi32(whole, _mm_castps_si128(_mm_cmpge_ps(fraction, half)));
    if constexpr (finish == Finish::kShaded) {
        const __m128 shaded =
            _mm_mul_ps(_mm_sub_ps(_mm_cvtepi32_ps(rounded), _mm_loadu_ps(in.black + k)),
                       _mm_loadu_ps(in.factor + k));
        const __m128 limited = _mm_min_ps(_mm_max_ps(shaded, zero), _mm_set1_ps(255.0f));
        return _mm_cvttps_epi32(_mm_add_ps(limited, half));
    } else if constexpr (finish == Finish::k8Bits) {
        return _mm_srli_epi32(rounded, 4);
    } else if constexpr (finish == Finish::k16Bits) {
        return _mm_slli_epi32(rounded, 4);
    } else {
        return rounded;
    }
}
#endif

// Pixels [from, to) finished to bytes (values 0..255).
template <Finish finish>
void RenderBytes(const SampleInputs& in, std::size_t from, std::size_t to, Byte* out) {
    std::size_t k = from;
#if defined(__SSE2__)
    for (; k + 16 <= to; k += 16) {
        const __m128i low =
            _mm_packs_epi32(FinishedSamples4<finish>(in, k), FinishedSamples4<finish>(in, k + 4));
        const __m128i high = _mm_packs_epi32(FinishedSamples4<finish>(in, k + 8),
                                             FinishedSamples4<finish>(in, k + 12));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(low, high));
    }
#endif
    for (; k < to; ++k) {
        out[k] = static_cast<Byte>(FinishedSample<finish>(in, k));
    }
}

// Pixels [from, to) finished to 16-bit words (values 0..65535).
template <Finish finish>
void RenderWords(const SampleInputs& in, std::size_t from, std::size_t to, std::uint16_t* out) {
    std::size_t k = from;
#if defined(__SSE2__)
    // SSE2 packs to signed 16 bits only: words are moved down by 32768 for the packing and
    // back up after it.
    const __m128i bias = _mm_set1_epi32(32768);
    const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
    for (; k + 8 <= to; k += 8) {
        const __m128i low = _mm_sub_epi32(FinishedSamples4<finish>(in, k), bias);
        const __m128i high = _mm_sub_epi32(FinishedSamples4<finish>(in, k + 4), bias);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k),
                         _mm_xor_si128(_mm_packs_epi32(low, high), flip));
    }
#endif
    for (; k < to; ++k) {
        out[k] = static_cast<std::uint16_t>(FinishedSample<finish>(in, k));
    }
}

// count values from `from` (stepping by step) to `to` (stepping by stride). With both steps
// known to the compiler, eight values take eight loads and stores at fixed offsets.
template <std::size_t stride, std::ptrdiff_t step, typename Value>
void CopyRun(const Value* from, std::size_t count, Value* to) {
    if constexpr (stride == 1 && step == 1) {
        std::copy_n(from, count, to);
    } else {
        std::size_t i = 0;
        constexpr std::ptrdiff_t s = static_cast<std::ptrdiff_t>(stride);
        for (; i + 8 <= count; i += 8, to += 8 * s, from += 8 * step) {
            // Written out: the compiler keeps a loop here at -O2.
            to[0] = from[0];
            to[s] = from[step];
            to[2 * s] = from[2 * step];
            to[3 * s] = from[3 * step];
            to[4 * s] = from[4 * step];
            to[5 * s] = from[5 * step];
            to[6 * s] = from[6 * step];
            to[7 * s] = from[7 * step];
        }
        for (; i < count; ++i, to += stride, from += step) {
            *to = *from;
        }
    }
}

int Pixels(std::uint32_t units, std::uint16_t resolution) {
    return static_cast<int>(std::uint64_t{units} * resolution / 1200);
}

}  // namespace

CSimPageGenerator::CSimPageGenerator(const SimImaging& imaging, const SimScanJob& job)
    : imaging_(imaging),
      job_(job),
      format_(Pixels(job.windows[0].width, job.windows[0].xResolution), job.duplex,
              job.windows[0].bitsPerPixel, job.windows[0].composition == 5 ? 3 : 1,
              job.windows[0].order == 0x20) {
    const SimWindowData& window = job.windows[0];
    const int xres = std::max<int>(window.xResolution, 1);
    const int yres = std::max<int>(window.yResolution, 1);
    width_ = Pixels(window.width, window.xResolution);
    samples_ = window.composition == 5 ? 3 : 1;
    sides_ = job.duplex ? 2 : 1;
    const std::optional<CSimDummyCells> cells = CSimDummyCells::For(job.sensorType, xres);
    valid_ =
        window.bitsPerPixel == 8
            ? CSimSensorSegments::ImageCells(CSimSensorSegments::For(job.sensorType, xres).Front())
            : (cells ? cells->ImageCells() : width_);
    const int windowLines = Pixels(window.length, window.yResolution);
    const Byte id = job.identifier;
    document_ = id != 0xFF && id != 0xFE && id != 0xFD;

    const SimChartSheet& chart = imaging.chart;
    const double feed = (1.0 + chart.feedScaleError) * 32768.0 / std::max<int>(job.scaleRate, 1);
    linesPerMm_ = yres / kMmPerInch / feed;
    for (int side = 0; side < 2; ++side) {
        std::vector<double>& edges = edgesMm_[side];
        edges = {0.0, chart.lengthMm};
        for (const SimChartFeature& f : side == 0 ? chart.front : chart.back) {
            edges.push_back(f.atMm);
            edges.push_back(f.atMm + std::max(f.lengthMm, 1.0 / linesPerMm_));
        }
        std::sort(edges.begin(), edges.end());
    }
    const double topErrorMm =
        chart.topErrorMm +
        chart.positionTopErrorMm[static_cast<std::size_t>(std::clamp(job.position, 0, 2))];
    // The window's top offset moves the whole page: a negative one starts it early.
    const double windowTopLines = static_cast<double>(window.top) * yres / 1200.0;
    topLine_ = static_cast<int>(std::lround(
        (job.onDots + topErrorMm * 600.0 / kMmPerInch) * yres / 600.0 - windowTopLines));
    const int correction =
        static_cast<int>(static_cast<long long>(job.sensorCorrection) * xres * 10 / 254000);
    // The back sensor sees the sheet later by the sensor distance and by its own mounting
    // lag; the scanner takes the FB offset written with the registration data off that lag.
    const double backLagLines =
        chart.fbOffsetMm * linesPerMm_ - job.fbOffsetDots * static_cast<double>(yres) / 600.0;
    backShift_ = correction + static_cast<int>(std::lround(backLagLines));
    lines_ = windowLines;
    if (document_ && window.fullLength) {
        const double trailing =
            (job.offDots + chart.bottomErrorMm * 600.0 / kMmPerInch) * yres / 600.0;
        const int sheetEnd =
            topLine_ + static_cast<int>(std::lround(chart.lengthMm * linesPerMm_ + trailing));
        // The page runs on for the back by the sensor distance the scanner knows of; the
        // back sensor's own lag is not known to it, so the back's end may fall off the page.
        lines_ = std::clamp(sheetEnd + std::max(0, correction), 0, windowLines);
    }

    // Every pixel's level for each kind of surface, computed once per scan.
    const int left = Pixels(window.left, window.xResolution);
    const double sensorMm = valid_ * kMmPerInch / xres;
    const double sheetLeft = (sensorMm - chart.widthMm) / 2.0;
    const double sheetCentre = sensorMm / 2.0;
    const std::size_t valid = static_cast<std::size_t>(valid_);
    std::vector<bool> onSheet(valid);
    skewMm_.resize(valid);
    for (std::size_t k = 0; k < valid; ++k) {
        const double xMm = (left + static_cast<int>(k)) * kMmPerInch / xres;
        onSheet[k] = xMm >= sheetLeft && xMm < sheetLeft + chart.widthMm;
        skewMm_[k] = chart.skew * (xMm - sheetCentre);
        if (onSheet[k]) {
            if (onSheet_.empty() || onSheet_.back().second != k) {
                onSheet_.emplace_back(k, k + 1);
            } else {
                ++onSheet_.back().second;
            }
        }
    }
    const SimDefects& defects = imaging.defects;
    shaded_ = document_ && window.bitsPerPixel == 8;
    const bool pixelOrder = window.order == 0x20 && window.bitsPerPixel != 8;
    for (int side = 0; side < sides_; ++side) {
        const std::size_t s = static_cast<std::size_t>(side);
        const CSimLightModel model(imaging.optics[s]);
        const double warmth = model.WarmthOfColdness(job.ledColdness[s]);
        const auto& leds = job.leds[s];
        std::array<double, 3> ledFactor{1.0, 1.0, 1.0};
        for (const SimDefects::Led& led : defects.leds) {
            if (led.side == side) ledFactor[static_cast<std::size_t>(led.colour)] *= led.factor;
        }
        for (int c = 0; c < 3; ++c) {
            ledFactor[static_cast<std::size_t>(c)] *= model.AgedShare(c, job.sheetsFed);
        }
        const auto light = [&](int colour) {
            return model.LedLight(colour, leds[static_cast<std::size_t>(colour)], warmth) *
                   ledFactor[static_cast<std::size_t>(colour)];
        };
        const auto oppositeLight = [&](int colour) {
            return model.OppositeLight(
                colour, job.oppositeLeds[s][static_cast<std::size_t>(colour)], warmth);
        };
        const double plateTransmission = imaging.optics[s].plateTransmission;
        const std::vector<SimChartFeature>& features = side == 0 ? chart.front : chart.back;
        const std::size_t rows = kFirstFeature + features.size();
        dummy_[side] =
            static_cast<std::uint16_t>(model.DarkLevel(job.gains[s][0], job.offsets[s][0]));
        // What each pixel is whatever the colour: its sensitivity and dark output with the
        // unit's faults, the backing it sees and the opposite lamp's spread onto it.
        struct Pixel {
            int segment = 0;
            double response = 1.0;
            double dark = 0.0;
            bool dead = false;
            bool disconnected = false;
            double backing = 0.0;
            double spread = 0.0;
        };
        std::vector<Pixel> pixels(valid);
        for (std::size_t k = 0; k < valid; ++k) {
            Pixel& p = pixels[k];
            const int pixel = left + static_cast<int>(k);
            const double xMm = pixel * kMmPerInch / xres;
            p.segment = std::min(2, static_cast<int>(k * 3 / valid));
            p.response = model.ColumnResponse(pixel, valid_) *
                         imaging.optics[s].segmentGain[static_cast<std::size_t>(p.segment)];
            p.dark = model.DarkOf(pixel);
            for (const SimDefects::Columns& column : defects.columns) {
                if (column.side == side && xMm >= column.fromMm && xMm < column.toMm) {
                    p.response *= column.gain;
                    p.dark += column.offset;
                    p.dead = p.dead || column.dead;
                }
            }
            for (const SimDefects::Streak& streak : defects.streaks) {
                if (streak.side == side && xMm >= streak.atMm &&
                    xMm < streak.atMm + streak.widthMm) {
                    p.response *= streak.transmission;
                }
            }
            for (const SimDefects::Segment& cut : defects.disconnected) {
                p.disconnected = p.disconnected || (cut.side == side && cut.segment == p.segment);
            }
            p.backing = chart.backingWhite *
                        (1.0 + chart.backingRipple *
                                   std::sin(2.0 * std::numbers::pi * xMm / chart.ripplePeriodMm));
            p.spread = model.OppositeSpread(pixel, valid_);
        }
        // The front end of each analog register pair.
        std::array<CSimLightModel::FrontEnd, 3> frontEnds;
        for (std::size_t reg = 0; reg < 3; ++reg) {
            frontEnds[reg] = model.FrontEndAt(job.gains[s][reg], job.offsets[s][reg]);
        }
        for (int c = 0; c < samples_; ++c) {
            double illumination = 0.0;
            double opposite = 0.0;
            if (id != 0xFF) {
                illumination = samples_ == 3 ? light(c) : light(0) + light(1) + light(2);
                opposite =
                    (samples_ == 3 ? oppositeLight(c)
                                   : oppositeLight(0) + oppositeLight(1) + oppositeLight(2)) *
                    plateTransmission;
            }
            const std::vector<float> correction =
                shaded_ ? Correction(side, c) : std::vector<float>();
            std::vector<float>& planes = levels_[side][c];
            planes.assign(rows * valid, 0.0f);
            std::vector<float>& shadingBlack = shadingBlack_[side][c];
            std::vector<float>& shadingFactor = shadingFactor_[side][c];
            if (shaded_) {
                shadingBlack.assign(valid, 0.0f);
                shadingFactor.assign(valid, 0.0f);
            }
            for (std::size_t k = 0; k < valid; ++k) {
                const Pixel& p = pixels[k];
                // Which analog registers serve the pixel: one per colour plane; for gray one
                // per sensor segment, or the even / odd pair in pixel order.
                const std::size_t reg = samples_ == 3 ? static_cast<std::size_t>(c)
                                        : pixelOrder  ? 1 + (k & 1)
                                                      : static_cast<std::size_t>(p.segment);
                const CSimLightModel::FrontEnd& frontEnd = frontEnds[reg];
                // The opposite lamp's light at this pixel, as the bare plate lets it through.
                const double through = opposite * p.spread;
                for (std::size_t row = 0; row < rows; ++row) {
                    double reflectance = p.backing;
                    // What a sheet between the plate and the sensor lets through of it.
                    double transmission = 1.0;
                    if (!document_) {
                        // A sheet over the plate covers the reference strip too.
                        reflectance = job.sheetOverPlate ? chart.sheetWhite
                                      : id == 0xFD       ? p.backing * chart.referenceStripWhite
                                                         : p.backing;
                        transmission = job.sheetOverPlate ? chart.sheetTransmission : 1.0;
                    } else if (row == kSheet && onSheet[k]) {
                        reflectance = chart.sheetWhite;
                        transmission = chart.sheetTransmission;
                    } else if (row >= kFirstFeature && onSheet[k]) {
                        reflectance = features[row - kFirstFeature].reflectance;
                        transmission =
                            chart.sheetTransmission *
                            (chart.sheetWhite > 0 ? std::min(1.0, reflectance / chart.sheetWhite)
                                                  : 0.0);
                    }
                    // Kept unclipped: the converter clips after the noise has been added.
                    double level = 0.0;
                    if (p.disconnected) {
                        level = model.Level(0.0, 1.0, 0.0, frontEnd, 0.0);
                    } else if (!p.dead) {
                        level = model.Level(illumination * reflectance + through * transmission,
                                            p.response, 1.0, frontEnd, p.dark);
                    }
                    planes[row * valid + k] = static_cast<float>(level);
                }
                if (shaded_) {
                    // The scanner reads its plate and its darkness at the start of the scan
                    // (averaged over many lines, so without noise) and scales each pixel so
                    // that the plate reads as the reflectance the maker measured for it. The
                    // factor has a ceiling: a plate that barely shows leaves the page dark.
                    const double top = CSimLightModel::kMaxLevel;
                    const double plate =
                        std::clamp(static_cast<double>(planes[kBacking * valid + k]), 0.0, top);
                    double black = 0.0;
                    if (p.disconnected) {
                        black = plate;  // no signal at all: nothing to scale
                    } else if (!p.dead) {
                        black = std::clamp(model.Level(0.0, p.response, 0.0, frontEnd, p.dark), 0.0,
                                           top);
                    }
                    const double target = 255.0 * chart.backingWhite;
                    shadingBlack[k] = static_cast<float>(black);
                    shadingFactor[k] = static_cast<float>(plate - black > target / kMaxShadingFactor
                                                              ? target / (plate - black)
                                                              : kMaxShadingFactor);
                    if (!correction.empty()) {
                        shadingFactor[k] *= correction[k];
                    }
                }
            }
        }
    }

    // Read noise: one table of normal deviates per scan, seeded by the unit and the scan.
    std::vector<float> deviates(kNoiseTable);
    const unsigned seed = imaging.optics[0].seed;
    for (std::size_t i = 0; i < kNoiseTable; ++i) {
        double sum = 0;
        for (unsigned j = 0; j < 4; ++j) {
            sum += CSimLightModel::Spread(seed, 16 + j, job.scanNumber * kNoiseTable + i);
        }
        deviates[i] = static_cast<float>(sum / std::sqrt(4.0 / 3.0));
    }
    // Pixel k of a line takes deviate (start + k x kNoisePixelStep) mod the table's size; laid
    // out in steps of kNoisePixelStep, a line's deviates follow one another.
    for (int side = 0; side < sides_; ++side) {
        const float scale =
            static_cast<float>(imaging.optics[static_cast<std::size_t>(side)].readNoise);
        std::vector<float>& noise = noise_[side];
        noise.resize(kNoiseTable + valid);
        for (std::size_t j = 0; j < noise.size(); ++j) {
            noise[j] = deviates[(j * kNoisePixelStep) & (kNoiseTable - 1)] * scale;
        }
    }
    PlanLineLayout();
}

std::vector<float> CSimPageGenerator::Correction(int side, int c) const {
    if (!job_.dokotai) {
        return {};
    }
    const SimWindowData& window = job_.windows[0];
    const std::size_t s = static_cast<std::size_t>(side);
    const CSimDokotaiArea::Entry* entry =
        job_.dokotai->Find(side, samples_, window.xResolution, job_.filterA[s], job_.filterB[s]);
    if (entry == nullptr) {
        return {};
    }
    // The entry's line spans the sensor's valid pixels at the entry's resolution.
    const std::optional<CSimDummyCells> cells =
        CSimDummyCells::For(job_.sensorType, entry->resolution);
    if (!cells) {
        return {};
    }
    const int left = Pixels(window.left, window.xResolution);
    return CSimDokotaiArea::Gains(*entry, c, left, valid_, std::max<int>(window.xResolution, 1),
                                  cells->ImageCells());
}

void CSimPageGenerator::RunsOf(int side, int y, std::vector<Run>& runs) const {
    const std::size_t valid = static_cast<std::size_t>(valid_);
    runs.clear();
    if (!document_) {
        runs.push_back({0, valid, kBacking});
        return;
    }
    const int line = side == 1 ? y - backShift_ : y;
    const double along = (line - topLine_) / linesPerMm_;
    const std::vector<double>& edges = edgesMm_[side];
    const auto paperMm = [&](std::size_t k) { return along - skewMm_[k]; };
    std::size_t k = 0;
    for (const auto& [first, last] : onSheet_) {
        if (k < first) {
            runs.push_back({k, first, kBacking});
        }
        k = first;
        while (k < last) {
            // What a pixel sees changes only where the paper under it crosses an edge of the
            // sheet or of a feature. The paper's position moves the same way all across the
            // line (skew turns the sheet evenly), so the pixels whose paper lies between the
            // same two edges as pixel k's follow it in one stretch.
            const double at = paperMm(k);
            const auto next = std::upper_bound(edges.begin(), edges.end(), at);
            const double from =
                next == edges.begin() ? -std::numeric_limits<double>::infinity() : *(next - 1);
            const double to = next == edges.end() ? std::numeric_limits<double>::infinity() : *next;
            std::size_t low = k + 1;
            std::size_t high = last;
            while (low < high) {
                const std::size_t middle = low + (high - low) / 2;
                const double p = paperMm(middle);
                if (p >= from && p < to) {
                    low = middle + 1;
                } else {
                    high = middle;
                }
            }
            runs.push_back({k, low, RowOnPaper(side, at)});
            k = low;
        }
    }
    if (k < valid) {
        runs.push_back({k, valid, kBacking});
    }
}

int CSimPageGenerator::RowOnPaper(int side, double paperMm) const {
    const SimChartSheet& chart = imaging_.chart;
    if (paperMm < 0 || paperMm >= chart.lengthMm) {
        return kBacking;
    }
    const std::vector<SimChartFeature>& features = side == 0 ? chart.front : chart.back;
    for (std::size_t i = 0; i < features.size(); ++i) {
        const SimChartFeature& f = features[i];
        if (paperMm >= f.atMm && paperMm < f.atMm + std::max(f.lengthMm, 1.0 / linesPerMm_)) {
            return kFirstFeature + static_cast<int>(i);
        }
    }
    return kSheet;
}

template <typename Sample>
void CSimPageGenerator::Samples(int side, int c, int y, const std::vector<Run>& runs,
                                Sample* out) const {
    const std::size_t s = static_cast<std::size_t>(side);
    const std::size_t valid = static_cast<std::size_t>(valid_);
    const std::size_t start = static_cast<std::size_t>(y) * kNoiseLineStep +
                              static_cast<std::size_t>(side * 3 + c) * kNoiseChannelStep;
    const float* const noise = noise_[s].data() + ((start * kNoiseStepInverse) & (kNoiseTable - 1));
    const float* const black = shadingBlack_[s][c].data();
    const float* const factor = shadingFactor_[s][c].data();
    const int bits = format_.Bits();
    for (const Run& run : runs) {
        const float* const clean = levels_[s][c].data() + static_cast<std::size_t>(run.row) * valid;
        const SampleInputs in{clean, noise, black, factor};
        if constexpr (std::is_same_v<Sample, Byte>) {
            if (shaded_) {
                RenderBytes<Finish::kShaded>(in, run.from, run.to, out);
            } else {
                RenderBytes<Finish::k8Bits>(in, run.from, run.to, out);
            }
        } else if (bits == 16) {
            RenderWords<Finish::k16Bits>(in, run.from, run.to, out);
        } else {
            RenderWords<Finish::k12Bits>(in, run.from, run.to, out);
        }
    }
}

std::uint16_t CSimPageGenerator::Scale(int level) const {
    const int bits = format_.Bits();
    if (bits == 8) {
        return static_cast<std::uint16_t>(level >> 4);
    }
    if (bits == 16) {
        return static_cast<std::uint16_t>(level << 4);
    }
    return static_cast<std::uint16_t>(level);
}

void CSimPageGenerator::PlanLineLayout() {
    const std::size_t valid = static_cast<std::size_t>(valid_);
    const int xres = job_.windows[0].xResolution;
    // The line's samples sit side by side, channel by channel; the dummy value and a 0
    // follow them.
    const auto dummy =
        static_cast<std::uint32_t>(static_cast<std::size_t>(sides_ * samples_) * valid);
    const std::uint32_t blank = dummy + 1;
    const auto index = [&](int side, int c, std::size_t k) {
        return static_cast<std::uint32_t>(static_cast<std::size_t>(side * samples_ + c) * valid +
                                          k);
    };

    if (format_.Bits() == 8) {
        bytes_.assign(std::size_t{dummy} + 2, 0);
        bytes_[dummy] = static_cast<Byte>(Scale(dummy_[0]));
        std::vector<std::uint32_t> layout(LineBytes());
        const CSimSensorSegments sensor = CSimSensorSegments::For(job_.sensorType, xres);
        const std::size_t share = LineBytes() / static_cast<std::size_t>(samples_);
        std::vector<std::uint32_t> pixels[2];
        for (int c = 0; c < samples_; ++c) {
            for (int side = 0; side < sides_; ++side) {
                pixels[side].resize(valid);
                for (std::size_t k = 0; k < valid; ++k) {
                    pixels[side][k] = index(side, c, k);
                }
            }
            CRawLinePacker::PackInterleaved<std::uint32_t>(
                sensor, width_, job_.duplex, pixels[0], pixels[1], dummy, blank,
                layout.data() + static_cast<std::size_t>(c) * share, share);
        }
        // Copies along one slot of the sample groups follow a chip's readout.
        stride_ = job_.duplex ? 6 : 3;
        copies_ = CopiesOf(layout, stride_);
        return;
    }

    values_.assign(std::size_t{dummy} + 1, 0);
    values_[dummy] = Scale(dummy_[0]);
    // The samples in the order the host has them after unpacking and trimming.
    std::vector<std::uint32_t> kept;
    kept.reserve(valid * static_cast<std::size_t>(samples_ * sides_));
    if (!format_.PixelOrder()) {
        for (int c = 0; c < samples_; ++c) {
            for (int side = 0; side < sides_; ++side) {
                for (std::size_t k = 0; k < valid; ++k) {
                    kept.push_back(index(side, c, k));
                }
            }
        }
    } else {
        for (int side = 0; side < sides_; ++side) {
            for (std::size_t k = 0; k < valid; ++k) {
                for (int c = 0; c < samples_; ++c) {
                    kept.push_back(index(side, c, k));
                }
            }
        }
    }
    const int walks = samples_ * sides_;
    const std::optional<CSimDummyCells> cells = CSimDummyCells::For(job_.sensorType, xres);
    std::vector<std::uint32_t> layout(format_.LineSamples(), dummy);
    packing_.resize(layout.size());
    const std::size_t chunk =
        cells ? static_cast<std::size_t>(cells->Cells()) : static_cast<std::size_t>(width_);
    for (int w = 0; w < walks; ++w) {
        const std::span<const std::uint32_t> part(kept.data() + static_cast<std::size_t>(w) * valid,
                                                  valid);
        const std::vector<std::uint32_t> raw =
            cells ? CRawLinePacker::InsertDummies<std::uint32_t>(*cells, part, 1, dummy)
                  : std::vector<std::uint32_t>(part.begin(), part.end());
        // Line order keeps every channel line of a side in its own width-long slot; pixel
        // order is one run.
        const std::size_t start =
            !format_.PixelOrder() ? static_cast<std::size_t>(w) * static_cast<std::size_t>(width_)
                                  : static_cast<std::size_t>(w) * chunk;
        for (std::size_t i = 0; i < raw.size() && start + i < layout.size(); ++i) {
            layout[start + i] = raw[i];
        }
    }
    stride_ = 1;
    copies_ = CopiesOf(layout, stride_);
}

std::vector<CSimPageGenerator::Copy> CSimPageGenerator::CopiesOf(
    const std::vector<std::uint32_t>& layout, std::size_t stride) {
    std::vector<Copy> copies;
    std::vector<bool> covered(layout.size(), false);
    const auto at = [&](std::size_t i) { return static_cast<std::ptrdiff_t>(layout[i]); };
    for (std::size_t i = 0; i < layout.size(); ++i) {
        if (covered[i]) {
            continue;
        }
        Copy copy{i, layout[i], 0, 1};
        covered[i] = true;
        const std::size_t second = i + stride;
        if (second < layout.size() && !covered[second] && std::abs(at(second) - at(i)) <= 1) {
            copy.step = at(second) - at(i);
            for (std::size_t next = second;
                 next < layout.size() && !covered[next] &&
                 at(next) == at(i) + static_cast<std::ptrdiff_t>(copy.count) * copy.step;
                 next += stride) {
                covered[next] = true;
                ++copy.count;
            }
        }
        copies.push_back(copy);
    }
    return copies;
}

template <std::size_t stride, typename Value>
void CSimPageGenerator::FillCopies(const std::vector<Copy>& copies, const Value* samples,
                                   Value* line) {
    for (const Copy& copy : copies) {
        Value* const to = line + copy.to;
        const Value* const from = samples + copy.from;
        if (copy.step == 1) {
            CopyRun<stride, 1>(from, copy.count, to);
        } else if (copy.step == -1) {
            CopyRun<stride, -1>(from, copy.count, to);
        } else {
            CopyRun<stride, 0>(from, copy.count, to);
        }
    }
}

void CSimPageGenerator::Line(int y, Byte* out) const {
    const std::size_t valid = static_cast<std::size_t>(valid_);
    const bool eightBits = format_.Bits() == 8;
    for (int side = 0; side < sides_; ++side) {
        RunsOf(side, y, runs_);
        for (int c = 0; c < samples_; ++c) {
            const std::size_t at = static_cast<std::size_t>(side * samples_ + c) * valid;
            if (eightBits) {
                Samples(side, c, y, runs_, bytes_.data() + at);
            } else {
                Samples(side, c, y, runs_, values_.data() + at);
            }
        }
    }
    const auto fill = [&](const auto* samples, auto* line) {
        switch (stride_) {
            case 6:
                return FillCopies<6>(copies_, samples, line);
            case 3:
                return FillCopies<3>(copies_, samples, line);
            default:
                return FillCopies<1>(copies_, samples, line);
        }
    };
    if (eightBits) {
        fill(bytes_.data(), out);
        return;
    }
    fill(values_.data(), packing_.data());
    CRawLinePacker::PackLine(format_, packing_.data(), out);
}
