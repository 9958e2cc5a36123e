#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "qa/CLineRecord.h"

// The spelling of a line record in the line results file: one JSON object on one line,
//   {"station":"checker","serial":"HX1180001","start":"2026-12-13T18:27:34.120Z",
//    "end":"2026-12-13T18:28:02.503Z","toolVersion":"0.1.0","revision":"1.20",
//    "items":[{"name":"CMOS Check","value":"1.02","low":"0.9","high":"1.1","outcome":"OK"}],
//    "verdict":"pass"}
// Times are UTC with milliseconds; an item's "low" and "high" are there only when set.
class CLineRecordJson {
public:
    // The record as one line of JSON, without the line end. Bytes that are not UTF-8 (a
    // serial number read from a damaged scanner) become U+FFFD rather than failing.
    static std::string ToLine(const CLineRecord& record);

    // The record a line holds, or nothing when it is not a whole record; why then says
    // what is wrong with it.
    static std::optional<CLineRecord> Parse(std::string_view line, std::string& why);

    // "2026-12-13T18:27:34.120Z"
    static std::string FormatTime(std::chrono::system_clock::time_point time);
    static std::optional<std::chrono::system_clock::time_point> ParseTime(std::string_view text);
};
