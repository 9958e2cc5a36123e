/*
 * Writes timestamped lines to one log file shared by the whole process. Write, WriteV, WriteText
 * and WriteLog all take mutex_ and end in Append, which does nothing while path_ is empty; Start
 * and SetPath set path_ under the same lock. Each message is cut to kMessageLimit, prefixed by
 * Prefix and converted by WithCrLf. It is then appended through a COwnFile that is opened anew for
 * each message.
 */
#include "base/CLogWriter.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "base/COwnFile.h"

namespace {

unsigned CurrentThreadId() {
    // This is the kernel thread id from the gettid system call, which differs for each thread of
    // the process.
    return static_cast<unsigned>(::syscall(SYS_gettid));
}

}  // namespace

CLogWriter& CLogWriter::Instance() {
    // A function-local static is built once, on the first call, with thread-safe initialisation.
    static CLogWriter writer;
    return writer;
}

void CLogWriter::Start(const std::filesystem::path& folder) {
    std::lock_guard lock(mutex_);
    path_ = folder / kFileName;
    std::error_code ignored;
    // Errors, including a missing file, are ignored.
    std::filesystem::remove(path_, ignored);
}

void CLogWriter::SetPath(std::filesystem::path path) {
    std::lock_guard lock(mutex_);
    path_ = std::move(path);
}

std::filesystem::path CLogWriter::Path() const {
    std::lock_guard lock(mutex_);
    return path_;
}

bool CLogWriter::Enabled() const {
    std::lock_guard lock(mutex_);
    return !path_.empty();
}

std::string CLogWriter::Prefix(int year, int month, int day, int hour, int minute, int second,
                               int millisecond, unsigned threadId) {
    char text[96];
    // Fields are padded to their widths: month 3 gives " 3", and thread id 0x1A2B gives "
    // 1A2B".
    std::snprintf(text, sizeof text, "%4d/%2d/%2d %2d:%02d:%02d.%03d   ID(%8X) : ", year, month,
                  day, hour, minute, second, millisecond, threadId);
    return text;
}

std::string CLogWriter::WithCrLf(std::string_view message) {
    std::string result;
    result.reserve(message.size() + 8);
    for (std::size_t i = 0; i < message.size(); ++i) {
        // Example: "a", LF, "b", CR, LF, "c" gains a CR only before the first LF.
        if (message[i] == '\n' && (i == 0 || message[i - 1] != '\r')) {
            result += '\r';
        }
        result += message[i];
    }
    return result;
}

int CLogWriter::Write(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    const int count = WriteV(format, arguments);
    va_end(arguments);
    return count;
}

int CLogWriter::WriteV(const char* format, std::va_list arguments) {
    std::lock_guard lock(mutex_);
    char buffer[kMessageLimit + 1];
    // vsnprintf returns the full length the text would have. The buffer keeps at most
    // kMessageLimit characters plus a NUL, hence the min below.
    const int count = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    if (count < 0) {
        return count;
    }
    Append(std::string_view(buffer,
                            std::min<std::size_t>(static_cast<std::size_t>(count), kMessageLimit)));
    // A 2000-character message returns 2000, while only 1023 characters reach the log.
    return count;
}

int CLogWriter::WriteText(std::string_view message) {
    std::lock_guard lock(mutex_);
    Append(message.substr(0, kMessageLimit));
    return static_cast<int>(message.size());
}

// Called with the lock held.
void CLogWriter::Append(std::string_view message) {
    if (path_.empty()) {
        return;
    }
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // These are the milliseconds within the current second, for the .%03d field.
    const auto millisecond =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm local{};
    // The reentrant form fills local instead of a shared static buffer.
    localtime_r(&seconds, &local);
    const std::string line =
        Prefix(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
               local.tm_sec, static_cast<int>(millisecond), CurrentThreadId()) +
        WithCrLf(message);

    // Not through a link or into a file that is not the user's own: the name is fixed, so
    // anything standing under it may have been put there for the log to write into.
    COwnFile file(path_, COwnFile::Access::Append, 0600);
    if (!file.IsOpen()) {
        return;  // a log that cannot be opened loses the message silently
    }
    const int fd = file.Descriptor();
    // Another process appending at the same moment waits instead of interleaving.
    ::flock(fd, LOCK_EX);
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t written = ::write(fd, line.data() + done, line.size() - done);
        // A failed or zero-length write ends the attempt, and the rest of the line is not written.
        if (written <= 0) {
            break;
        }
        done += static_cast<std::size_t>(written);
    }
}

int WriteLog(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    const int count = CLogWriter::Instance().WriteV(format, arguments);
    va_end(arguments);
    return count;
}
