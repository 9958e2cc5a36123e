#include "platform/LastTrace.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "device/CTraceLine.h"

#include "platform/CAtomicFileWriter.h"
#include "platform/UserTempFolder.h"

namespace {

std::filesystem::path HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') {
        return home;
    }
    const passwd* entry = ::getpwuid(::getuid());
    if (entry != nullptr && entry->pw_dir != nullptr && *entry->pw_dir == '/') {
        return entry->pw_dir;
    }
    return {};
}

std::filesystem::path StateFolder() {
    // The XDG rules ignore a relative path.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state == '/') {
        return state;
    }
    const std::filesystem::path home = HomeFolder();
    if (home.empty()) {
        return {};
    }
    return home / ".local" / "state";
}

// A record holds one path; a path is at most PATH_MAX (4096) bytes.
constexpr std::size_t kRecordLimit = 8u << 10;
// The first line of a trace is a short header.
constexpr std::size_t kHeaderLimit = 4u << 10;

// A path on one line: a name holding a line break cannot be recorded faithfully.
bool FitsOnOneLine(const std::string& text) {
    return text.find_first_of("\r\n") == std::string::npos;
}

}  // namespace

std::filesystem::path LastTraceRecordFile() {
    const std::filesystem::path state = StateFolder();
    if (state.empty()) {
        return {};
    }
    return state / "hxd118tool" / "last-trace";
}

void RememberLastTrace(const std::filesystem::path& trace) {
    const std::filesystem::path record = LastTraceRecordFile();
    if (record.empty() || trace.empty()) {
        return;
    }
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(trace, error);
    if (error || !FitsOnOneLine(absolute.string())) {
        return;
    }
    std::filesystem::create_directories(record.parent_path().parent_path(), error);
    // The record tells where customer data lies: the folder is the user's alone.
    if (PrivateFolder(record.parent_path()).empty()) {
        return;
    }
    CAtomicFileWriter writer(record, CAtomicFileWriter::Links::Refuse);
    const std::string line = absolute.string() + "\n";
    if (writer.IsOpen() && writer.Write(line.data(), line.size())) {
        writer.Commit();
    }
}

std::optional<std::filesystem::path> LastTrace(std::string* problem) {
    const std::filesystem::path record = LastTraceRecordFile();
    if (record.empty()) {
        return std::nullopt;
    }
    const CInputFile::Result file =
        CInputFile::Read(record, kRecordLimit, CInputFile::Links::OwnOnly);
    const auto tell = [problem](const std::string& why) {
        if (problem != nullptr) {
            *problem = "the record of the last trace " + why;
        }
        return std::nullopt;
    };
    if (file.status == CInputFile::Status::Missing) {
        return std::nullopt;
    }
    if (!file.Ok()) {
        return tell(file.error);
    }
    const std::string line = file.contents.substr(0, file.contents.find('\n'));
    if (line.empty() || line.front() != '/') {
        return tell(record.string() + ": it does not name a trace by its absolute path");
    }
    return std::filesystem::path(line);
}

std::string WhyNotARecordedTrace(const std::filesystem::path& trace,
                                 const CInputFile::Opened& file) {
    // A header is a short line; reading a few kB from the start finds its end.
    std::string head(kHeaderLimit, '\0');
    ssize_t got = -1;
    do {
        got = ::pread(file.Descriptor(), head.data(), head.size(), 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        return trace.string() + ": cannot read it: " + std::strerror(errno);
    }
    head.resize(static_cast<std::size_t>(got));
    const std::size_t end = head.find('\n');
    if (end == std::string::npos) {
        return trace.string() + ": it is not a trace: its first line is no trace header";
    }
    try {
        CTraceLine::DecodeHeader(std::string_view(head).substr(0, end));
    } catch (const std::exception&) {
        // The decoder's words may quote the line, and the line may be a secret: a bundle's
        // index must not carry any of it.
        return trace.string() + ": it is not a trace: its first line is no trace header";
    }
    return {};
}
