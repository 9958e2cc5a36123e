#include "sim/CSimPageGenerator.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include "sim/CRawLinePacker.h"
#include "sim/CSimDummyCells.h"
#include "sim/CSimSensorSegments.h"

namespace {

constexpr double kMmPerInch = 25.4;
// The most the scanner's shading multiplies a level by on its way to 8 bits: eight times
// the plain 12-to-8-bit scale.
constexpr double kMaxShadingFactor = 8.0 / 16.0;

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
    onSheet_.resize(valid);
    skewMm_.resize(valid);
    for (std::size_t k = 0; k < valid; ++k) {
        const double xMm = (left + static_cast<int>(k)) * kMmPerInch / xres;
        onSheet_[k] = xMm >= sheetLeft && xMm < sheetLeft + chart.widthMm;
        skewMm_[k] = chart.skew * (xMm - sheetCentre);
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
        noiseScale_[side] = static_cast<float>(imaging.optics[s].readNoise);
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
            auto& planes = levels_[side][c];
            planes.assign(rows, std::vector<float>(valid));
            std::vector<float>& shadingBlack = shadingBlack_[side][c];
            std::vector<float>& shadingFactor = shadingFactor_[side][c];
            if (shaded_) {
                shadingBlack.assign(valid, 0.0f);
                shadingFactor.assign(valid, 0.0f);
            }
            for (std::size_t k = 0; k < valid; ++k) {
                const int pixel = left + static_cast<int>(k);
                const double xMm = pixel * kMmPerInch / xres;
                const int segment = std::min(2, static_cast<int>(k * 3 / valid));
                // Which analog registers serve the pixel: one per colour plane; for gray one
                // per sensor segment, or the even / odd pair in pixel order.
                const std::size_t reg = samples_ == 3 ? static_cast<std::size_t>(c)
                                        : pixelOrder  ? 1 + (k & 1)
                                                      : static_cast<std::size_t>(segment);
                const int gain = job.gains[s][reg];
                const int offset = job.offsets[s][reg];
                double response = model.ColumnResponse(pixel, valid_) *
                                  imaging.optics[s].segmentGain[static_cast<std::size_t>(segment)];
                double dark = model.DarkOf(pixel);
                bool dead = false;
                bool disconnected = false;
                for (const SimDefects::Columns& column : defects.columns) {
                    if (column.side == side && xMm >= column.fromMm && xMm < column.toMm) {
                        response *= column.gain;
                        dark += column.offset;
                        dead = dead || column.dead;
                    }
                }
                for (const SimDefects::Streak& streak : defects.streaks) {
                    if (streak.side == side && xMm >= streak.atMm &&
                        xMm < streak.atMm + streak.widthMm) {
                        response *= streak.transmission;
                    }
                }
                for (const SimDefects::Segment& cut : defects.disconnected) {
                    disconnected = disconnected || (cut.side == side && cut.segment == segment);
                }
                const double backing =
                    chart.backingWhite *
                    (1.0 + chart.backingRipple *
                               std::sin(2.0 * std::numbers::pi * xMm / chart.ripplePeriodMm));
                // The opposite lamp's light at this pixel, as the bare plate lets it through.
                const double through = opposite * model.OppositeSpread(pixel, valid_);
                for (std::size_t row = 0; row < rows; ++row) {
                    double reflectance = backing;
                    // What a sheet between the plate and the sensor lets through of it.
                    double transmission = 1.0;
                    if (!document_) {
                        // A sheet over the plate covers the reference strip too.
                        reflectance = job.sheetOverPlate ? chart.sheetWhite
                                      : id == 0xFD       ? backing * chart.referenceStripWhite
                                                         : backing;
                        transmission = job.sheetOverPlate ? chart.sheetTransmission : 1.0;
                    } else if (row == kSheet && onSheet_[k]) {
                        reflectance = chart.sheetWhite;
                        transmission = chart.sheetTransmission;
                    } else if (row >= kFirstFeature && onSheet_[k]) {
                        reflectance = features[row - kFirstFeature].reflectance;
                        transmission =
                            chart.sheetTransmission *
                            (chart.sheetWhite > 0 ? std::min(1.0, reflectance / chart.sheetWhite)
                                                  : 0.0);
                    }
                    // Kept unclipped: the converter clips after the noise has been added.
                    double level = 0.0;
                    if (disconnected) {
                        level = model.Level(0.0, 1.0, 0.0, gain, offset, 0.0);
                    } else if (!dead) {
                        level = model.Level(illumination * reflectance + through * transmission,
                                            response, 1.0, gain, offset, dark);
                    }
                    planes[row][k] = static_cast<float>(level);
                }
                if (shaded_) {
                    // The scanner reads its plate and its darkness at the start of the scan
                    // (averaged over many lines, so without noise) and scales each pixel so
                    // that the plate reads as the reflectance the maker measured for it. The
                    // factor has a ceiling: a plate that barely shows leaves the page dark.
                    const double top = CSimLightModel::kMaxLevel;
                    const double plate =
                        std::clamp(static_cast<double>(planes[kBacking][k]), 0.0, top);
                    double black = 0.0;
                    if (disconnected) {
                        black = plate;  // no signal at all: nothing to scale
                    } else if (!dead) {
                        black = std::clamp(model.Level(0.0, response, 0.0, gain, offset, dark), 0.0,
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
    noise_.resize(kNoiseTable);
    const unsigned seed = imaging.optics[0].seed;
    for (std::size_t i = 0; i < kNoiseTable; ++i) {
        double sum = 0;
        for (unsigned j = 0; j < 4; ++j) {
            sum += CSimLightModel::Spread(seed, 16 + j, job.scanNumber * kNoiseTable + i);
        }
        noise_[i] = static_cast<float>(sum / std::sqrt(4.0 / 3.0));
    }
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

void CSimPageGenerator::RowsOf(int side, int y, std::vector<int>& rows) const {
    const std::size_t valid = static_cast<std::size_t>(valid_);
    rows.assign(valid, kBacking);
    if (!document_) {
        return;
    }
    const int line = side == 1 ? y - backShift_ : y;
    const double along = (line - topLine_) / linesPerMm_;
    // What a pixel sees changes only where the paper under it crosses an edge of the sheet
    // or of a feature: look the surface up again only when it leaves the span between the
    // edges around the last one looked up.
    const std::vector<double>& edges = edgesMm_[side];
    double from = 1.0;
    double to = 0.0;  // an empty span: the first pixel looks up
    int row = kBacking;
    for (std::size_t k = 0; k < valid; ++k) {
        if (!onSheet_[k]) {
            continue;
        }
        const double paperMm = along - skewMm_[k];
        if (!(paperMm >= from && paperMm < to)) {
            row = RowOnPaper(side, paperMm);
            const auto next = std::upper_bound(edges.begin(), edges.end(), paperMm);
            from = next == edges.begin() ? -std::numeric_limits<double>::infinity() : *(next - 1);
            to = next == edges.end() ? std::numeric_limits<double>::infinity() : *next;
        }
        rows[k] = row;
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

void CSimPageGenerator::Samples(int side, int c, int y, const std::vector<int>& rows,
                                std::uint16_t* out) const {
    const std::vector<std::vector<float>>& planes = levels_[side][c];
    const std::size_t base =
        static_cast<std::size_t>(y) * 7919u + static_cast<std::size_t>(side * 3 + c) * 1299709u;
    const float scale = noiseScale_[side];
    const float top = static_cast<float>(CSimLightModel::kMaxLevel);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const float clean = planes[static_cast<std::size_t>(rows[k])][k];
        const float level = clean + noise_[(base + k * 104729u) & (kNoiseTable - 1)] * scale;
        // Rounds half away from zero, as lround does for the non-negative clipped level;
        // in double the half is added exactly.
        const int rounded =
            static_cast<int>(static_cast<double>(std::clamp(level, 0.0f, top)) + 0.5);
        if (shaded_) {
            const float shaded = (static_cast<float>(rounded) - shadingBlack_[side][c][k]) *
                                 shadingFactor_[side][c][k];
            out[k] = static_cast<std::uint16_t>(std::clamp(shaded, 0.0f, 255.0f) + 0.5f);
        } else {
            out[k] = Scale(rounded);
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

void CSimPageGenerator::Line(int y, Byte* out) const {
    const std::size_t bytes = LineBytes();
    const std::size_t valid = static_cast<std::size_t>(valid_);
    const int xres = job_.windows[0].xResolution;
    // The surface each pixel of each side sees on this line, and its samples per channel.
    std::vector<int> rows[2];
    std::vector<std::uint16_t> levels[2][3];
    for (int side = 0; side < sides_; ++side) {
        RowsOf(side, y, rows[side]);
        for (int c = 0; c < samples_; ++c) {
            levels[side][c].resize(valid);
            Samples(side, c, y, rows[side], levels[side][c].data());
        }
    }
    const auto sample = [&](int side, int c, std::size_t k) { return levels[side][c][k]; };

    if (format_.Bits() == 8) {
        const CSimSensorSegments sensor = CSimSensorSegments::For(job_.sensorType, xres);
        const std::size_t share = bytes / static_cast<std::size_t>(samples_);
        std::vector<Byte> pixels[2];
        for (int c = 0; c < samples_; ++c) {
            for (int side = 0; side < sides_; ++side) {
                pixels[side].resize(valid);
                for (std::size_t k = 0; k < valid; ++k) {
                    pixels[side][k] = static_cast<Byte>(sample(side, c, k));
                }
            }
            CRawLinePacker::PackInterleaved8(sensor, width_, job_.duplex, pixels[0], pixels[1],
                                             static_cast<Byte>(Scale(dummy_[0])),
                                             out + static_cast<std::size_t>(c) * share, share);
        }
        return;
    }

    // The samples in the order the host has them after unpacking and trimming.
    std::vector<std::uint16_t> kept;
    kept.reserve(valid * static_cast<std::size_t>(samples_ * sides_));
    if (!format_.PixelOrder()) {
        for (int c = 0; c < samples_; ++c) {
            for (int side = 0; side < sides_; ++side) {
                for (std::size_t k = 0; k < valid; ++k) {
                    kept.push_back(sample(side, c, k));
                }
            }
        }
    } else {
        for (int side = 0; side < sides_; ++side) {
            for (std::size_t k = 0; k < valid; ++k) {
                for (int c = 0; c < samples_; ++c) {
                    kept.push_back(sample(side, c, k));
                }
            }
        }
    }
    const int walks = samples_ * sides_;
    const std::optional<CSimDummyCells> cells = CSimDummyCells::For(job_.sensorType, xres);
    std::vector<std::uint16_t> samples(format_.LineSamples(), Scale(dummy_[0]));
    const std::size_t chunk =
        cells ? static_cast<std::size_t>(cells->Cells()) : static_cast<std::size_t>(width_);
    for (int w = 0; w < walks; ++w) {
        const std::span<const std::uint16_t> part(kept.data() + static_cast<std::size_t>(w) * valid,
                                                  valid);
        const std::vector<std::uint16_t> raw =
            cells ? CRawLinePacker::InsertDummies<std::uint16_t>(*cells, part, 1, Scale(dummy_[0]))
                  : std::vector<std::uint16_t>(part.begin(), part.end());
        // Line order keeps every channel line of a side in its own width-long slot; pixel
        // order is one run.
        const std::size_t start =
            !format_.PixelOrder() ? static_cast<std::size_t>(w) * static_cast<std::size_t>(width_)
                                  : static_cast<std::size_t>(w) * chunk;
        for (std::size_t i = 0; i < raw.size() && start + i < samples.size(); ++i) {
            samples[start + i] = raw[i];
        }
    }
    CRawLinePacker::PackLine(format_, samples.data(), out);
}
