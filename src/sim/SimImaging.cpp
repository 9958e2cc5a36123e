#include "sim/SimImaging.h"

#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

[[noreturn]] void Fail(const std::string& key, const std::string& problem) {
    throw std::runtime_error(key + ": " + problem);
}

void RequireObject(const json& value, const std::string& key) {
    if (!value.is_object()) {
        Fail(key, "must be an object");
    }
}

void Number(const json& object, const std::string& parent, const char* name, double min, double max,
            double& target) {
    if (!object.contains(name)) {
        return;
    }
    const std::string key = parent + "." + name;
    const json& value = object[name];
    if (!value.is_number()) {
        Fail(key, "must be a number");
    }
    const double n = value.get<double>();
    if (!std::isfinite(n) || n < min || n > max) {
        Fail(key, "must lie between " + std::to_string(min) + " and " + std::to_string(max));
    }
    target = n;
}

void RequireKnown(const json& object, const std::string& parent,
                  std::initializer_list<const char*> names) {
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

void ParseOptics(const json& value, const std::string& key, SimOptics& optics) {
    RequireObject(value, key);
    RequireKnown(value, key,
                 {"dark", "pedestal", "saturation", "ledEfficiency", "lensFalloff", "nonUniformity",
                  "seed"});
    Number(value, key, "dark", 0, 4000, optics.dark);
    Number(value, key, "pedestal", 0, 4000, optics.pedestal);
    Number(value, key, "saturation", 1, 100000, optics.saturation);
    Number(value, key, "lensFalloff", 0, 0.9, optics.lensFalloff);
    Number(value, key, "nonUniformity", 0, 0.5, optics.nonUniformity);
    if (value.contains("ledEfficiency")) {
        const json& list = value["ledEfficiency"];
        if (!list.is_array() || list.size() != 3) {
            Fail(key + ".ledEfficiency", "must be a list of three numbers (red, green, blue)");
        }
        for (std::size_t i = 0; i < 3; ++i) {
            if (!list[i].is_number() || list[i].get<double>() < 0 || list[i].get<double>() > 100) {
                Fail(key + ".ledEfficiency", "must hold numbers between 0 and 100");
            }
            optics.ledEfficiency[i] = list[i].get<double>();
        }
    }
    if (value.contains("seed")) {
        if (!value["seed"].is_number_unsigned()) {
            Fail(key + ".seed", "must be a whole number of at least 0");
        }
        optics.seed = value["seed"].get<unsigned>();
    }
}

}  // namespace

SimImaging SimImaging::Parse(const json& imaging, const std::string& key) {
    SimImaging result;
    RequireObject(imaging, key);
    RequireKnown(imaging, key, {"front", "back", "chart"});
    if (imaging.contains("front")) {
        ParseOptics(imaging["front"], key + ".front", result.optics[0]);
    }
    if (imaging.contains("back")) {
        ParseOptics(imaging["back"], key + ".back", result.optics[1]);
    }
    if (imaging.contains("chart")) {
        const json& chart = imaging["chart"];
        const std::string chartKey = key + ".chart";
        RequireObject(chart, chartKey);
        RequireKnown(
            chart, chartKey,
            {"lengthMm", "widthMm", "topErrorMm", "bottomErrorMm", "firstMarkMm", "markDistanceMm",
             "markThicknessMm", "feedScaleError", "sheetWhite", "backingWhite", "backingRipple",
             "ripplePeriodMm", "markBlack", "referenceStripWhite"});
        SimChartSheet& c = result.chart;
        Number(chart, chartKey, "lengthMm", 10, 900, c.lengthMm);
        Number(chart, chartKey, "widthMm", 10, 300, c.widthMm);
        Number(chart, chartKey, "topErrorMm", -8, 8, c.topErrorMm);
        Number(chart, chartKey, "bottomErrorMm", -8, 8, c.bottomErrorMm);
        Number(chart, chartKey, "firstMarkMm", 0, 900, c.firstMarkMm);
        Number(chart, chartKey, "markDistanceMm", 0, 900, c.markDistanceMm);
        Number(chart, chartKey, "markThicknessMm", 0, 20, c.markThicknessMm);
        Number(chart, chartKey, "feedScaleError", -0.2, 0.2, c.feedScaleError);
        Number(chart, chartKey, "sheetWhite", 0, 1, c.sheetWhite);
        Number(chart, chartKey, "backingWhite", 0, 1, c.backingWhite);
        Number(chart, chartKey, "backingRipple", 0, 0.5, c.backingRipple);
        Number(chart, chartKey, "ripplePeriodMm", 1, 1000, c.ripplePeriodMm);
        Number(chart, chartKey, "markBlack", 0, 1, c.markBlack);
        Number(chart, chartKey, "referenceStripWhite", 0, 2, c.referenceStripWhite);
    }
    return result;
}
