/*
 * Builds shell command lines with every word single-quoted and runs them through popen, with
 * standard error merged into the captured output, then reports the exit code. Available checks a
 * path directly or asks the shell's command -v.
 */
#include "support/ExternalTool.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>

namespace ExternalTool {
namespace {

// Each single quote inside becomes '\'' (close, escaped quote, reopen), so it's turns into
// 'it'\''s'.
std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// A failed popen leaves exitCode -1 and no output; a command ended by a signal also gives -1.
Result RunShell(std::string command) {
    command += " 2>&1";
    Result result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    std::array<char, 4096> chunk{};
    std::size_t count = 0;
    while ((count = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0) {
        result.output.append(chunk.data(), count);
    }
    const int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace

bool Available(const std::string& program) {
    // A name with a slash is a path, checked for the execute bit without any search.
    if (program.find('/') != std::string::npos) {
        return ::access(program.c_str(), X_OK) == 0;
    }
    return std::system(("command -v " + Quote(program) + " >/dev/null 2>&1").c_str()) == 0;
}

Result Run(const std::string& program, std::initializer_list<std::string> arguments) {
    std::string command = Quote(program);
    for (const std::string& argument : arguments) {
        command += " " + Quote(argument);
    }
    return RunShell(command);
}

Result RunPython(const std::string& code, std::initializer_list<std::string> arguments) {
    std::string command = "/usr/bin/python3 -c " + Quote(code);
    for (const std::string& argument : arguments) {
        command += " " + Quote(argument);
    }
    return RunShell(command);
}

}  // namespace ExternalTool
