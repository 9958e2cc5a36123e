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
// The application is kept and started by the full name the operator chose: this system adds
// no extension when it starts a program, so a name cut short ("measure" for "measure.sh")
// would name no file at all. A name stored without an extension (as profiles of the earlier
// version hold it) is started exactly as stored and never completed by looking for files
// with that stem: an extensionless program keeps working unchanged, and a stored name that
// had lost its extension never started anyway; the start then names the missing file, and
// choosing the program again with Select app stores its full name. Guessing an extension
// could start another file than the chosen one, for instance one planted beside it.
class CFactoryMeasurementLaunch {
public:
    static constexpr const char* kProfileSection = "FactoryQAMode";
    static constexpr const char* kProfileEntry = "Selected Application";

    using LogWriter = std::function<void(const std::string& line)>;

    // 0 when the identification text contains "HXD-118" (an application is started), else -1.
    static int LaunchIndex(const std::string& identification);
    // Whether the path ends with "Wrenna3", compared without regard to case, either as it is
    // or without its extension ("Wrenna3.AppImage", "Wrenna3.sh"), so the capture
    // application is recognised however it is packaged.
    static bool IsCaptureApplication(const std::string& path);
    // The inquiry product field (characters 8 to 23) without blanks and "-", and ".pxn";
    // nullopt when the identification text is shorter than 24 characters.
    static std::optional<std::string> DriverName(const std::string& identification);
    // The chosen file as the profile keeps it: its full name, extension included.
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
