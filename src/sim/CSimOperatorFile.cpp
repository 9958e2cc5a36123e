/*
 * Saves and loads the operator's paper, cover, jam and input state, and the operator steps still
 * pending, as one JSON file in the state folder. Save checks the pending count against
 * kPendingLimit before writing, and writes the file atomically. Load treats a missing, unreadable
 * or damaged file as no saved state and leaves the live state untouched. An oversized pending list
 * is an error in both directions. StampOf reports the file's identity, size and times, so a change
 * to the file can be noticed.
 */
#include "sim/CSimOperatorFile.h"

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <stdexcept>

#include "sim/SimFiles.h"
#include "sim/SimLive.h"

namespace {

std::string TooManySteps(const std::filesystem::path& path, std::size_t steps) {
    return "simulator state " + path.string() + ": " + std::to_string(steps) +
           " operator steps would wait in it, more than the " +
           std::to_string(CSimOperatorFile::kPendingLimit) +
           " it may hold; remove the file to clear them";
}

}  // namespace

void CSimOperatorFile::Save(const std::filesystem::path& folder, const SimLive& live,
                            const std::vector<CSimConfig::OperatorStep>& pending) {
    nlohmann::json root;
    root["paperOnTray"] = live.paperOnTray;
    root["sheetsOnTray"] = live.sheetsOnTray;
    root["coverOpen"] = live.coverOpen;
    root["paperJam"] = live.paperJam;
    root["inputBits"] = live.inputBits;
    root["doubleFeedNext"] = live.doubleFeedNext;
    root["sheetHeldAtEntry"] = live.sheetHeldAtEntry;
    root["blankSheets"] = live.blankSheets;
    // The check comes before anything is written, so an oversized list leaves the existing file as
    // it was.
    if (pending.size() > kPendingLimit) {
        throw std::runtime_error(TooManySteps(folder / kFileName, pending.size()));
    }
    // The steps pass through their own text form, so the file holds exactly what
    // ParseOperatorSteps reads back.
    root["pending"] = nlohmann::json::parse(CSimConfig::OperatorStepsText(pending));
    SimFiles::WriteAtomically(folder / kFileName, root.dump(2) + "\n");
}

std::vector<CSimConfig::OperatorStep> CSimOperatorFile::Load(const std::filesystem::path& folder,
                                                             SimLive& live) {
    const std::filesystem::path path = folder / kFileName;
    const std::optional<std::string> text = SimFiles::ReadText(path, kSizeLimit);
    if (!text) {
        return {};
    }
    nlohmann::json root;
    try {
        root = nlohmann::json::parse(*text);
    } catch (const std::exception&) {
        return {};  // damaged: as below
    }
    // Too many pending steps raise an error rather than being dropped like other damage, so the
    // steps are never silently lost.
    if (const auto steps = root.find("pending");
        steps != root.end() && steps->is_array() && steps->size() > kPendingLimit) {
        throw std::runtime_error(TooManySteps(path, steps->size()));
    }
    try {
        // All fields are read into a copy, so live changes only when every field and the pending
        // steps parse without error.
        SimLive read = live;
        read.paperOnTray = root.at("paperOnTray").get<bool>();
        read.sheetsOnTray = root.at("sheetsOnTray").get<int>();
        read.coverOpen = root.at("coverOpen").get<bool>();
        read.paperJam = root.at("paperJam").get<bool>();
        read.inputBits = root.at("inputBits").get<std::uint32_t>();
        read.doubleFeedNext = root.at("doubleFeedNext").get<bool>();
        // Files of earlier versions have neither.
        read.sheetHeldAtEntry = root.value("sheetHeldAtEntry", false);
        read.blankSheets = root.value("blankSheets", false);
        std::vector<CSimConfig::OperatorStep> pending;
        if (root.contains("pending")) {
            pending = CSimConfig::ParseOperatorSteps(root["pending"].dump(), kFileName);
        }
        live = std::move(read);
        return pending;
    } catch (const std::exception&) {
        // What the operator did is not precious: a damaged file is as if nothing was done.
    }
    return {};
}

CSimOperatorFile::Stamp CSimOperatorFile::StampOf(const std::filesystem::path& folder) {
    return StampOfFile(folder / kFileName);
}

CSimOperatorFile::Stamp CSimOperatorFile::StampOfFile(const std::filesystem::path& path) {
    struct stat info {};
    // lstat describes the path itself, even if it is a symbolic link. When lstat fails, a default
    // Stamp is returned.
    if (::lstat(path.c_str(), &info) != 0) {
        return {};
    }
    constexpr std::int64_t kNsPerSecond = 1000000000;
    Stamp stamp;
    stamp.device = static_cast<std::uint64_t>(info.st_dev);
    stamp.inode = static_cast<std::uint64_t>(info.st_ino);
    stamp.size = static_cast<std::int64_t>(info.st_size);
    // Example: 2 s and 5 ns combine to 2000000005 ns.
    stamp.modifiedNs =
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * kNsPerSecond + info.st_mtim.tv_nsec;
    stamp.changedNs =
        static_cast<std::int64_t>(info.st_ctim.tv_sec) * kNsPerSecond + info.st_ctim.tv_nsec;
    return stamp;
}
