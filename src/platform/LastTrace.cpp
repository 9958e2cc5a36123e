#include "platform/LastTrace.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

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

std::optional<std::filesystem::path> LastTrace() {
    const std::filesystem::path record = LastTraceRecordFile();
    if (record.empty()) {
        return std::nullopt;
    }
    std::ifstream in(record);
    std::string line;
    if (!in || !std::getline(in, line) || line.empty() || line.front() != '/') {
        return std::nullopt;
    }
    return std::filesystem::path(line);
}
