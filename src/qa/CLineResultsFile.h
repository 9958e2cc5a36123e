#pragma once

#include <filesystem>

#include "qa/CLineRecord.h"

class CToolIniFile;

// The line results file: JSON Lines, one record per tested scanner, shared by the stations
// of a line (several tools may append to one file on a shared folder at the same time).
class CLineResultsFile {
public:
    // Appends one JSON line, whole or not at all, never interleaved with another process's
    // append. A file whose last line was left without its line end (a writer that died)
    // gets one first, so the record starts a line of its own. Throws std::runtime_error
    // with a message naming the file.
    static void Append(const std::filesystem::path& file, const CLineRecord& record);

    // Refuses, before a check starts, a file that Append could not open: an existing file
    // must open for appending and be a regular file; a missing one needs a folder that
    // this user may write in. Creates and changes nothing, so a run that then appends
    // nothing leaves the file as it was. Throws as Append does.
    static void CheckAppendable(const std::filesystem::path& file);

    // The file named in the tool INI (section "Line Results", key "File"); empty when unset.
    static std::filesystem::path FromToolIni(const CToolIniFile& ini);
};
