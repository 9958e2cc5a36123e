#pragma once

#include <cstdarg>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

// The diagnostic log "CorvidTool.log". Each message is preceded by the local time and the
// calling thread's id, its line feeds become CR LF, and it is appended by opening and closing
// the file every time, so the log stays readable while the tool runs. Nothing is written
// until a path is set (the profile value "WRITELOG" turns logging on at start-up). One lock
// serialises every writer of the process, so messages never interleave.
class CLogWriter {
public:
    static constexpr std::string_view kFileName = "CorvidTool.log";
    // Longest message kept; the rest of a longer one is cut off.
    static constexpr std::size_t kMessageLimit = 1023;

    // The writer every part of the process logs through.
    static CLogWriter& Instance();

    CLogWriter() = default;
    CLogWriter(const CLogWriter&) = delete;
    CLogWriter& operator=(const CLogWriter&) = delete;

    // Turns logging on into folder/CorvidTool.log, deleting the file of an earlier run.
    void Start(const std::filesystem::path& folder);
    // Turns logging on into path without deleting anything.
    void SetPath(std::filesystem::path path);
    std::filesystem::path Path() const;
    bool Enabled() const;

    // printf-style; returns the number of characters formatted (even when logging is off).
    int Write(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int WriteV(const char* format, std::va_list arguments);
    // Writes the text as it is: for texts that come from outside and must not be a format.
    int WriteText(std::string_view message);

    // "%4d/%2d/%2d %2d:%02d:%02d.%03d   ID(%8X) : " for the given moment and thread id.
    static std::string Prefix(int year, int month, int day, int hour, int minute, int second,
                              int millisecond, unsigned threadId);
    // Every LF not preceded by CR becomes CR LF.
    static std::string WithCrLf(std::string_view message);

private:
    void Append(std::string_view message);

    mutable std::mutex mutex_;
    std::filesystem::path path_;
};

// Shorthand for CLogWriter::Instance().Write.
int WriteLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
