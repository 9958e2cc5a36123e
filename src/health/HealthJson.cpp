/*
 * Converts a health report to a JSON object and back, with snake_case keys and null for any absent
 * number. Writing is direct. Reading goes through a small reader that wraps each object with its
 * path, such as health.attributes[3], so that every type or range failure throws a runtime_error
 * naming the exact key. A format number is written with every report and is checked first on
 * reading. The verdict is written for readers of the file but is not read back; a report that is
 * read back gives it again from its attributes.
 */
#include "health/HealthJson.h"

#include <stdexcept>
#include <string>

namespace HealthJson {

namespace {

using nlohmann::json;

json OptionalNumber(const std::optional<double>& value) {
    // Absent numbers are written as null, which the reader treats as absent again.
    return value ? json(*value) : json(nullptr);
}

// Reading: every accessor names the key it wanted, so that a damaged health.json is
// reported as "health.json: attributes[3].value: not a number" rather than a library text.
class HealthJsonReader {
public:
    // Holds a reference: the JSON value must outlive the reader, as the document does throughout
    // FromJson.
    HealthJsonReader(const json& object, std::string where)
        : object_(object), where_(std::move(where)) {
        if (!object_.is_object()) {
            throw std::runtime_error(where_ + ": not an object");
        }
    }

    const json* Find(const char* key) const {
        const auto it = object_.find(key);
        // A key set to null counts as missing, so each accessor gives its default for it.
        return it == object_.end() || it->is_null() ? nullptr : &*it;
    }

    // Missing text gives an empty string; a value of any other type throws.
    std::string Text(const char* key) const {
        const json* value = Find(key);
        if (value == nullptr) {
            return {};
        }
        if (!value->is_string()) {
            throw std::runtime_error(Where(key) + ": not a text");
        }
        return value->get<std::string>();
    }

    std::optional<double> Number(const char* key) const {
        const json* value = Find(key);
        if (value == nullptr) {
            return std::nullopt;
        }
        if (!value->is_number()) {
            throw std::runtime_error(Where(key) + ": not a number");
        }
        // Any JSON number, integer or floating-point, comes back as a double.
        return value->get<double>();
    }

    bool Flag(const char* key) const {
        const json* value = Find(key);
        if (value == nullptr) {
            // A missing flag reads as false.
            return false;
        }
        if (!value->is_boolean()) {
            throw std::runtime_error(Where(key) + ": not true or false");
        }
        return value->get<bool>();
    }

    std::optional<std::uint32_t> Count(const char* key) const {
        const std::optional<double> value = Number(key);
        if (!value) {
            return std::nullopt;
        }
        // The range of a uint32. Within it, the cast cuts a fraction toward zero, so 12.7 gives
        // 12.
        if (*value < 0 || *value > 4294967295.0) {
            throw std::runtime_error(Where(key) + ": out of range");
        }
        return static_cast<std::uint32_t>(*value);
    }

    int Int(const char* key) const {
        const std::optional<double> value = Number(key);
        // A missing value gives 0; within range, the cast cuts toward zero, so -3.9 gives -3.
        if (value && (*value < -2147483648.0 || *value > 2147483647.0)) {
            throw std::runtime_error(Where(key) + ": out of range");
        }
        return value ? static_cast<int>(*value) : 0;
    }

    std::vector<double> Numbers(const char* key) const {
        std::vector<double> result;
        for (const json& item : List(key)) {
            if (!item.is_number()) {
                throw std::runtime_error(Where(key) + ": a value that is not a number");
            }
            result.push_back(item.get<double>());
        }
        return result;
    }

    const json& List(const char* key) const {
        // A static empty array, so the returned reference stays valid when the key is missing.
        static const json empty = json::array();
        const json* value = Find(key);
        if (value == nullptr) {
            return empty;
        }
        if (!value->is_array()) {
            throw std::runtime_error(Where(key) + ": not a list");
        }
        return *value;
    }

    // Paths chain: where "health.lines[2]" and key "white_raw" give "health.lines[2].white_raw".
    std::string Where(const std::string& key) const { return where_ + "." + key; }

private:
    const json& object_;
    std::string where_;
};

}  // namespace

// Writes every field, with each list as an array in the report's own order.
json ToJson(const CHealthReport& report) {
    json attributes = json::array();
    for (const CHealthAttribute& a : report.attributes) {
        attributes.push_back({{"key", a.key},
                              {"name", a.name},
                              {"side", a.side},
                              {"colour", a.colour},
                              {"value", OptionalNumber(a.value)},
                              {"value_text", a.valueText},
                              {"low", OptionalNumber(a.low)},
                              {"high", OptionalNumber(a.high)},
                              {"watch_low", OptionalNumber(a.watchLow)},
                              {"watch_high", OptionalNumber(a.watchHigh)},
                              {"limit_text", a.limitText},
                              {"unit", a.unit},
                              {"state", Health::StateKey(a.state)},
                              {"advice", a.advice},
                              {"change_per_1000", OptionalNumber(a.changePer1000)},
                              {"sheets_left", OptionalNumber(a.sheetsLeft)}});
    }
    json lines = json::array();
    for (const CHealthLineProfile& l : report.lines) {
        lines.push_back({{"side", l.side},
                         {"colour", l.colour},
                         {"white_target", l.whiteTarget},
                         {"white_raw", l.whiteRaw},
                         {"white_shaded", l.whiteShaded},
                         {"black_raw", l.blackRaw},
                         {"black_shaded", l.blackShaded}});
    }
    json leds = json::array();
    for (const CHealthLedDrive& l : report.leds) {
        leds.push_back({{"side", l.side},
                        {"colour", l.colour},
                        {"drive", l.drive},
                        {"max_drive", l.maxDrive}});
    }
    json codes = json::array();
    for (const CHealthErrorCode& c : report.errorCodes) {
        codes.push_back({{"code", c.code},
                         {"count", c.count},
                         {"newest_time", c.newestTime},
                         {"hardware", c.hardware}});
    }
    // The baseline is written only when the report was compared; otherwise it is null.
    json baseline = nullptr;
    if (!report.baselineCreated.empty() || report.baselineTotalCount) {
        baseline = {{"created", report.baselineCreated},
                    {"total_count",
                     report.baselineTotalCount ? json(*report.baselineTotalCount) : json(nullptr)}};
    }
    // The verdict is computed here from the attributes rather than stored in the report.
    return {{"format", kFormat},
            {"verdict", Health::StateKey(report.Verdict())},
            {"serial", report.serial},
            {"model", report.model},
            {"firmware", report.firmware},
            {"created", report.created},
            {"simulated", report.simulated},
            {"total_count", report.totalCount ? json(*report.totalCount) : json(nullptr)},
            {"attributes", attributes},
            {"lines", lines},
            {"leds", leds},
            {"error_codes", codes},
            {"baseline", baseline}};
}

// Throws runtime_error at the first damaged field, so a partly read report is never returned.
CHealthReport FromJson(const json& document) {
    const HealthJsonReader top(document, "health");
    const std::optional<double> format = top.Number("format");
    // A document without a format is taken as not a health report at all.
    if (!format) {
        throw std::runtime_error("health.format: missing; this is not a health report");
    }
    // Older or equal formats are read; a newer one throws, with its number cut to an integer for
    // the message.
    if (*format > kFormat) {
        throw std::runtime_error("health.format: " + std::to_string(static_cast<int>(*format)) +
                                 " is newer than this tool reads (" + std::to_string(kFormat) +
                                 ")");
    }
    CHealthReport report;
    report.serial = top.Text("serial");
    report.model = top.Text("model");
    report.firmware = top.Text("firmware");
    report.created = top.Text("created");
    report.simulated = top.Flag("simulated");
    report.totalCount = top.Count("total_count");

    const json& attributes = top.List("attributes");
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        const HealthJsonReader r(attributes[i], top.Where("attributes[" + std::to_string(i) + "]"));
        CHealthAttribute a;
        a.key = r.Text("key");
        // Every attribute must have a key; its other texts may be missing.
        if (a.key.empty()) {
            throw std::runtime_error(r.Where("key") + ": missing");
        }
        a.name = r.Text("name");
        a.side = r.Text("side");
        a.colour = r.Text("colour");
        a.value = r.Number("value");
        a.valueText = r.Text("value_text");
        a.low = r.Number("low");
        a.high = r.Number("high");
        a.watchLow = r.Number("watch_low");
        a.watchHigh = r.Number("watch_high");
        a.limitText = r.Text("limit_text");
        a.unit = r.Text("unit");
        const std::string state = r.Text("state");
        // A missing or empty state reads as unknown; any text the state parser rejects throws.
        const auto parsed = Health::StateFromKey(state.empty() ? "unknown" : state);
        if (!parsed) {
            throw std::runtime_error(r.Where("state") + ": \"" + state + "\" is not a state");
        }
        a.state = *parsed;
        a.advice = r.Text("advice");
        a.changePer1000 = r.Number("change_per_1000");
        a.sheetsLeft = r.Number("sheets_left");
        report.attributes.push_back(std::move(a));
    }
    const json& lines = top.List("lines");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const HealthJsonReader r(lines[i], top.Where("lines[" + std::to_string(i) + "]"));
        CHealthLineProfile l;
        l.side = r.Text("side");
        l.colour = r.Text("colour");
        // A missing target reads as 0, which WhiteLevel treats as a white reference that was not
        // read.
        l.whiteTarget = r.Number("white_target").value_or(0);
        l.whiteRaw = r.Numbers("white_raw");
        l.whiteShaded = r.Numbers("white_shaded");
        l.blackRaw = r.Numbers("black_raw");
        l.blackShaded = r.Numbers("black_shaded");
        report.lines.push_back(std::move(l));
    }
    const json& leds = top.List("leds");
    for (std::size_t i = 0; i < leds.size(); ++i) {
        const HealthJsonReader r(leds[i], top.Where("leds[" + std::to_string(i) + "]"));
        // Missing numbers read as 0, so an LED without max_drive gives a headroom attribute with
        // no value.
        report.leds.push_back(
            {r.Text("side"), r.Text("colour"), r.Int("drive"), r.Int("max_drive")});
    }
    const json& codes = top.List("error_codes");
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const HealthJsonReader r(codes[i], top.Where("error_codes[" + std::to_string(i) + "]"));
        report.errorCodes.push_back(
            {r.Text("code"), r.Int("count"), r.Text("newest_time"), r.Flag("hardware")});
    }
    // A null or missing baseline leaves both baseline fields empty.
    if (const json* baseline = top.Find("baseline")) {
        const HealthJsonReader r(*baseline, top.Where("baseline"));
        report.baselineCreated = r.Text("created");
        report.baselineTotalCount = r.Count("total_count");
    }
    return report;
}

}  // namespace HealthJson
