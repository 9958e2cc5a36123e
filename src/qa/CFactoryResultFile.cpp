/*
 * Builds and appends the records of the factory result CSV file. OnDesktop places the file in the
 * desktop folder, SerialColumn and Record turn the local time, the serial number and the three
 * results into one comma-terminated line, and Append opens the file for appending and writes that
 * line. Append puts the header first when the file is empty. CsvField keeps the serial column a
 * single field whatever it holds.
 */
#include "qa/CFactoryResultFile.h"

#include <sys/stat.h>

#include <cstdio>

#include "base/COwnFile.h"
#include "platform/DesktopFolder.h"

namespace {

// Text without a comma, quote, CR or LF is returned unchanged; otherwise it is wrapped in quotes
// and each inner quote is doubled, so ab"c becomes "ab""c".
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') {
            quoted += '"';
        }
    }
    return quoted + "\"";
}

}  // namespace

std::optional<CFactoryResultFile> CFactoryResultFile::OnDesktop(std::string* error) {
    const std::filesystem::path folder = DesktopFolder(error);
    // An empty folder path means there is no desktop folder, so no result file is offered.
    if (folder.empty()) {
        return std::nullopt;
    }
    return CFactoryResultFile(folder / kFileName);
}

std::string CFactoryResultFile::SerialColumn(const std::string& serial) {
    // An empty serial gives an empty column rather than a bare label, so the record reads
    // "time,,values".
    return serial.empty() ? std::string() : "Serial No : " + serial;
}

std::string CFactoryResultFile::Record(const std::tm* localTime, const std::string& serialColumn,
                                       const CFactoryResults& results) {
    char time[64] = "";
    // A null time, or strftime returning 0 because the text did not fit, leaves the time column
    // empty; the record still starts with a comma.
    if (localTime == nullptr ||
        std::strftime(time, sizeof time, "%Y/%m/%d %H:%M:%S", localTime) == 0) {
        time[0] = '\0';
    }
    char values[160];
    // Each value is followed by a comma, matching the comma-ended header; registration 0.42, On
    // 1.5 and Off 0 give "0.4,1.500,0.000,".
    std::snprintf(values, sizeof values, "%.1f,%.3f,%.3f,", results.registration, results.analogOn,
                  results.analogOff);
    return std::string(time) + "," + CsvField(serialColumn) + "," + values;
}

bool CFactoryResultFile::Append(const std::string& record, std::string* error) const {
    COwnFile file(file_, COwnFile::Access::Append, 0644);
    if (!file.IsOpen()) {
        if (error != nullptr) {
            *error = file.Error();
        }
        return false;
    }
    struct stat info {};
    std::string text;
    // A size of 0 on the open descriptor means a new or empty file, so the header goes first,
    // itself after CR LF; if fstat fails, no header is written.
    if (::fstat(file.Descriptor(), &info) == 0 && info.st_size == 0) {
        // Appended rather than added to a temporary, which GCC 12 misreads as writing past it
        // (-Warray-bounds) once inlined into a larger unit.
        text = "\r\n";
        text += kHeader;
    }
    text += "\r\n" + record;
    // Header and record leave in this single write; a failure is reported with the file's path.
    if (!file.WriteAll(text.data(), text.size())) {
        if (error != nullptr) {
            *error = file_.string() + ": cannot be written";
        }
        return false;
    }
    return true;
}
