/*
 * Converts line records to and from single-line JSON with nlohmann::json. ToLine writes the
 * members in a fixed order and writes times with FormatTime. Parse requires every text member,
 * both times in exactly FormatTime's spelling, a verdict of "pass" or "fail" and an items array,
 * and names the first missing piece in why. The helpers in the anonymous namespace do the strict
 * type and digit checks that Parse and ParseTime rely on.
 */
#include "qa/CLineRecordJson.h"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace {

using WallClock = std::chrono::system_clock;

// Gives nothing when the key is missing or holds a non-string, so a number where text belongs
// counts as absent.
std::optional<std::string> StringMember(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

bool AllDigitChars(std::string_view text) {
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    // Empty text is not a number, so an empty field is refused.
    return !text.empty();
}

// Callers pass only checked digit runs of at most four characters, so the value cannot overflow an
// int.
int Number(std::string_view digits) {
    int value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

std::string CLineRecordJson::FormatTime(WallClock::time_point time) {
    using namespace std::chrono;
    const auto millis = floor<milliseconds>(time);
    // These are days since the epoch. The remainder millis - day is the time of day, which
    // hh_mm_ss splits up: for 18:27:34.120 it gives hours 18, minutes 27, seconds 34 and
    // subseconds 120.
    const auto day = floor<days>(millis);
    const year_month_day date{day};
    const hh_mm_ss clock{millis - day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(clock.hours().count()),
                  int(clock.minutes().count()), int(clock.seconds().count()),
                  int(clock.subseconds().count()));
    return text;
}

std::optional<WallClock::time_point> CLineRecordJson::ParseTime(std::string_view text) {
    using namespace std::chrono;
    // Exactly the spelling FormatTime writes: YYYY-MM-DDTHH:MM:SS.mmmZ
    if (text.size() != 24 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':' || text[19] != '.' || text[23] != 'Z') {
        return std::nullopt;
    }
    // Year, month, day, hour, minute, second and milliseconds, at the offsets the fixed layout
    // puts them.
    const std::string_view parts[] = {text.substr(0, 4),  text.substr(5, 2),  text.substr(8, 2),
                                      text.substr(11, 2), text.substr(14, 2), text.substr(17, 2),
                                      text.substr(20, 3)};
    for (std::string_view part : parts) {
        if (!AllDigitChars(part)) {
            return std::nullopt;
        }
    }
    // year_month_day::ok below rejects impossible dates such as 2026-02-30 or a month of 13.
    const year_month_day date{year{Number(parts[0])}, month{unsigned(Number(parts[1]))},
                              day{unsigned(Number(parts[2]))}};
    const int hour = Number(parts[3]), minute = Number(parts[4]), second = Number(parts[5]);
    // Second 60 is accepted as a leap second; digits alone cannot be negative, so there is no
    // lower bound to check.
    if (!date.ok() || hour > 23 || minute > 59 || second > 60) {
        return std::nullopt;
    }
    // The clock counts in nanoseconds and holds only the years 1678 to 2261; a date outside
    // them would overflow on the way to a time point, and no tool wrote one.
    constexpr sys_days kFirstDay = ceil<days>(WallClock::time_point::min()) + days{1};
    constexpr sys_days kLastDay = floor<days>(WallClock::time_point::max()) - days{1};
    // The one-day margin at each end keeps the added time of day within the clock's range.
    if (sys_days{date} < kFirstDay || sys_days{date} > kLastDay) {
        return std::nullopt;
    }
    return WallClock::time_point{sys_days{date}} + hours{hour} + minutes{minute} + seconds{second} +
           milliseconds{Number(parts[6])};
}

std::string CLineRecordJson::ToLine(const CLineRecord& record) {
    // ordered_json keeps insertion order, so the keys come out in the order they are set below.
    nlohmann::ordered_json items = nlohmann::ordered_json::array();
    for (const CLineResultItem& item : record.items) {
        nlohmann::ordered_json entry;
        entry["name"] = item.name;
        entry["value"] = item.value;
        // An empty limit is left out; Parse reads a missing one back as empty, so the round trip
        // keeps it.
        if (!item.low.empty()) {
            entry["low"] = item.low;
        }
        if (!item.high.empty()) {
            entry["high"] = item.high;
        }
        entry["outcome"] = item.outcome;
        items.push_back(std::move(entry));
    }
    nlohmann::ordered_json line;
    line["station"] = record.station;
    line["serial"] = record.serial;
    line["start"] = FormatTime(record.start);
    line["end"] = FormatTime(record.end);
    line["toolVersion"] = record.toolVersion;
    line["revision"] = record.revision;
    line["items"] = std::move(items);
    line["verdict"] = record.passed ? "pass" : "fail";
    // Compact and with every control character escaped: the record never spans two lines.
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<CLineRecord> CLineRecordJson::Parse(std::string_view line, std::string& why) {
    // With exceptions turned off, bad JSON gives a discarded value instead of throwing.
    const nlohmann::json parsed = nlohmann::json::parse(line, nullptr, false);
    if (parsed.is_discarded()) {
        why = "not JSON";
        return std::nullopt;
    }
    if (!parsed.is_object()) {
        why = "not a JSON object";
        return std::nullopt;
    }
    CLineRecord record;
    struct Text {
        const char* key;
        std::string* target;
    };
    // Each entry points into record, so one loop fills all four text members; the first missing
    // one ends the parse.
    for (const Text& text :
         {Text{"station", &record.station}, Text{"serial", &record.serial},
          Text{"revision", &record.revision}, Text{"toolVersion", &record.toolVersion}}) {
        const auto value = StringMember(parsed, text.key);
        if (!value) {
            why = std::string("no text \"") + text.key + "\"";
            return std::nullopt;
        }
        *text.target = *value;
    }
    for (auto [key, target] : {std::pair{"start", &record.start}, std::pair{"end", &record.end}}) {
        const auto text = StringMember(parsed, key);
        const auto time = text ? ParseTime(*text) : std::nullopt;
        if (!time) {
            why = std::string("no time \"") + key + "\"";
            return std::nullopt;
        }
        *target = *time;
    }
    const auto verdict = StringMember(parsed, "verdict");
    // An empty optional compares unequal to both strings, so a missing verdict also fails here and
    // verdict is set where the next line dereferences it.
    if (verdict != "pass" && verdict != "fail") {
        why = "no verdict \"pass\" or \"fail\"";
        return std::nullopt;
    }
    record.passed = *verdict == "pass";
    const auto items = parsed.find("items");
    if (items == parsed.end() || !items->is_array()) {
        why = "no list \"items\"";
        return std::nullopt;
    }
    // One bad item rejects the whole line rather than dropping only that item.
    for (const nlohmann::json& entry : *items) {
        if (!entry.is_object()) {
            why = "an item that is not an object";
            return std::nullopt;
        }
        CLineResultItem item;
        const auto name = StringMember(entry, "name");
        const auto outcome = StringMember(entry, "outcome");
        if (!name || !outcome) {
            why = "an item without \"name\" or \"outcome\"";
            return std::nullopt;
        }
        item.name = *name;
        item.outcome = *outcome;
        // Only name and outcome are required; the value and the limits default to empty.
        item.value = StringMember(entry, "value").value_or("");
        item.low = StringMember(entry, "low").value_or("");
        item.high = StringMember(entry, "high").value_or("");
        record.items.push_back(std::move(item));
    }
    return record;
}
