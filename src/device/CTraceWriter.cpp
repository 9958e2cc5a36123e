#include "device/CTraceWriter.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "device/CTraceLine.h"

CTraceWriter::CTraceWriter(std::filesystem::path path, const CTraceHeader& header)
    : path_(std::move(path)), file_(path_, COwnFile::Access::Replace, 0600) {
    const auto fail = [&](const std::string& why) {
        throw std::runtime_error("cannot write the trace " + path_.string() + ": " + why);
    };
    if (!file_.IsOpen()) {
        // COwnFile's error starts with the path already.
        throw std::runtime_error("cannot write the trace " + file_.Error());
    }
    // An earlier file under the name may have been readable by others; this one is not.
    if (::fchmod(file_.Descriptor(), 0600) != 0) {
        fail(std::strerror(errno));
    }
    std::string line = CTraceLine::EncodeHeader(header);
    line += '\n';
    if (!file_.WriteAll(line.data(), line.size())) {
        fail(std::strerror(errno));
    }
}

std::uint64_t CTraceWriter::Write(CTraceRecord record) {
    std::lock_guard lock(mutex_);
    record.seq = ++lastSeq_;
    if (error_.empty()) {
        std::string line = CTraceLine::Encode(record);
        WriteLine(line);
    }
    return record.seq;
}

void CTraceWriter::WriteLine(std::string& line) {
    line += '\n';
    if (!file_.WriteAll(line.data(), line.size())) {
        const int code = errno;
        error_ = "writing " + path_.string() + " failed at call " + std::to_string(lastSeq_) +
                 ": " + std::strerror(code);
        // What is written stays a trace up to the last whole line; a cut line at the end
        // is all a reader has to skip.
    }
}

std::string CTraceWriter::Error() const {
    std::lock_guard lock(mutex_);
    return error_;
}
