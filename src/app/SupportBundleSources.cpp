/*
 * Gathers where the desktop tool's bundle inputs lie on this computer and names a new bundle after
 * the local time.
 */
#include "app/SupportBundleSources.h"

#include "base/CLogWriter.h"
#include "platform/CProfileIniFileStore.h"
#include "platform/LastTrace.h"
#include "platform/UserTempFolder.h"

CSupportBundle::Sources DesktopSupportBundleSources(bool simulated) {
    CSupportBundle::Sources sources;
    sources.program = "hxd118tool";
    sources.simulated = simulated;
    if (CLogWriter::Instance().Enabled()) {
        sources.logFile = CLogWriter::Instance().Path();
    } else if (const auto temp = UserTempFolder(); !temp.empty()) {
        sources.logFile = temp / CLogWriter::kFileName;
    }
    sources.profile = CProfileIniFileStore::DefaultPath();
    sources.lastTrace = LastTrace(&sources.lastTraceProblem);
    return sources;
}

std::string ProposedSupportBundleName(std::time_t now) {
    std::tm parts{};
    ::localtime_r(&now, &parts);
    char text[64];
    // With a four-digit year the name is 37 characters, well inside the 64-byte buffer.
    std::strftime(text, sizeof text, "hxd118-support-%Y%m%d-%H%M%S.tar.gz", &parts);
    return text;
}
