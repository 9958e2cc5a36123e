#include "sim/CSimOperatorFile.h"

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "sim/SimFiles.h"
#include "sim/SimLive.h"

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
    root["pending"] = nlohmann::json::parse(CSimConfig::OperatorStepsText(pending));
    SimFiles::WriteAtomically(folder / kFileName, root.dump(2) + "\n");
}

std::vector<CSimConfig::OperatorStep> CSimOperatorFile::Load(const std::filesystem::path& folder,
                                                             SimLive& live) {
    const std::optional<std::string> text = SimFiles::ReadText(folder / kFileName);
    if (!text) {
        return {};
    }
    try {
        const nlohmann::json root = nlohmann::json::parse(*text);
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
    if (::lstat(path.c_str(), &info) != 0) {
        return {};
    }
    constexpr std::int64_t kNsPerSecond = 1000000000;
    Stamp stamp;
    stamp.device = static_cast<std::uint64_t>(info.st_dev);
    stamp.inode = static_cast<std::uint64_t>(info.st_ino);
    stamp.size = static_cast<std::int64_t>(info.st_size);
    stamp.modifiedNs =
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * kNsPerSecond + info.st_mtim.tv_nsec;
    stamp.changedNs =
        static_cast<std::int64_t>(info.st_ctim.tv_sec) * kNsPerSecond + info.st_ctim.tv_nsec;
    return stamp;
}
