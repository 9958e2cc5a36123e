#include "platform/CScannerHold.h"

#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/COwnFile.h"
#include "platform/UserTempFolder.h"

namespace {

// A note is a few short lines; whatever else stands in the file is not read.
constexpr std::size_t kNoteLimit = 1024;
constexpr std::size_t kFieldLimit = 200;

// One line of the note: no line breaks, no control characters that could act on a terminal
// when the message is shown, and not longer than a message line should be.
std::string NoteField(std::string_view text) {
    std::string field;
    for (const char c : text.substr(0, kFieldLimit)) {
        const auto byte = static_cast<unsigned char>(c);
        field += byte >= 0x20 && byte < 0x7F ? c : '?';
    }
    return field;
}

std::string NoteText(const CScannerHold::Holder& self) {
    return "program=" + NoteField(self.program) + "\npid=" + std::to_string(self.processId) +
           "\ncommand=" + NoteField(self.command) + "\n";
}

bool ProcessRuns(long processId) {
    return processId > 0 && (::kill(static_cast<pid_t>(processId), 0) == 0 || errno == EPERM);
}

}  // namespace

CScannerHold::Holder CScannerHold::Holder::ThisProcess(std::string program, std::string command) {
    return {std::move(program), static_cast<long>(::getpid()), std::move(command)};
}

std::string CScannerHold::Holder::Describe() const {
    if (processId <= 0) {
        return "another process";
    }
    std::string text = program.empty() ? std::string("a program") : program;
    text += " (process " + std::to_string(processId);
    if (!command.empty()) {
        text += ", " + command;
    }
    return text + ")";
}

CScannerHold::CScannerHold(const std::filesystem::path& file, const Holder& self) {
    // Readable by this user only: the note says what the user is doing.
    COwnFile own(file, COwnFile::Access::ReadWrite, 0600);
    if (!own.IsOpen()) {
        error_ = own.Error();
        return;
    }
    int locked = -1;
    do {
        locked = ::flock(own.Descriptor(), LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        if (errno == EWOULDBLOCK) {
            fd_ = own.Release();
            outcome_ = Outcome::Busy;
            ReadHolder();
            ::close(fd_);
            fd_ = -1;
            return;
        }
        error_ = file.string() + ": cannot be locked: " + std::strerror(errno);
        return;
    }
    fd_ = own.Release();
    outcome_ = Outcome::Held;
    // The last holder's note may still stand there; it must not name a process that let go.
    const std::string note = NoteText(self);
    const bool noted = ::ftruncate(fd_, 0) == 0 && ::pwrite(fd_, note.data(), note.size(), 0) ==
                                                       static_cast<ssize_t>(note.size());
    (void)noted;  // without the note the hold still holds; a refused process cannot name it
}

CScannerHold::~CScannerHold() {
    if (fd_ >= 0) {
        // The note goes before the lock, so that it never names a process that has let go.
        const bool cleared = ::ftruncate(fd_, 0) == 0;
        (void)cleared;
        ::close(fd_);
    }
}

void CScannerHold::ReadHolder() {
    std::array<char, kNoteLimit> buffer{};
    ssize_t size = -1;
    do {
        size = ::pread(fd_, buffer.data(), buffer.size(), 0);
    } while (size < 0 && errno == EINTR);
    if (size <= 0) {
        return;
    }
    Holder holder;
    std::string_view rest(buffer.data(), static_cast<std::size_t>(size));
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        const std::string_view key = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        if (key == "program") {
            holder.program = NoteField(value);
        } else if (key == "command") {
            holder.command = NoteField(value);
        } else if (key == "pid") {
            const std::string digits(value.substr(0, 20));
            char* stop = nullptr;
            const long pid = std::strtol(digits.c_str(), &stop, 10);
            holder.processId = stop != digits.c_str() && *stop == '\0' && pid > 0 ? pid : 0;
        }
    }
    // A note left by a holder that ended before the next one wrote its own names nobody.
    if (ProcessRuns(holder.processId)) {
        heldBy_ = std::move(holder);
    }
}

std::filesystem::path CScannerHold::UserFolder(std::string* error) {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime != nullptr && runtime[0] == '/') {
        return PrivateFolder(std::filesystem::path(runtime) / "hxd118", error);
    }
    const std::filesystem::path temporary = UserTempFolder(error);
    if (temporary.empty()) {
        return {};
    }
    // The temporary folder may be one that every user shares (TMPDIR=/tmp): the user's id in
    // the name keeps another user's folder from standing in the way.
    return PrivateFolder(temporary / ("hxd118-hold-" + std::to_string(::geteuid())), error);
}
