/*
 * Turns measured values into judged attributes. Each rule builds an attribute with a key such as
 * kind.side.colour, sets its limits and limit text, and stores the value and its text. It then
 * lets the attribute's own state test choose the state and the matching advice. A rule that lacks
 * its input returns early with advice and no value. The error log is handled in two steps:
 * ErrorCodes groups the scanner's records by code, and ErrorAttributes turns that summary into a
 * total plus one attribute per code. Service intervals come from an INI section and are compared
 * with the life count.
 */
#include "health/CHealthRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>

#include "base/CIniFile.h"

namespace CHealthRules {

namespace {

// Fixed decimals, rounded by printf: 84.96 with one decimal gives "85.0", and 3500 with none gives
// "3500".
std::string HealthNumber(double value, int decimals = 1) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

// Only names the attribute; value, limits and state keep their defaults, so a rule that returns
// early reports an attribute with no value.
CHealthAttribute MakeAttribute(std::string key, std::string name, std::string side,
                               std::string colour) {
    CHealthAttribute a;
    a.key = std::move(key);
    a.name = std::move(name);
    a.side = std::move(side);
    a.colour = std::move(colour);
    return a;
}

// The state comes from the value against the limits set just before this call. Advice is set only
// for watch and service, so a healthy attribute keeps the empty advice from MakeAttribute.
void JudgeAttribute(CHealthAttribute& a, const std::string& watchAdvice,
                    const std::string& serviceAdvice) {
    a.state = a.StateOfValue();
    if (a.state == HealthState::kWatch) {
        a.advice = watchAdvice;
    } else if (a.state == HealthState::kService) {
        a.advice = serviceAdvice;
    }
}

// Joins with a space only when both parts are present: "front","red" gives "front red", "","red"
// gives "red", and "front","" gives "front".
std::string SideColourText(const std::string& side, const std::string& colour) {
    std::string text = side;
    if (!colour.empty()) {
        text += (text.empty() ? "" : " ") + colour;
    }
    return text;
}

// An empty list gives 0 instead of dividing by zero.
double MeanOf(const std::vector<double>& values) {
    return values.empty() ? 0.0
                          : std::accumulate(values.begin(), values.end(), 0.0) /
                                static_cast<double>(values.size());
}

}  // namespace

// The key is for example "led_headroom.back.green"; the value is the share of the highest drive
// the loop has not yet used.
CHealthAttribute LedHeadroom(const CHealthLedDrive& led) {
    CHealthAttribute a = MakeAttribute("led_headroom." + led.side + "." + led.colour,
                                       "LED drive headroom", led.side, led.colour);
    a.unit = "%";
    a.low = kLedServicePercent;
    a.watchLow = kLedWatchPercent;
    a.limitText = ">= " + HealthNumber(kLedServicePercent, 0) + " (watch < " +
                  HealthNumber(kLedWatchPercent, 0) + ")";
    // A highest drive of zero or less would divide by zero, so the attribute stays without a value
    // and its state is not judged.
    if (led.maxDrive <= 0) {
        a.advice = "The highest drive is not known.";
        return a;
    }
    // Computed in double: drive 850 of 1000 gives 15.0 %, exactly the watch bound, and drive 960
    // gives 4.0 %, below the service bound of 5. A drive above the highest gives a negative value.
    a.value = 100.0 * (led.maxDrive - led.drive) / led.maxDrive;
    a.valueText = HealthNumber(*a.value) + " % (drive " + std::to_string(led.drive) + " of " +
                  std::to_string(led.maxDrive) + ")";
    const std::string lamp = SideColourText(led.side, led.colour) + " LED";
    JudgeAttribute(a,
                   "The " + lamp +
                       " needs more drive than a fresh one: clean the lamp window and the " +
                       "reference, run the LED adjustment, and plan to replace the " + led.side +
                       " lamp unit.",
                   "The " + lamp + " is nearly at its highest drive: replace the " + led.side +
                       " lamp unit, then run the LED adjustment.");
    return a;
}

CHealthAttribute WhiteLevel(const CHealthLineProfile& line) {
    CHealthAttribute a = MakeAttribute("white_level." + line.side + "." + line.colour,
                                       "White level", line.side, line.colour);
    a.unit = "%";
    // The colour loop brings each colour to its own target; the gray loop aims the sum of
    // the lamps at a target that follows the unit's saturation, which this read does not
    // measure, so a sound gray unit lies in a wider band.
    const bool gray = line.colour == "gray";
    // Colour band 20 gives low 65, watchLow 80, watchHigh 120 and high 135; gray band 35 gives
    // 38.75, 65, 135 and 161.25.
    const double band = gray ? 35 : 20;
    a.low = 100 - 1.75 * band;
    a.watchLow = 100 - band;
    a.watchHigh = 100 + band;
    a.high = 100 + 1.75 * band;
    a.limitText = HealthNumber(100 - band, 0) + ".." + HealthNumber(100 + band, 0) + " of " +
                  HealthNumber(line.whiteTarget, 0);
    // A zero target would divide by zero when the percentage is taken below.
    if (line.whiteRaw.empty() || line.whiteTarget <= 0) {
        a.advice = "The white reference was not read.";
        return a;
    }
    // The brightest part of the line, as the LED loop measures it, but not one hot pixel:
    // the 98th percentile.
    std::vector<double> lit(line.whiteRaw.size());
    for (std::size_t i = 0; i < lit.size(); ++i) {
        // Columns past the end of the black read keep their raw white, with nothing subtracted.
        lit[i] = line.whiteRaw[i] - (i < line.blackRaw.size() ? line.blackRaw[i] : 0.0);
    }
    std::sort(lit.begin(), lit.end());
    // The index size*98/100 is always below size: 5000 columns pick sorted element 4900, and a
    // single column picks element 0.
    const double level = lit[lit.size() * 98 / 100];
    // A level of 3430 against a target of 3500 gives 98.0 %.
    a.value = 100.0 * level / line.whiteTarget;
    a.valueText = HealthNumber(*a.value) + " % (" + HealthNumber(level, 0) + " counts)";
    const std::string where = SideColourText(line.side, line.colour);
    JudgeAttribute(a,
                   "The " + where +
                       " white is off its target: clean the white reference and the glass, "
                       "then run the LED adjustment.",
                   "The " + where +
                       " white is far off its target: clean the white reference and the " +
                       "glass and run the LED adjustment; if it stays off, replace the " +
                       line.side + " lamp unit.");
    return a;
}

CHealthAttribute BlackLevel(const CHealthLineProfile& line) {
    CHealthAttribute a = MakeAttribute("black_level." + line.side + "." + line.colour,
                                       "Black level", line.side, line.colour);
    a.unit = "counts";
    a.watchHigh = 300;
    a.high = 600;
    a.limitText = "<= 600 (watch > 300)";
    if (line.blackRaw.empty()) {
        a.advice = "The black level was not read.";
        return a;
    }
    // The mean of the raw black over all columns; only upper limits are set, so a low black is
    // never flagged.
    a.value = MeanOf(line.blackRaw);
    a.valueText = HealthNumber(*a.value) + " counts";
    JudgeAttribute(
        a, "The black level is high: run the offset (analog) adjustment.",
        "The black level is far too high: run the offset adjustment; if it stays high, the " +
            line.side + " sensor or its analog board needs service.");
    return a;
}

CHealthAttribute BlackNoise(const CHealthLineProfile& line) {
    CHealthAttribute a = MakeAttribute("black_noise." + line.side + "." + line.colour,
                                       "Black level noise", line.side, line.colour);
    a.unit = "counts";
    a.watchHigh = 12;
    a.high = 25;
    a.limitText = "<= 25 (watch > 12)";
    // The deviation below divides by n - 1, so at least two columns are needed.
    if (line.blackRaw.size() < 2) {
        a.advice = "The black level was not read.";
        return a;
    }
    const double mean = MeanOf(line.blackRaw);
    double sum = 0;
    for (double v : line.blackRaw) {
        sum += (v - mean) * (v - mean);
    }
    // Sample standard deviation: columns 10 and 14 give mean 12 and squares 4 + 4 = 8; divided by
    // 1, the root is 2.83 counts.
    a.value = std::sqrt(sum / static_cast<double>(line.blackRaw.size() - 1));
    a.valueText = HealthNumber(*a.value) + " counts";
    JudgeAttribute(
        a, "The black level is uneven: check the sensor cable and run the bit adjustment.",
        "The black level is very uneven: the " + line.side + " sensor or its cable needs service.");
    return a;
}

std::vector<double> RelativeResponse(const std::vector<double>& white,
                                     const std::vector<double>& black) {
    const std::size_t n = white.size();
    std::vector<double> lit(n);
    for (std::size_t i = 0; i < n; ++i) {
        // White below black is clamped to 0 so that no column gets a negative response.
        lit[i] = std::max(0.0, white[i] - (i < black.size() ? black[i] : 0.0));
    }
    std::vector<double> relative(n, 0.0);
    // With a window of 33, half is 16: column i is compared with columns i-16..i+16, clipped at
    // the line's ends, so column 0 uses only 17 columns.
    const std::size_t half = kUniformityWindow / 2;
    std::vector<double> window;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t from = i >= half ? i - half : 0;
        const std::size_t to = std::min(n, i + half + 1);
        // A copy, because nth_element reorders it; lit itself stays in column order for the later
        // columns.
        window.assign(lit.begin() + static_cast<std::ptrdiff_t>(from),
                      lit.begin() + static_cast<std::ptrdiff_t>(to));
        // The median of the neighbourhood: a dead pixel or a short weak run does not pull
        // its own reference down.
        std::nth_element(window.begin(),
                         window.begin() + static_cast<std::ptrdiff_t>(window.size() / 2),
                         window.end());
        // For an even window, which only occurs where the window is clipped, this is the upper of
        // the two middle values.
        const double median = window[window.size() / 2];
        // A column at 500 among neighbours at 1000 gives 50 %; a zero median gives 0 instead of
        // dividing by zero.
        relative[i] = median > 0 ? 100.0 * lit[i] / median : 0.0;
    }
    return relative;
}

CHealthAttribute Uniformity(const std::string& side, const std::vector<CHealthLineProfile>& lines) {
    CHealthAttribute a =
        MakeAttribute("uniformity." + side, "Sensor uniformity (weakest column)", side, "");
    a.unit = "%";
    a.low = 50;
    a.watchLow = 80;
    a.limitText = ">= 50 (watch < 80)";
    bool any = false;
    double weakest = 0;
    std::size_t column = 0;
    for (const CHealthLineProfile& line : lines) {
        // Lines of other sides and lines without a shaded white are skipped; all colours of the
        // side compete for the one weakest column.
        if (line.side != side || line.whiteShaded.empty()) {
            continue;
        }
        // The ends of the line lie outside the reference strip on some units; the shaded
        // line covers the columns the scanner uses.
        for (std::size_t i = 0; i < line.whiteShaded.size(); ++i) {
            // A strict less-than keeps the first column seen on a tie, in the order of lines and
            // then columns. The colour of the line that wins is kept for the text.
            if (!any || line.whiteShaded[i] < weakest) {
                any = true;
                weakest = line.whiteShaded[i];
                column = i;
                a.colour = line.colour;
            }
        }
    }
    // No line of this side had a shaded white.
    if (!any) {
        a.advice = "The white reference was not read.";
        return a;
    }
    a.value = weakest;
    a.valueText =
        HealthNumber(weakest) + " % at column " + std::to_string(column) + " (" + a.colour + ")";
    const std::string where = side + " sensor column " + std::to_string(column);
    JudgeAttribute(
        a,
        "The " + where + " is weak: clean the glass and the white reference over it and run " +
            "the bit (shading) adjustment.",
        "The " + where + " barely responds (a dead pixel or segment): clean the glass; if it " +
            "stays, replace the " + side + " sensor.");
    return a;
}

CHealthAttribute Register(const std::string& key, const std::string& name, const std::string& side,
                          const std::string& colour, int value, int lowest, int highest,
                          bool lowEnd) {
    CHealthAttribute a = MakeAttribute(key, name, side, colour);
    // A tenth of the range, at least 1: 0..255 gives 25.5, so the watch bounds are 25.5 and 229.5;
    // 0..5 gives 1, so they are 1 and 4.
    const double margin = std::max(1.0, (highest - lowest) / 10.0);
    if (lowEnd) {
        // The half step puts the service bound between the end value and its neighbour, so only
        // the end itself crosses it: 0 lies below 0.5, 1 does not.
        a.low = lowest + 0.5;
        a.watchLow = lowest + margin;
    }
    // The top end is always judged; with lowEnd false, only the two low limits stay unset.
    a.high = highest - 0.5;
    a.watchHigh = highest - margin;
    a.limitText = std::to_string(lowest) + ".." + std::to_string(highest);
    a.value = value;
    a.valueText = std::to_string(value);
    JudgeAttribute(
        a,
        "The " + name + " is near the end of its range: clean the reference and run the " +
            "analog adjustment.",
        "The " + name + " is at the end of its range: the adjustment had nowhere left to go; " +
            "run the analog adjustment, and if it ends there again the " + side +
            " analog board or sensor needs service.");
    return a;
}

CHealthAttribute Registration(const std::string& key, const std::string& name, int value,
                              int limit) {
    CHealthAttribute a = MakeAttribute(key, name, "", "");
    a.unit = "dots";
    // A limit of 20 gives service bounds of -20 and 20 and watch bounds of -16 and 16; the key
    // alone names the value, with no side or colour.
    a.low = -limit;
    a.high = limit;
    a.watchLow = -0.8 * limit;
    a.watchHigh = 0.8 * limit;
    a.limitText = "-" + std::to_string(limit) + ".." + std::to_string(limit);
    a.value = value;
    a.valueText = std::to_string(value) + " dots";
    JudgeAttribute(a,
                   "The " + name +
                       " is near its limit: check the pick and feed rollers for wear, then "
                       "run the registration adjustment.",
                   "The " + name +
                       " is beyond what its adjustment accepts: replace the worn rollers and "
                       "run the registration adjustment.");
    return a;
}

CHealthAttribute ScaleRate(const std::string& key, const std::string& name, std::uint16_t value,
                           int limitPercent) {
    CHealthAttribute a = MakeAttribute(key, name, "", "");
    a.unit = "%";
    a.low = -limitPercent;
    a.high = limitPercent;
    a.watchLow = -0.8 * limitPercent;
    a.watchHigh = 0.8 * limitPercent;
    a.limitText = "-" + std::to_string(limitPercent) + ".." + std::to_string(limitPercent);
    // 32768 is 100 %, so 32768 gives 0.00 %, 33096 about 1.00 % and 32440 about -1.00 %; with
    // limitPercent 2 the watch bounds are -1.6 and 1.6.
    a.value = (value / 32768.0 - 1.0) * 100.0;
    a.valueText = HealthNumber(*a.value, 2) + " % (" + std::to_string(value) + ")";
    JudgeAttribute(a,
                   "The " + name +
                       " is near its limit: check the feed rollers for wear, then run the "
                       "scale rate adjustment.",
                   "The " + name +
                       " is beyond what its adjustment accepts: replace the feed rollers and "
                       "run the scale rate adjustment.");
    return a;
}

bool IsHardwareCode(const std::string& code) {
    static const char* const kCodes[] = {"0E20", "0E30", "0E33", "0E35", "0E44", "0E86"};
    for (const char* c : kCodes) {
        // The size check comes first because the three-iterator equal reads as many list
        // characters as the code has. Each code character is upper-cased and the list is in upper
        // case, so "0e20" and "0E20" both match.
        if (code.size() == 4 && std::equal(code.begin(), code.end(), c, [](char x, char y) {
                return std::toupper(static_cast<unsigned char>(x)) == y;
            })) {
            return true;
        }
    }
    return false;
}

std::vector<CHealthErrorCode> ErrorCodes(const std::vector<std::string>& times,
                                         const std::vector<std::string>& codes) {
    std::vector<CHealthErrorCode> result;
    std::vector<std::size_t> firstSeen;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        // An empty code is an empty slot and is not counted.
        if (codes[i].empty()) {
            continue;
        }
        // A linear search over the codes found so far; result keeps the codes in the order they
        // first appear.
        auto it = std::find_if(result.begin(), result.end(),
                               [&](const CHealthErrorCode& c) { return c.code == codes[i]; });
        if (it == result.end()) {
            // Newest first: the first record of a code is its newest.
            result.push_back(
                {codes[i], 0, i < times.size() ? times[i] : "", IsHardwareCode(codes[i])});
            firstSeen.push_back(i);
            it = result.end() - 1;
        }
        ++it->count;
    }
    std::vector<std::size_t> order(result.size());
    std::iota(order.begin(), order.end(), 0);
    // Indices are sorted rather than records so that firstSeen stays aligned. A tie in count goes
    // to the code seen first, which is the newest. Records A, B, A, C give A (2), B (1), C (1),
    // with B before C because its index 1 is below 3.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return result[a].count != result[b].count ? result[a].count > result[b].count
                                                  : firstSeen[a] < firstSeen[b];
    });
    std::vector<CHealthErrorCode> sorted;
    for (std::size_t i : order) {
        sorted.push_back(result[i]);
    }
    return sorted;
}

std::vector<CHealthAttribute> ErrorAttributes(const std::vector<CHealthErrorCode>& codes) {
    std::vector<CHealthAttribute> attributes;
    // The total carries no limits and is always healthy, whatever the count; it is there for
    // reading only.
    CHealthAttribute total = MakeAttribute("errors.total", "Error log records", "", "");
    total.unit = "records";
    int records = 0;
    for (const CHealthErrorCode& c : codes) {
        records += c.count;
    }
    total.value = records;
    total.valueText = std::to_string(records) + " records";
    total.limitText = "-";
    total.state = HealthState::kHealthy;
    attributes.push_back(total);
    for (const CHealthErrorCode& c : codes) {
        CHealthAttribute a = MakeAttribute("errors." + c.code, "Error " + c.code, "", "");
        a.unit = "records";
        a.value = c.count;
        a.valueText = std::to_string(c.count) + " records" +
                      (c.newestTime.empty() ? "" : ", newest " + c.newestTime);
        // A hardware code needs service at any count; high 0 puts every logged count above its
        // limit.
        if (c.hardware) {
            a.limitText = "none (hardware error)";
            a.high = 0;
            a.state = HealthState::kService;
            a.advice = "Hardware error " + c.code +
                       " is in the log: find and repair its cause, then clear the log.";
        } else {
            a.limitText = "< " + std::to_string(kErrorWatchCount);
            // Counts are whole numbers, so 9.5 splits 9 from 10: ten records of a code cross the
            // watch bound, nine do not.
            a.watchHigh = kErrorWatchCount - 0.5;
            a.state = a.StateOfValue();
            if (a.state != HealthState::kHealthy) {
                a.advice = "Error " + c.code + " recurs: look for its cause (paper, rollers, " +
                           "sensors) before it stops the scanner.";
            }
        }
        attributes.push_back(a);
    }
    return attributes;
}

std::vector<CHealthAttribute> ServiceIntervals(const CIniFile& toolIni, const std::string& section,
                                               std::uint32_t totalCount) {
    std::vector<CHealthAttribute> attributes;
    // One attribute per key in the section, in the order the INI reader returns the keys.
    for (const std::string& name : toolIni.Keys(section)) {
        CHealthAttribute a =
            MakeAttribute("service_interval." + name, "Service interval " + name, "", "");
        a.unit = "sheets";
        const std::string text = toolIni.Value(section, name).value_or("");
        char* end = nullptr;
        const double interval = std::strtod(text.c_str(), &end);
        // Rejected: an empty value, text after the number that Trim does not reduce to nothing
        // (such as "5000 sheets"), zero, a negative value, NaN (the negated test catches it), and
        // anything above the 32-bit count range. Such an entry is still added, with advice and no
        // value.
        if (text.empty() || end == nullptr || !CIniFile::Trim(end).empty() || !(interval > 0) ||
            interval > 4294967295.0) {
            a.advice = "The interval \"" + text + "\" of " + name + " in [" + section +
                       "] is not a positive number of sheets.";
            attributes.push_back(a);
            continue;
        }
        a.value = totalCount;
        a.valueText = std::to_string(totalCount) + " sheets";
        // An interval of 100000 gives watchHigh 90000 and high 99999.5, so a total of 100000 lies
        // above high and 92000 lies between the two.
        a.high = interval - 0.5;
        a.watchHigh = 0.9 * interval;
        a.limitText = "< " + HealthNumber(interval, 0) + " (watch from " +
                      HealthNumber(0.9 * interval, 0) + ")";
        JudgeAttribute(a, "Service of " + name + " is due soon: plan it for the next visit.",
                       "Service of " + name + " is due: carry it out.");
        attributes.push_back(a);
    }
    return attributes;
}

CHealthAttribute Firmware(const std::string& device, const std::string& version,
                          const std::string& expected) {
    CHealthAttribute a = MakeAttribute("firmware." + device, "Firmware " + device, "", "");
    a.valueText = version;
    if (expected.empty()) {
        a.limitText = "not set";
        a.state = HealthState::kHealthy;
        return a;
    }
    a.limitText = "= " + expected;
    // An exact text comparison: any difference, even in case or spacing, gives watch, never
    // service.
    a.state = version == expected ? HealthState::kHealthy : HealthState::kWatch;
    if (a.state != HealthState::kHealthy) {
        a.advice = "The " + device + " firmware is " + version + ", not the expected " + expected +
                   ": load the expected firmware.";
    }
    return a;
}

}  // namespace CHealthRules
