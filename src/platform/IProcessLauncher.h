#pragma once

#include <string>
#include <vector>

// Starts another program and waits until it has ended. The program is given as an argument
// vector whose first element is the program's path: no shell ever reads it, so nothing in a
// path or an argument can change what is run. Tests put a fake in its place that records
// the calls.
class IProcessLauncher {
public:
    enum class Outcome {
        Ended,           // it ran; exitStatus says how it ended
        Missing,         // no file at the path
        NotRegularFile,  // a folder, a device, ...
        NotExecutable,   // a regular file without the right to execute it
        StartFailed,     // the system refused to start it (systemError says why)
    };
    struct Result {
        Outcome outcome = Outcome::StartFailed;
        // The exit code, or 128 + the signal that ended it.
        int exitStatus = -1;
        std::string systemError;
    };

    virtual ~IProcessLauncher() = default;

    // Starts arguments[0] with the arguments and waits without a time limit until it ends.
    // An empty vector or a path that is not an executable regular file is refused without
    // starting anything.
    virtual Result RunAndWait(const std::vector<std::string>& arguments) = 0;

protected:
    IProcessLauncher() = default;
    IProcessLauncher(const IProcessLauncher&) = delete;
    IProcessLauncher& operator=(const IProcessLauncher&) = delete;
};
