#include "sim/CSimPageGenerator.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "scan/CPixelTrim.h"
#include "scan/CSegmentLayout.h"
#include "sim/CRawLinePacker.h"

namespace {

constexpr double kMmPerInch = 25.4;

int Pixels(std::uint32_t units, std::uint16_t resolution) {
    return static_cast<int>(std::uint64_t{units} * resolution / 1200);
}

}  // namespace

CSimPageGenerator::CSimPageGenerator(const SimImaging& imaging, const SimScanJob& job)
    : imaging_(imaging),
      job_(job),
      format_(
          Pixels(job.windows[0].width, job.windows[0].xResolution), job.duplex,
          job.windows[0].bitsPerPixel, job.windows[0].composition == 5 ? 3 : 1,
          job.windows[0].order == 0x20 ? CRawLineFormat::kPixelOrder : CRawLineFormat::kLineOrder) {
    const SimWindowData& window = job.windows[0];
    const int xres = std::max<int>(window.xResolution, 1);
    const int yres = std::max<int>(window.yResolution, 1);
    width_ = Pixels(window.width, window.xResolution);
    samples_ = window.composition == 5 ? 3 : 1;
    sides_ = job.duplex ? 2 : 1;
    const std::optional<CPixelTrim> trim = CPixelTrim::For(job.sensorType, xres);
    valid_ = window.bitsPerPixel == 8
                 ? CSegmentLayout::ValidCount(CSegmentLayout::For(job.sensorType, xres).Front())
                 : (trim ? trim->KeptLength() : width_);
    const int windowLines = Pixels(window.length, window.yResolution);
    const Byte id = job.identifier;
    document_ = id != 0xFF && id != 0xFE && id != 0xFD;

    const SimChartSheet& chart = imaging.chart;
    const double feed = (1.0 + chart.feedScaleError) * 32768.0 / std::max<int>(job.scaleRate, 1);
    linesPerMm_ = yres / kMmPerInch / feed;
    topLine_ = std::max(
        0, static_cast<int>(
               std::lround((job.onDots + chart.topErrorMm * 600.0 / kMmPerInch) * yres / 600.0)));
    const int correction =
        static_cast<int>(static_cast<long long>(job.sensorCorrection) * xres * 10 / 254000);
    backShift_ = correction + job.fbOffsetDots * yres / 600;
    lines_ = windowLines;
    if (document_ && window.fullLength) {
        const double trailing =
            (job.offDots + chart.bottomErrorMm * 600.0 / kMmPerInch) * yres / 600.0;
        const int sheetEnd =
            topLine_ + static_cast<int>(std::lround(chart.lengthMm * linesPerMm_ + trailing));
        lines_ = std::clamp(sheetEnd + std::max(0, backShift_), 0, windowLines);
    }

    // Every pixel's level for each kind of surface, computed once per scan.
    const int left = Pixels(window.left, window.xResolution);
    const double sensorMm = valid_ * kMmPerInch / xres;
    const double sheetLeft = (sensorMm - chart.widthMm) / 2.0;
    for (int side = 0; side < sides_; ++side) {
        const CSimLightModel model(imaging.optics[static_cast<std::size_t>(side)]);
        const auto& leds = job.leds[static_cast<std::size_t>(side)];
        for (int c = 0; c < samples_; ++c) {
            const std::size_t register_ = static_cast<std::size_t>(c);
            const int gain = job.gains[static_cast<std::size_t>(side)][register_];
            const int offset = job.offsets[static_cast<std::size_t>(side)][register_];
            double illumination = 0.0;
            if (id != 0xFF) {
                illumination = samples_ == 3
                                   ? model.Illumination(c == 0 ? leds[0] : 0, c == 1 ? leds[1] : 0,
                                                        c == 2 ? leds[2] : 0)
                                   : model.Illumination(leds[0], leds[1], leds[2]);
            }
            if (c == 0) {
                dummy_[side] = static_cast<std::uint16_t>(model.DarkLevel(gain, offset));
            }
            for (auto& row : levels_[side][c]) {
                row.resize(static_cast<std::size_t>(valid_));
            }
            for (int k = 0; k < valid_; ++k) {
                const double xMm = (left + k) * kMmPerInch / xres;
                const double response = model.ColumnResponse(left + k, valid_);
                const double backing =
                    chart.backingWhite *
                    (1.0 + chart.backingRipple *
                               std::sin(2.0 * std::numbers::pi * xMm / chart.ripplePeriodMm));
                const bool onSheet = xMm >= sheetLeft && xMm < sheetLeft + chart.widthMm;
                double reflectance[kRowCount] = {backing, onSheet ? chart.sheetWhite : backing,
                                                 onSheet ? chart.markBlack : backing};
                if (!document_) {
                    double plate = job.sheetInPath ? chart.sheetWhite : backing;
                    if (id == 0xFD) {
                        plate *= chart.referenceStripWhite;
                    }
                    reflectance[kBacking] = reflectance[kSheet] = reflectance[kMark] = plate;
                }
                for (int row = 0; row < kRowCount; ++row) {
                    levels_[side][c][row][static_cast<std::size_t>(k)] = static_cast<std::uint16_t>(
                        model.Level(illumination, response, reflectance[row], gain, offset));
                }
            }
        }
    }
}

CSimPageGenerator::Row CSimPageGenerator::RowAt(int side, int y) const {
    if (!document_) {
        return kBacking;
    }
    const int line = side == 1 ? y - backShift_ : y;
    const double paperMm = (line - topLine_) / linesPerMm_;
    const SimChartSheet& chart = imaging_.chart;
    if (paperMm < 0 || paperMm >= chart.lengthMm) {
        return kBacking;
    }
    if (side == 0) {
        for (double mark : {chart.firstMarkMm, chart.firstMarkMm + chart.markDistanceMm}) {
            if (paperMm >= mark &&
                paperMm < mark + std::max(chart.markThicknessMm, 1.0 / linesPerMm_)) {
                return kMark;
            }
        }
    }
    return kSheet;
}

std::uint16_t CSimPageGenerator::Scale(int level) const {
    const int bits = format_.BitsPerSample();
    if (bits == 8) {
        return static_cast<std::uint16_t>(level >> 4);
    }
    if (bits == 16) {
        return static_cast<std::uint16_t>(level << 4);
    }
    return static_cast<std::uint16_t>(level);
}

void CSimPageGenerator::Line(int y, Byte* out) const {
    const std::size_t bytes = LineBytes();
    const std::size_t valid = static_cast<std::size_t>(valid_);
    Row rows[2] = {RowAt(0, y), RowAt(1, y)};
    const int xres = job_.windows[0].xResolution;

    if (format_.BitsPerSample() == 8) {
        const CSegmentLayout layout = CSegmentLayout::For(job_.sensorType, xres);
        const std::size_t share = bytes / static_cast<std::size_t>(samples_);
        std::vector<Byte> pixels[2];
        for (int c = 0; c < samples_; ++c) {
            for (int side = 0; side < sides_; ++side) {
                const auto& levels = levels_[side][c][rows[side]];
                pixels[side].resize(valid);
                for (std::size_t k = 0; k < valid; ++k) {
                    pixels[side][k] = static_cast<Byte>(Scale(levels[k]));
                }
            }
            CRawLinePacker::PackInterleaved8(layout, width_, job_.duplex, pixels[0], pixels[1],
                                             static_cast<Byte>(Scale(dummy_[0])),
                                             out + static_cast<std::size_t>(c) * share, share);
        }
        return;
    }

    // The samples in the order the host has them after unpacking and trimming.
    std::vector<std::uint16_t> kept;
    kept.reserve(valid * static_cast<std::size_t>(samples_ * sides_));
    if (format_.LineOrder()) {
        for (int c = 0; c < samples_; ++c) {
            for (int side = 0; side < sides_; ++side) {
                for (const std::uint16_t level : levels_[side][c][rows[side]]) {
                    kept.push_back(Scale(level));
                }
            }
        }
    } else {
        for (int side = 0; side < sides_; ++side) {
            for (std::size_t k = 0; k < valid; ++k) {
                for (int c = 0; c < samples_; ++c) {
                    kept.push_back(Scale(levels_[side][c][rows[side]][k]));
                }
            }
        }
    }
    const int walks = samples_ * sides_;
    const std::optional<CPixelTrim> trim = CPixelTrim::For(job_.sensorType, xres);
    std::vector<std::uint16_t> samples(format_.LineSamples(), Scale(dummy_[0]));
    const std::size_t chunk =
        trim ? static_cast<std::size_t>(trim->RawLength()) : static_cast<std::size_t>(width_);
    for (int w = 0; w < walks; ++w) {
        const std::span<const std::uint16_t> part(kept.data() + static_cast<std::size_t>(w) * valid,
                                                  valid);
        const std::vector<std::uint16_t> raw =
            trim ? CRawLinePacker::InsertDummies<std::uint16_t>(*trim, part, 1, Scale(dummy_[0]))
                 : std::vector<std::uint16_t>(part.begin(), part.end());
        // Line order keeps every channel line of a side in its own width-long slot; pixel
        // order is one run.
        const std::size_t start =
            format_.LineOrder() ? static_cast<std::size_t>(w) * static_cast<std::size_t>(width_)
                                : static_cast<std::size_t>(w) * chunk;
        for (std::size_t i = 0; i < raw.size() && start + i < samples.size(); ++i) {
            samples[start + i] = raw[i];
        }
    }
    CRawLinePacker::PackLine(format_, samples.data(), out);
}
