/*
 * Saves a range of scanner memory to a file and remembers the range and the folder in the profile.
 * Open reads the three remembered values. Save writes the file through WriteFile and then calls
 * Remember, which stores only the values that differ from the ones held. Open should therefore run
 * before Save.
 */
#include "service/CRestoreLogic.h"

#include "Scanner/CScanner.h"
#include "base/CProfileStore.h"
#include "device/CCmdError.h"
#include "platform/CAtomicFileWriter.h"
#include "service/HexText.h"

namespace {
// Skips the profile write when the value equals the one held, so unchanged entries are not
// rewritten.
void SaveIfChanged(CProfileStore& profile, std::string_view entry, const std::string& loaded,
                   const std::string& value) {
    if (value != loaded) {
        profile.SetString(CRestoreLogic::kSection, entry, value);
    }
}
}  // namespace

CRestoreLogic::CRestoreLogic(CScanner& scanner, CProfileStore& profile)
    : scanner_(scanner), profile_(profile) {}

void CRestoreLogic::Open() {
    start_ = profile_.GetString(kSection, "StartAddress", "");
    end_ = profile_.GetString(kSection, "EndAddress", "");
    initialDir_ = profile_.GetString(kSection, "InitalDir", "");
}

std::optional<CDumpSaveRange> CRestoreLogic::Range(std::string_view first,
                                                   std::string_view second) {
    return CDumpSaveRange::FromTexts(first, second);
}

std::filesystem::path CRestoreLogic::ProposedPath(const CDumpSaveRange& range) const {
    return std::filesystem::path(initialDir_) / range.FileName();
}

std::optional<std::string> CRestoreLogic::Save(const CDumpSaveRange& range,
                                               const std::filesystem::path& file) {
    std::optional<std::string> problem;
    // An empty range writes no file and reports no problem, yet it is still remembered below.
    if (range.Length() > 0) {
        problem = WriteFile(range, file);
    }
    Remember(range, file);
    return problem;
}

std::optional<std::string> CRestoreLogic::WriteFile(const CDumpSaveRange& range,
                                                    const std::filesystem::path& file) {
    CAtomicFileWriter writer(file);
    if (!writer.IsOpen()) {
        return writer.Error();
    }
    try {
        // Each read's bytes go straight to the writer. A command error leaves before Commit, so
        // the file is never committed.
        range.Save([&](std::uint32_t address,
                       CMsgBuffer& buffer) { scanner_.ReadBuffer(address, buffer); },
                   [&](std::span<const Byte> bytes) { writer.Write(bytes.data(), bytes.size()); });
    } catch (const CCmdError& error) {
        // A dump cut short would look like a whole one; the writer drops it.
        return error.Text();
    }
    if (!writer.Commit()) {
        return writer.Error();
    }
    return std::nullopt;
}

void CRestoreLogic::Remember(const CDumpSaveRange& range, const std::filesystem::path& file) {
    const std::string path = file.string();
    // "/home/u/a.dat" gives "/home/u/". A path with no slash, or with its only slash first, keeps
    // the remembered folder.
    const auto slash = path.find_last_of('/');
    std::string folder = initialDir_;
    if (slash != std::string::npos && slash > 0) {
        folder = path.substr(0, slash + 1);
    }
    // Both addresses are stored as 8 hex digits, whatever the user typed.
    const std::string start = HexText::Format(range.Start(), 8);
    const std::string end = HexText::Format(range.End(), 8);
    SaveIfChanged(profile_, "InitalDir", initialDir_, folder);
    SaveIfChanged(profile_, "StartAddress", start_, start);
    SaveIfChanged(profile_, "EndAddress", end_, end);
    // The held values are updated after the writes, so the next Save compares against what is now
    // stored.
    initialDir_ = folder;
    start_ = start;
    end_ = end;
}
