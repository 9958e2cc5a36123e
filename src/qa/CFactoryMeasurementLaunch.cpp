/*
 * Decides whether and how the measurement application is started and why it was not. Run checks
 * the launch index and the stored application and builds the argument vector with Arguments, which
 * adds the driver-name switch only for the capture application. It then maps the launcher's result
 * to a translated message that names the application.
 */
#include "qa/CFactoryMeasurementLaunch.h"

#include <algorithm>
#include <cctype>

namespace {

std::string LowerText(std::string text) {
    // Each char is passed to tolower as unsigned char, so bytes above 127 do not become negative
    // arguments.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A translated text with %s filled in order (the texts come from the file system and must
// not be read as formats).
std::string Fill(const char* english, const std::vector<std::string>& values) {
    // The search resumes after the inserted value, so a "%s" inside a path is never replaced.
    // Values left over once no placeholder remains are dropped.
    std::string text = TranslateText(english);
    std::size_t from = 0;
    for (const std::string& value : values) {
        const std::size_t at = text.find("%s", from);
        if (at == std::string::npos) {
            break;
        }
        text.replace(at, 2, value);
        from = at + value.size();
    }
    return text;
}

}  // namespace

int CFactoryMeasurementLaunch::LaunchIndex(const std::string& identification) {
    // The search is a plain substring match and is case-sensitive.
    return identification.find("HXD-118") != std::string::npos ? 0 : -1;
}

bool CFactoryMeasurementLaunch::IsCaptureApplication(const std::string& path) {
    constexpr std::string_view kName = "wrenna3";
    // Both the needle and the path are compared in lower case.
    const auto endsWithName = [&kName](const std::string& text) {
        const std::string lower = LowerText(text);
        return lower.size() >= kName.size() &&
               lower.compare(lower.size() - kName.size(), kName.size(), kName) == 0;
    };
    // Only the last extension is removed, so a name with two extensions after it does not match.
    return endsWithName(path) ||
           endsWithName(std::filesystem::path(path).replace_extension().string());
}

std::optional<std::string> CFactoryMeasurementLaunch::DriverName(
    const std::string& identification) {
    // 24 characters are needed because the product field takes characters 8 to 23.
    if (identification.size() < 24) {
        return std::nullopt;
    }
    std::string name;
    // For example, a field reading "AB CD-EF" followed by blanks gives "ABCDEF.pxn".
    for (const char c : identification.substr(8, 16)) {
        if (c != ' ' && c != '-') {
            name += c;
        }
    }
    return name + ".pxn";
}

std::string CFactoryMeasurementLaunch::StoredPath(const std::filesystem::path& chosen) {
    return chosen.string();
}

std::vector<std::string> CFactoryMeasurementLaunch::Arguments(const std::string& application,
                                                              const std::string& identification,
                                                              const LogWriter& log) {
    log("IsWrenna(" + application + ")\n");
    if (IsCaptureApplication(application)) {
        log("GetISISDriverName Inqury = " + identification + "\n");
        if (const auto driver = DriverName(identification)) {
            log("GetISISDriverName = " + *driver + "\n");
            // The switch is one separate element of the vector, so a driver name needs no quoting.
            return {application, "/ISISDriverName:" + *driver};
        }
    }
    log("Isn't wrenna || GetISISDriverName returned false\n");
    return {application};
}

CFactoryMeasurementLaunch::Outcome CFactoryMeasurementLaunch::Run(int index,
                                                                  const std::string& application,
                                                                  const std::string& identification,
                                                                  IProcessLauncher& launcher,
                                                                  const LogWriter& log) {
    Outcome outcome;
    // Any other index returns at once, without logging, with started false and an empty message.
    if (index != 0) {
        return outcome;
    }
    log("iIndex = " + std::to_string(index));
    if (application.empty()) {
        log("Cannot start process");
        outcome.message = TranslateText(kNoApplication);
        return outcome;
    }
    // RunAndWait returns only once the program has ended or failed to start.
    const IProcessLauncher::Result result =
        launcher.RunAndWait(Arguments(application, identification, log));
    // Ended is the only outcome that sets started. Each refusal falls through to the log line
    // below.
    switch (result.outcome) {
        case IProcessLauncher::Outcome::Ended:
            outcome.started = true;
            return outcome;
        case IProcessLauncher::Outcome::Missing:
            outcome.message = Fill(kMissing, {application});
            break;
        case IProcessLauncher::Outcome::NotRegularFile:
            outcome.message = Fill(kNotRegular, {application});
            break;
        case IProcessLauncher::Outcome::NotExecutable:
            outcome.message = Fill(kNotExecutable, {application});
            break;
        case IProcessLauncher::Outcome::StartFailed:
            outcome.message = Fill(kStartFailed, {application, result.systemError});
            break;
    }
    log("Cannot start process");
    return outcome;
}
