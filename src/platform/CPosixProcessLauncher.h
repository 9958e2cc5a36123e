#pragma once

#include <filesystem>

#include "platform/IProcessLauncher.h"

// The system's launcher: posix_spawn with the argument vector and the tool's environment, no
// shell, no descriptors of the tool passed on beyond standard input, output and error; the
// calling thread waits for the program to end.
class CPosixProcessLauncher : public IProcessLauncher {
public:
    CPosixProcessLauncher() = default;

    Result RunAndWait(const std::vector<std::string>& arguments) override;

    // Why the file cannot be started (Missing, NotRegularFile, NotExecutable), or Ended when
    // it is an executable regular file (links are followed to what they name).
    static Outcome CheckProgram(const std::filesystem::path& program, std::string* systemError);
};
