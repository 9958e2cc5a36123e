/*
 * Makes the support-bundle command. It opens the target archive and gathers the computer's parts,
 * plus the scanner's parts when the scanner can be reached, through CSupportBundle. It then writes
 * them into the archive and reports which parts are there and which are missing. The interrupt
 * flag is checked when reaching the scanner fails, after gathering, and when anything throws. Each
 * of these ends through the same reporting lambda, without a bundle. A scanner that cannot be
 * reached does not stop the run.
 */
#include <ctime>
#include <sstream>

#include "base/CInterruptFlag.h"
#include "cli/CCtlArguments.h"
#include "cli/CCtlContext.h"
#include "cli/CCtlOutputFile.h"
#include "cli/CtlCommands.h"
#include "device/CCmdError.h"
#include "platform/CTarGzWriter.h"
#include "service/CSupportBundle.h"

namespace ctl {

namespace {

void SupportBundle(CCtlContext& context, const CCtlArguments& arguments) {
    const std::filesystem::path target(arguments.At(0));
    // Opened first, so that a path that cannot be written fails before the scanner works.
    CTarGzWriter archive(target, std::time(nullptr));

    // Asked to stop, the run ends without the bundle, and says that an older one stays.
    const auto stopWithoutBundle = [&] {
        // Never returns: it reports the interruption, says that no bundle was made and what became
        // of FILE, then throws so the run ends as a failure.
        context.ShowFailure(CCtlContext::InterruptedText());
        context.Err() << "No support bundle was made. " << CCtlOutputFile::KeptAsItWas(target)
                      << '\n'
                      << std::flush;
        throw CCmdError(CCtlContext::InterruptedText());
    };

    const CCtlEnvironment& environment = context.Environment();
    CSupportBundle bundle({"hxd118ctl", environment.toolLog, environment.profile,
                           environment.lastTrace, "/etc/os-release",
                           context.Options().device == "sim", environment.lastTraceProblem});
    CScannerCorvid* scanner = nullptr;
    std::string noScanner;
    try {
        scanner = &context.Scanner();
    } catch (const CCmdError& error) {
        // A failure that comes with a raised interrupt ends the run; any other failure is only
        // noted.
        if (CInterruptFlag::Raised()) {
            stopWithoutBundle();
        }
        // The computer's parts still help: the bundle is made without the scanner's.
        noScanner = error.what();
        context.Notice("the bundle is made without the scanner's parts: " + noScanner + " " +
                       context.ExplainFailure(error));
    }
    bool written = false;
    try {
        std::unique_ptr<CCtlProgress> progress;
        // Progress appears only once a step reports a nonzero total. The object is made at that
        // first report, named after that step, and later reports only update it.
        bundle.Collect(scanner, noScanner,
                       [&](const std::string& step, std::uint64_t done, std::uint64_t total) {
                           if (total == 0) {
                               return;
                           }
                           if (!progress) {
                               progress = context.Progress(step);
                           }
                           progress->Update(done, total);
                       });
        // The progress object is released before writing, whether or not a bundle follows.
        progress.reset();
        // Nothing more is copied or compressed once asked to stop.
        if (!CInterruptFlag::Raised()) {
            bundle.Write(archive);
            written = true;
        }
    } catch (...) {
        // An exception while gathering or writing is passed on unless an interrupt is raised; then
        // written stays false and the run ends through stopWithoutBundle below.
        if (!CInterruptFlag::Raised()) {
            throw;
        }
    }
    if (!written) {
        stopWithoutBundle();
    }

    const std::vector<std::string> missing = bundle.MissingParts();
    std::ostringstream text;
    // With 12 parts of which 2 are missing the line ends "10 of 12 parts.", followed by one line
    // for each missing part with its reason.
    text << "Support bundle written to " << target.string() << ": "
         << bundle.Parts().size() - missing.size() << " of " << bundle.Parts().size()
         << " parts.\n";
    for (const auto& part : bundle.Parts()) {
        if (!part.missing.empty()) {
            text << "  missing " << part.file << ": " << part.missing << '\n';
        }
    }
    const nlohmann::json index = bundle.Index();
    context.Print({{"file", target.string()}, {"parts", index["parts"]}, {"missing", missing}},
                  text.str());
}

}  // namespace

std::vector<CCtlCommand> SupportCommands() {
    return {{{"support-bundle"},
             "FILE.tar.gz",
             "gather what support asks for first into one archive",
             "Writes a gzip-compressed tar archive of one folder (named after FILE) holding:\n"
             "tool.json (program, version, source revision), identification.json,\n"
             "versions.json, counters.json, errorlog.json, registration.json,\n"
             "scale-rate.json, adjustment-flash.bin (the 512 KiB adjustment flash area\n"
             "from 10080000h), system.txt (kernel and /etc/os-release), CorvidTool.log\n"
             "(the desktop tool's log), \"HXD118 Tool.ini\" (the profile with the Key and\n"
             "any other secret removed) and last-trace.jsonl (the last --trace file).\n"
             "A part that cannot be read (no scanner, a failed read, no log) is left out\n"
             "and index.json and README.txt say why; the bundle is still written. The log,\n"
             "the profile and the trace are taken only when each is a regular file of yours\n"
             "with one name, not reached through a symbolic link, and the trace only when\n"
             "it starts as a trace does; anything else is left out with the reason. FILE\n"
             "appears whole or not at all, private to the user (mode 600); interrupted\n"
             "(Ctrl+C), the run writes none and an older FILE stays as it was. Progress of\n"
             "the flash read shows on standard error when it is a terminal.\n"
             "JSON: file, parts (a list of {file, what, status, reason, note}), missing.",
             {},
             1,
             1,
             SupportBundle}};
}

}  // namespace ctl
