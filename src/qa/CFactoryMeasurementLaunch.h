#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Translate.h"
#include "platform/IProcessLauncher.h"

// Starting the operator's measurement application from the factory window. For the capture
// application ("Wrenna3") the scanner's driver name goes with it as "/ISISDriverName:<name>";
// the program and its arguments are an argument vector, never a command line a shell reads.
// The application is the stored path itself: it is stored without its extension, and on
// this system a program has none to add back, so a chosen file whose name has an extension
// is refused at its start with the reason, rather than a different file being looked for.
class CFactoryMeasurementLaunch {
public:
    static constexpr const char* kProfileSection = "FactoryQAMode";
    static constexpr const char* kProfileEntry = "Selected Application";

    using LogWriter = std::function<void(const std::string& line)>;

    // 0 when the identification text contains "HXD-118" (an application is started), else -1.
    static int LaunchIndex(const std::string& identification);
    // Whether the path ends with "Wrenna3", compared without regard to case.
    static bool IsCaptureApplication(const std::string& path);
    // The inquiry product field (characters 8 to 23) without blanks and "-", and ".pxn";
    // nullopt when the identification text is shorter than 24 characters.
    static std::optional<std::string> DriverName(const std::string& identification);
    // The chosen file without its extension, as the profile keeps it.
    static std::string StoredPath(const std::filesystem::path& chosen);

    // The program and its arguments for the selected application, with the log lines of
    // the choice ("IsWrenna(%s)\n", "GetISISDriverName Inqury = %s\n", ...).
    static std::vector<std::string> Arguments(const std::string& application,
                                              const std::string& identification,
                                              const LogWriter& log);

    struct Outcome {
        bool started = false;  // ran and ended; the selected application is to be saved
        std::string message;   // why it was not started, for the operator; empty when it ran
                               // or when no application was to be started
    };

    // The launch as the wait window's worker runs it: nothing for an index other than 0;
    // otherwise "iIndex = %d", the arguments, and the start; a refusal logs "Cannot start
    // process" and says why, naming the application.
    static Outcome Run(int index, const std::string& application, const std::string& identification,
                       IProcessLauncher& launcher, const LogWriter& log);

    static constexpr const char* kNoApplication =
        Translatable("No measurement application is selected: choose one with Select app.");
    static constexpr const char* kMissing =
        Translatable("The measurement application %s cannot be started: there is no such file.");
    static constexpr const char* kNotRegular =
        Translatable("The measurement application %s cannot be started: it is not a regular file.");
    static constexpr const char* kNotExecutable =
        Translatable("The measurement application %s cannot be started: it is not executable.");
    static constexpr const char* kStartFailed =
        Translatable("The measurement application %s cannot be started: %s");
};
