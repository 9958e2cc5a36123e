#pragma once

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

#include "qa/CFactoryResults.h"

// The factory result file on the operator's desktop: one comma-terminated line per scanner,
// each written after CR LF, so the file never ends with a line end; a new file starts with a
// header line. Lines are appended in one write each, so two stations sharing a folder never
// interleave a line.
class CFactoryResultFile {
public:
    static constexpr const char* kFileName = "Factory inspection tool result_HXD118.csv";
    static constexpr const char* kHeader =
        "Time,Serial number,Registration adjustment value (mm),Analog value (On),Analog value "
        "(Off),";

    explicit CFactoryResultFile(std::filesystem::path file) : file_(std::move(file)) {}
    // The file in the user's desktop folder; nullopt (and the reason) when there is none.
    static std::optional<CFactoryResultFile> OnDesktop(std::string* error = nullptr);

    const std::filesystem::path& Path() const { return file_; }

    // "Serial No : " and the serial number, or empty when there is none.
    static std::string SerialColumn(const std::string& serial);
    // One record, without the CR LF before it: time, serial column, "%.1f," registration,
    // "%.3f," On and Off readings. A serial column holding a comma, a quote or a line end is
    // quoted as CSV quotes it, so that it stays one column.
    static std::string Record(const std::tm* localTime, const std::string& serialColumn,
                              const CFactoryResults& results);
    // Appends CR LF and the record (after CR LF and the header when the file is new or
    // empty). False, with the reason naming the file, when it cannot be written; nothing is
    // then written.
    bool Append(const std::string& record, std::string* error = nullptr) const;

private:
    std::filesystem::path file_;
};
