#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Removes the sensor's dummy pixels from an averaged reference line.
//
// Each sensor type and resolution has one list of alternating keep / remove counts that
// spans one channel line of one side. The list is walked once per side and channel over the
// buffer, each walk continuing where the previous one ended, so the buffer is treated as
// consecutive channel lines of RawLength() samples.
class CPixelTrim {
public:
    struct Run {
        bool keep;
        int count;
    };

    // The list for a sensor type (2, 3, else the type 0/1 sensor) at 300 or 600 dpi; none for
    // any other resolution.
    static std::optional<CPixelTrim> For(int sensorType, int xResolution);

    const std::vector<Run>& Runs() const { return runs_; }
    int RawLength() const;
    int KeptLength() const;

    // Trims walks times (sides x channels) and returns the kept samples in order. Samples
    // after the last walk are dropped; a walk that runs out of samples stops there.
    template <typename T>
    std::vector<T> Apply(const std::vector<T>& samples, int walks) const {
        std::vector<T> kept;
        kept.reserve(static_cast<std::size_t>(KeptLength()) *
                     static_cast<std::size_t>(walks > 0 ? walks : 0));
        std::size_t position = 0;
        for (int w = 0; w < walks; ++w) {
            for (const Run& run : runs_) {
                const std::size_t end =
                    std::min(samples.size(), position + static_cast<std::size_t>(run.count));
                if (run.keep) {
                    kept.insert(kept.end(), samples.begin() + static_cast<std::ptrdiff_t>(position),
                                samples.begin() + static_cast<std::ptrdiff_t>(end));
                }
                position = end;
            }
        }
        return kept;
    }

private:
    explicit CPixelTrim(std::vector<Run> runs) : runs_(std::move(runs)) {}

    std::vector<Run> runs_;
};
