/*
 * Turns the imaging section of the simulator's JSON settings into a SimImaging, starting from a
 * base and overriding only the keys present. Each object passes through RequireKnown, so an
 * unlisted key fails instead of being ignored, and each number passes through NumberValue with an
 * inclusive range. Failures throw std::runtime_error with a message that begins with the dotted
 * path of the key, built as each parser passes parent + "." + name down. Optics and chart merge
 * into the base key by key, but the defects are replaced as a whole.
 */
#include "sim/SimImaging.h"

#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// Marked noreturn so that callers such as SideIndex can end on a call to it without returning a
// value.
[[noreturn]] void Fail(const std::string& key, const std::string& problem) {
    throw std::runtime_error(key + ": " + problem);
}

void RequireImagingObject(const json& value, const std::string& key) {
    if (!value.is_object()) {
        Fail(key, "must be an object");
    }
}

// Rejects strings and booleans first, then any non-finite value or one outside the inclusive
// range. For example, lensFalloff 0.95 checked against 0 to 0.9 throws "…lensFalloff: must lie
// between 0.000000 and 0.900000", since std::to_string prints six decimals.
double NumberValue(const json& value, const std::string& key, double min, double max) {
    if (!value.is_number()) {
        Fail(key, "must be a number");
    }
    const double n = value.get<double>();
    if (!std::isfinite(n) || n < min || n > max) {
        Fail(key, "must lie between " + std::to_string(min) + " and " + std::to_string(max));
    }
    return n;
}

void Number(const json& object, const std::string& parent, const char* name, double min, double max,
            double& target) {
    // An absent key leaves target as it was, which is how base values and struct defaults survive.
    if (object.contains(name)) {
        target = NumberValue(object[name], parent + "." + name, min, max);
    }
}

template <std::size_t N>
void Numbers(const json& object, const std::string& parent, const char* name, double min,
             double max, std::array<double, N>& target) {
    if (!object.contains(name)) {
        return;
    }
    const std::string key = parent + "." + name;
    const json& list = object[name];
    // The list must have exactly N entries, and a list of the wrong length fails before any
    // element is read. Elements are written one at a time, so a bad third element leaves the first
    // two already changed in target. Parse works on a copy, so base stays untouched.
    if (!list.is_array() || list.size() != N) {
        Fail(key, "must be a list of " + std::to_string(N) + " numbers");
    }
    for (std::size_t i = 0; i < N; ++i) {
        // An element's error names the list, not the element's index.
        target[i] = NumberValue(list[i], key, min, max);
    }
}

void RequireKnown(const json& object, const std::string& parent,
                  std::initializer_list<const char*> names) {
    // Keys are compared exactly, so case matters, and the first unknown key in object order ends
    // the parse.
    for (auto it = object.begin(); it != object.end(); ++it) {
        bool known = false;
        for (const char* name : names) {
            known = known || it.key() == name;
        }
        if (!known) {
            Fail(parent + "." + it.key(), "is not a known key");
        }
    }
}

int SideIndex(const json& object, const std::string& parent) {
    if (!object.contains("side")) {
        // An entry without a side applies to the front, index 0.
        return 0;
    }
    const json& value = object["side"];
    // A side that is not a string, such as 1, matches neither name and fails the same way as an
    // unknown word.
    if (value == "front") return 0;
    if (value == "back") return 1;
    Fail(parent + ".side", "must be front or back");
}

void ParseOptics(const json& value, const std::string& key, SimOptics& optics) {
    RequireImagingObject(value, key);
    RequireKnown(value, key,
                 {"dark",
                  "darkSpread",
                  "pedestal",
                  "saturation",
                  "lensFalloff",
                  "nonUniformity",
                  "segmentGain",
                  "readNoise",
                  "seed",
                  "ledEfficiency",
                  "ledExponent",
                  "ledDroop",
                  "warmUpLoss",
                  "warmUpSeconds",
                  "coolDownSeconds",
                  "ledWearPer100k",
                  "gainAtZero",
                  "gainSpan",
                  "gainShape",
                  "offsetStep",
                  "offsetCurvature",
                  "oppositeEfficiency",
                  "oppositeExponent",
                  "plateTransmission",
                  "oppositeFalloff",
                  "oppositeTilt"});
    Number(value, key, "dark", 0, 4000, optics.dark);
    Number(value, key, "darkSpread", 0, 1, optics.darkSpread);
    Number(value, key, "pedestal", 0, 4000, optics.pedestal);
    Number(value, key, "saturation", 1, 100000, optics.saturation);
    Number(value, key, "lensFalloff", 0, 0.9, optics.lensFalloff);
    Number(value, key, "nonUniformity", 0, 0.5, optics.nonUniformity);
    Numbers(value, key, "segmentGain", 0, 4, optics.segmentGain);
    Number(value, key, "readNoise", 0, 200, optics.readNoise);
    Numbers(value, key, "ledEfficiency", 0, 100, optics.ledEfficiency);
    Number(value, key, "ledExponent", 0.3, 1.5, optics.ledExponent);
    Number(value, key, "ledDroop", 0, 2, optics.ledDroop);
    Number(value, key, "warmUpLoss", 0, 0.9, optics.warmUpLoss);
    Number(value, key, "warmUpSeconds", 0, 100000, optics.warmUpSeconds);
    Number(value, key, "coolDownSeconds", 0, 100000, optics.coolDownSeconds);
    Numbers(value, key, "ledWearPer100k", 0, 1, optics.ledWearPer100k);
    Number(value, key, "gainAtZero", 0.05, 20, optics.gainAtZero);
    Number(value, key, "gainSpan", 1, 100, optics.gainSpan);
    Number(value, key, "gainShape", 0.3, 3, optics.gainShape);
    Number(value, key, "offsetStep", 0, 100, optics.offsetStep);
    Number(value, key, "offsetCurvature", 0, 2, optics.offsetCurvature);
    Numbers(value, key, "oppositeEfficiency", 0, 100, optics.oppositeEfficiency);
    Number(value, key, "oppositeExponent", 0.3, 1.5, optics.oppositeExponent);
    Number(value, key, "plateTransmission", 0, 1, optics.plateTransmission);
    Number(value, key, "oppositeFalloff", 0, 0.9, optics.oppositeFalloff);
    Number(value, key, "oppositeTilt", -0.5, 0.5, optics.oppositeTilt);
    // The seed must be a JSON unsigned integer. Both -1 and 2.0 fail, because they parse as a
    // signed integer and a floating-point value.
    if (value.contains("seed")) {
        if (!value["seed"].is_number_unsigned()) {
            Fail(key + ".seed", "must be a whole number of at least 0");
        }
        optics.seed = value["seed"].get<unsigned>();
    }
}

std::vector<SimChartFeature> ParseFeatures(const json& list, const std::string& key) {
    if (!list.is_array()) {
        Fail(key, "must be a list of features");
    }
    std::vector<SimChartFeature> features;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string itemKey = key + "[" + std::to_string(i) + "]";
        RequireImagingObject(list[i], itemKey);
        RequireKnown(list[i], itemKey, {"atMm", "lengthMm", "reflectance"});
        // Position and length are required for each feature. Only reflectance may fall back to the
        // SimChartFeature default.
        if (!list[i].contains("atMm") || !list[i].contains("lengthMm")) {
            Fail(itemKey, "needs atMm and lengthMm");
        }
        SimChartFeature feature;
        Number(list[i], itemKey, "atMm", 0, 900, feature.atMm);
        Number(list[i], itemKey, "lengthMm", 0, 900, feature.lengthMm);
        Number(list[i], itemKey, "reflectance", 0, 1, feature.reflectance);
        features.push_back(feature);
    }
    // The count is checked only after every entry has parsed, so in a list of 70 with one bad
    // entry, that entry's error is reported first.
    if (features.size() > 64) {
        Fail(key, "may hold at most 64 features");
    }
    return features;
}

void ParseChart(const json& chart, const std::string& chartKey, SimChartSheet& c) {
    RequireImagingObject(chart, chartKey);
    RequireKnown(
        chart, chartKey,
        {"lengthMm", "widthMm", "topErrorMm", "bottomErrorMm", "positionTopErrorMm", "skew",
         "feedScaleError", "fbOffsetMm", "sheetWhite", "backingWhite", "backingRipple",
         "ripplePeriodMm", "referenceStripWhite", "sheetTransmission", "front", "back"});
    Number(chart, chartKey, "lengthMm", 10, 900, c.lengthMm);
    Number(chart, chartKey, "widthMm", 10, 300, c.widthMm);
    Number(chart, chartKey, "topErrorMm", -8, 8, c.topErrorMm);
    Number(chart, chartKey, "bottomErrorMm", -8, 8, c.bottomErrorMm);
    Numbers(chart, chartKey, "positionTopErrorMm", -8, 8, c.positionTopErrorMm);
    Number(chart, chartKey, "skew", -0.05, 0.05, c.skew);
    Number(chart, chartKey, "feedScaleError", -0.2, 0.2, c.feedScaleError);
    Number(chart, chartKey, "fbOffsetMm", -8, 8, c.fbOffsetMm);
    Number(chart, chartKey, "sheetWhite", 0, 1, c.sheetWhite);
    Number(chart, chartKey, "backingWhite", 0, 1, c.backingWhite);
    Number(chart, chartKey, "backingRipple", 0, 0.5, c.backingRipple);
    Number(chart, chartKey, "ripplePeriodMm", 1, 1000, c.ripplePeriodMm);
    Number(chart, chartKey, "referenceStripWhite", 0, 2, c.referenceStripWhite);
    Number(chart, chartKey, "sheetTransmission", 0, 1, c.sheetTransmission);
    // A feature list given here replaces the base's list for that side entirely.
    if (chart.contains("front")) {
        c.front = ParseFeatures(chart["front"], chartKey + ".front");
    }
    if (chart.contains("back")) {
        c.back = ParseFeatures(chart["back"], chartKey + ".back");
    }
}

template <typename Item, typename Read>
std::vector<Item> ParseList(const json& object, const std::string& parent, const char* name,
                            Read read) {
    std::vector<Item> items;
    // An absent list gives an empty one. Since ParseDefects starts from a default SimDefects,
    // leaving a category out clears it.
    if (!object.contains(name)) {
        return items;
    }
    const std::string key = parent + "." + name;
    const json& list = object[name];
    // Unlike in ParseFeatures, the size limit here is checked before any entry is read.
    if (!list.is_array() || list.size() > 64) {
        Fail(key, "must be a list of at most 64 entries");
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string itemKey = key + "[" + std::to_string(i) + "]";
        RequireImagingObject(list[i], itemKey);
        items.push_back(read(list[i], itemKey));
    }
    return items;
}

}  // namespace

// Values not set here keep the SimOptics defaults. This only fills in the back side's starting
// point and reads no settings.
SimOptics SimImaging::BackOptics() {
    SimOptics back;
    back.dark = 10.0;
    back.saturation = 3500.0;
    back.lensFalloff = 0.14;
    back.segmentGain = {0.994, 1.0, 1.009};
    back.seed = 2;
    back.ledEfficiency = {0.28, 0.42, 0.26};
    back.ledExponent = 0.86;
    back.gainAtZero = 0.97;
    back.gainSpan = 7.6;
    back.offsetStep = 3.3;
    back.oppositeEfficiency = {0.29, 0.38, 0.23};
    back.oppositeExponent = 0.87;
    back.plateTransmission = 0.42;
    back.oppositeFalloff = 0.22;
    back.oppositeTilt = -0.05;
    return back;
}

SimDefects SimImaging::ParseDefects(const json& defects, const std::string& key) {
    RequireImagingObject(defects, key);
    RequireKnown(defects, key, {"columns", "leds", "streaks", "disconnectedSegments"});
    // Starts from a fresh SimDefects rather than the base's, so Parse replaces the defects whole.
    SimDefects result;
    result.columns = ParseList<SimDefects::Columns>(
        defects, key, "columns", [](const json& v, const std::string& k) {
            RequireKnown(v, k, {"side", "fromMm", "toMm", "gain", "offset", "dead"});
            SimDefects::Columns c;
            c.side = SideIndex(v, k);
            Number(v, k, "fromMm", 0, 400, c.fromMm);
            Number(v, k, "toMm", 0, 400, c.toMm);
            // Equal ends are allowed. The check runs after both ends are read, and an absent end
            // takes the Columns default.
            if (c.toMm < c.fromMm) {
                Fail(k + ".toMm", "must not lie before fromMm");
            }
            Number(v, k, "gain", 0, 10, c.gain);
            Number(v, k, "offset", -4000, 4000, c.offset);
            if (v.contains("dead")) {
                if (!v["dead"].is_boolean()) Fail(k + ".dead", "must be true or false");
                c.dead = v["dead"].get<bool>();
            }
            return c;
        });
    result.leds =
        ParseList<SimDefects::Led>(defects, key, "leds", [](const json& v, const std::string& k) {
            RequireKnown(v, k, {"side", "colour", "factor"});
            SimDefects::Led led;
            led.side = SideIndex(v, k);
            // An absent colour means red. A colour that is not a string matches none of the names
            // and fails.
            const json colour = v.value("colour", json("red"));
            if (colour == "red")
                led.colour = 0;
            else if (colour == "green")
                led.colour = 1;
            else if (colour == "blue")
                led.colour = 2;
            else
                Fail(k + ".colour", "must be red, green or blue");
            Number(v, k, "factor", 0, 1, led.factor);
            return led;
        });
    result.streaks = ParseList<SimDefects::Streak>(
        defects, key, "streaks", [](const json& v, const std::string& k) {
            RequireKnown(v, k, {"side", "atMm", "widthMm", "transmission"});
            SimDefects::Streak s;
            s.side = SideIndex(v, k);
            Number(v, k, "atMm", 0, 400, s.atMm);
            Number(v, k, "widthMm", 0, 400, s.widthMm);
            Number(v, k, "transmission", 0, 1, s.transmission);
            return s;
        });
    result.disconnected = ParseList<SimDefects::Segment>(
        defects, key, "disconnectedSegments", [](const json& v, const std::string& k) {
            RequireKnown(v, k, {"side", "segment"});
            SimDefects::Segment s;
            s.side = SideIndex(v, k);
            double segment = 0;
            Number(v, k, "segment", 0, 2, segment);
            // The range check runs first, so 3 fails as out of range, while 1.5 passes that check
            // and fails here.
            if (segment != std::floor(segment)) Fail(k + ".segment", "must be 0, 1 or 2");
            s.segment = static_cast<int>(segment);
            return s;
        });
    return result;
}

SimImaging SimImaging::Parse(const json& imaging, const SimImaging& base, const std::string& key) {
    // Working on a copy means a throw partway through leaves base untouched and returns nothing
    // half-parsed.
    SimImaging result = base;
    RequireImagingObject(imaging, key);
    RequireKnown(imaging, key, {"front", "back", "chart", "defects"});
    if (imaging.contains("front")) {
        // front fills optics[0] and back fills optics[1], the same indices SideIndex gives the
        // defects.
        ParseOptics(imaging["front"], key + ".front", result.optics[0]);
    }
    if (imaging.contains("back")) {
        ParseOptics(imaging["back"], key + ".back", result.optics[1]);
    }
    if (imaging.contains("chart")) {
        ParseChart(imaging["chart"], key + ".chart", result.chart);
    }
    if (imaging.contains("defects")) {
        result.defects = ParseDefects(imaging["defects"], key + ".defects");
    }
    return result;
}
