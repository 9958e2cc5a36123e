/*
 * Reads and writes the bench unit's JSON file and reports its stamp through CSimOperatorFile. A
 * parse error, a missing key or a wrong type in an existing file is rethrown as damaged simulator
 * state.
 */
#include "sim/CSimUnitFile.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "sim/SimFiles.h"

std::optional<CSimUnitFile::Unit> CSimUnitFile::Read(const std::filesystem::path& folder) {
    const std::filesystem::path path = folder / kFileName;
    const std::optional<std::string> text = SimFiles::ReadText(path);
    // Only a missing file gives nothing. Other failures from ReadText happen outside the try and
    // pass through unchanged.
    if (!text) {
        return std::nullopt;
    }
    try {
        const nlohmann::json root = nlohmann::json::parse(*text);
        Unit unit;
        // A null seed leaves the seed empty. A missing key throws from at() and is reported as
        // damage.
        if (!root.at("seed").is_null()) {
            unit.seed = root.at("seed").get<std::uint64_t>();
        }
        unit.serial = root.at("serial").get<std::string>();
        unit.drawn = root.at("drawn").get<std::vector<std::string>>();
        return unit;
    } catch (const std::exception& e) {
        throw std::runtime_error("simulator state " + path.string() + " is damaged: " + e.what());
    }
}

void CSimUnitFile::Write(const std::filesystem::path& folder, const Unit& unit) {
    nlohmann::json root;
    // An empty seed is written as null, so Read gets it back empty.
    root["seed"] = unit.seed ? nlohmann::json(*unit.seed) : nlohmann::json(nullptr);
    root["serial"] = unit.serial;
    root["drawn"] = unit.drawn;
    SimFiles::WriteAtomically(folder / kFileName, root.dump(2) + "\n");
}

CSimOperatorFile::Stamp CSimUnitFile::StampOf(const std::filesystem::path& folder) {
    return CSimOperatorFile::StampOfFile(folder / kFileName);
}
