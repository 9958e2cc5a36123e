/*
 * Starts a program straight from its argument vector and waits for it to end. RunAndWait first has
 * CheckProgram classify the file named by the first argument, then spawns it with posix_spawn and
 * the tool's environment, closing every descriptor above standard error in the child, and blocks
 * in waitpid. The Result carries an Outcome, the exit status and the system's error text when a
 * step failed.
 */
#include "platform/CPosixProcessLauncher.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

IProcessLauncher::Outcome CPosixProcessLauncher::CheckProgram(const std::filesystem::path& program,
                                                              std::string* systemError) {
    struct stat info {};
    // stat follows links, so a link to an executable passes as that executable; errno from stat
    // supplies the text.
    if (program.empty() || ::stat(program.c_str(), &info) != 0) {
        if (systemError != nullptr) {
            *systemError = program.empty() ? "no path" : std::strerror(errno);
        }
        return Outcome::Missing;
    }
    if (!S_ISREG(info.st_mode)) {
        return Outcome::NotRegularFile;
    }
    if (::access(program.c_str(), X_OK) != 0) {
        if (systemError != nullptr) {
            *systemError = std::strerror(errno);
        }
        return Outcome::NotExecutable;
    }
    // Ended here means ready to start; RunAndWait goes on only on this value.
    return Outcome::Ended;
}

IProcessLauncher::Result CPosixProcessLauncher::RunAndWait(
    const std::vector<std::string>& arguments) {
    Result result;
    if (arguments.empty()) {
        result.outcome = Outcome::Missing;
        return result;
    }
    result.outcome = CheckProgram(arguments.front(), &result.systemError);
    if (result.outcome != Outcome::Ended) {
        return result;
    }
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) {
        // posix_spawn takes char* but does not change the strings; the pointers live as long as
        // arguments, which outlasts the call.
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The scanner's device, the log and the profile stay the tool's own.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    pid_t child = -1;
    const int code = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (code != 0) {
        result.outcome = Outcome::StartFailed;
        // posix_spawn returns its error number instead of setting errno.
        result.systemError = std::strerror(code);
        return result;
    }
    int status = 0;
    // A signal that interrupts the wait does not lose the child: waitpid is asked again.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            result.systemError = std::strerror(errno);
            return result;  // started, but how it ended cannot be known
        }
    }
    // A program killed by a signal gets 128 plus the signal number, as shells report it: SIGKILL
    // (9) gives 137.
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}
