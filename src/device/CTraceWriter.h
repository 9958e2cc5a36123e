#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

#include "base/COwnFile.h"
#include "device/CTraceHeader.h"
#include "device/CTraceRecord.h"

// Writes a trace file: the header line, then one line per call, each written whole and at
// once, so that a crash loses at most the line being written. Calls may come from several
// threads and both transports; every line gets the next number in the order they arrive.
//
// The file holds the customer's scanner data: it is readable by its owner only (0600), and
// a name that is a link, someone else's file, a file with a second name or anything but a
// regular file is refused rather than written through.
//
// A failed write (a full disk) does not fail the scanner's work: the trace stops there and
// Error() says why, for the program to report.
class CTraceWriter {
public:
    // Throws std::runtime_error "cannot write the trace <path>: <why>".
    CTraceWriter(std::filesystem::path path, const CTraceHeader& header);
    CTraceWriter(const CTraceWriter&) = delete;
    CTraceWriter& operator=(const CTraceWriter&) = delete;

    // Numbers the record, writes it and returns the number given.
    std::uint64_t Write(CTraceRecord record);

    const std::filesystem::path& Path() const { return path_; }
    // Why the trace ended early; empty while every line was written.
    std::string Error() const;

private:
    void WriteLine(std::string& line);

    std::filesystem::path path_;
    mutable std::mutex mutex_;
    COwnFile file_;
    std::uint64_t lastSeq_ = 0;
    std::string error_;
};
