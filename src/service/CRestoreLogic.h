#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "service/CDumpSaveRange.h"

class CProfileStore;
class CScanner;

// The Restore window: saves a range of scanner memory to a file of raw bytes and remembers
// the range and the folder in the profile section "Restore".
class CRestoreLogic {
public:
    static constexpr std::string_view kSection = "Restore";

    CRestoreLogic(CScanner& scanner, CProfileStore& profile);

    // Reads "StartAddress", "EndAddress" and "InitalDir".
    void Open();
    const std::string& StartText() const { return start_; }
    const std::string& EndText() const { return end_; }
    const std::string& InitialDir() const { return initialDir_; }

    // The range of the two fields (either order); nothing when either is invalid or empty,
    // and then nothing may be written or remembered.
    static std::optional<CDumpSaveRange> Range(std::string_view first, std::string_view second);
    // "%08X_%08X.dat" in the remembered folder.
    std::filesystem::path ProposedPath(const CDumpSaveRange& range) const;

    // Saves the range to the file (an empty range writes no file), then remembers the
    // folder and the range. The file appears whole or not at all: a command error or a file
    // that cannot be written leaves no file behind, and the reason comes back as the text to
    // show. The values are remembered in every case.
    std::optional<std::string> Save(const CDumpSaveRange& range, const std::filesystem::path& file);

private:
    std::optional<std::string> WriteFile(const CDumpSaveRange& range,
                                         const std::filesystem::path& file);
    void Remember(const CDumpSaveRange& range, const std::filesystem::path& file);

    CScanner& scanner_;
    CProfileStore& profile_;
    std::string start_;
    std::string end_;
    std::string initialDir_;
};
