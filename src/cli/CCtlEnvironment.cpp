/*
 * Builds the environment of a real run from the process: the HXD118_DEVICE variable, whether
 * standard error and standard input are terminals and the terminal's width, the key, INI, profile,
 * log and last-trace paths, and callbacks that prompt for a key, read an answer line, probe for
 * scanners this user cannot open, list attached scanners and find the hold folder.
 */
#include "cli/CCtlEnvironment.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include "base/BuildInfo.h"
#include "base/CConfigLocations.h"
#include "base/CLogWriter.h"
#include "cli/CtlKeyPrompt.h"
#include "platform/CAttachedScannerList.h"
#include "platform/CProfileIniFileStore.h"
#include "platform/CScannerAccessProbe.h"
#include "platform/CScannerHold.h"
#include "platform/LastTrace.h"
#include "platform/UserTempFolder.h"

CCtlEnvironment CCtlEnvironment::FromProcess() {
    CCtlEnvironment environment;
    if (const char* device = std::getenv("HXD118_DEVICE")) {
        environment.deviceVariable = device;
    }
    environment.stderrIsTerminal = isatty(STDERR_FILENO) == 1;
    // The width is asked only of a terminal; when the ioctl fails stderrColumns stays 0, and
    // CCtlContext::Progress then falls back to the default line width, as it does for any width of
    // 20 or less.
    if (winsize size{};
        environment.stderrIsTerminal && ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0) {
        environment.stderrColumns = size.ws_col;
    }
    const CConfigLocations locations = CConfigLocations::ForRunningProgram();
    environment.keyFile = locations.ProgramKeyFile();
    environment.systemKeyFile = locations.SystemKeyFile();
    environment.toolIni = locations.ToolIni();
    environment.checkerIni = locations.CheckerIni();
    environment.profile = CProfileIniFileStore::DefaultPath();
    // With no user temp folder, toolLog stays empty, so a support bundle takes no tool log.
    if (const std::filesystem::path temp = UserTempFolder(); !temp.empty()) {
        environment.toolLog = temp / CLogWriter::kFileName;
    }
    environment.lastTrace = LastTrace(&environment.lastTraceProblem);
    environment.stdinIsTerminal = isatty(STDIN_FILENO) == 1;
    environment.askKey = ctl::PromptForKey;
    // A failed read (end of input or a stream error) gives nullopt; an empty line comes back as an
    // empty string.
    environment.askLine = []() -> std::optional<std::string> {
        std::string line;
        if (!std::getline(std::cin, line)) {
            return std::nullopt;
        }
        return line;
    };
    environment.findInaccessibleScanners = [](bool usb, bool scsiGeneric) {
        return CScannerAccessProbe().Inaccessible(usb, scsiGeneric);
    };
    environment.udevRulesFile = BuildInfo::kUdevRulesFile;
    environment.listAttachedScanners = [] { return CAttachedScannerList().Find(); };
    environment.holdFolder = [](std::string* error) { return CScannerHold::UserFolder(error); };
    return environment;
}
