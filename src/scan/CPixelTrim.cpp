/*
 * Holds fixed keep/remove run lists for each sensor type and resolution, and sums them. For picks
 * a list whose runs alternate between keep and remove, starting with a kept run, or with a removed
 * run for type 3. A zero count is a run that takes no samples. RawLength and KeptLength add up all
 * runs or only the kept ones; Apply uses KeptLength to reserve its output.
 */
#include "scan/CPixelTrim.h"

namespace {

using Run = CPixelTrim::Run;
constexpr bool kKeep = true;
constexpr bool kRemove = false;

}  // namespace

// Any resolution other than 300 or 600 yields no trim, whatever the sensor type, so callers must
// handle nullopt.
std::optional<CPixelTrim> CPixelTrim::For(int sensorType, int xResolution) {
    if (xResolution != 300 && xResolution != 600) {
        return std::nullopt;
    }
    const bool high = xResolution == 600;
    if (sensorType == 2) {
        return high ? CPixelTrim({{kKeep, 0},
                                  {kRemove, 26},
                                  {kKeep, 1702},
                                  {kRemove, 0},
                                  {kKeep, 3402},
                                  {kRemove, 54}})
                    : CPixelTrim({{kKeep, 0},
                                  {kRemove, 13},
                                  {kKeep, 851},
                                  {kRemove, 0},
                                  {kKeep, 1701},
                                  {kRemove, 27}});
    }
    if (sensorType == 3) {
        return high ? CPixelTrim({{kRemove, 0}, {kKeep, 5184}})
                    : CPixelTrim({{kRemove, 0}, {kKeep, 2592}});
    }
    // Every sensor type other than 2 and 3 uses this list. Its 600-dpi counts are twice the
    // 300-dpi ones, for example 1850 against 925.
    return high ? CPixelTrim({{kKeep, 0},
                              {kRemove, 22},
                              {kKeep, 1850},
                              {kRemove, 468},
                              {kKeep, 3254},
                              {kRemove, 22}})
                : CPixelTrim({{kKeep, 0},
                              {kRemove, 11},
                              {kKeep, 925},
                              {kRemove, 234},
                              {kKeep, 1627},
                              {kRemove, 11}});
}

// For type 3 at 600 dpi this is 0 + 5184 = 5184 samples per walk.
int CPixelTrim::RawLength() const {
    int total = 0;
    for (const Run& run : runs_) {
        total += run.count;
    }
    return total;
}

// For type 3 at 300 dpi this gives 2592, the same as RawLength, because its removed run is empty.
int CPixelTrim::KeptLength() const {
    int total = 0;
    for (const Run& run : runs_) {
        total += run.keep ? run.count : 0;
    }
    return total;
}
