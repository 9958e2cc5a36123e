#pragma once

#include <filesystem>

struct SimLive;

// What the operator has done to the scanner, kept in its state folder ("operator.json") so
// that separate runs see the same paper on the tray, the same open cover and the same held
// keys: paper on the tray (a number of sheets, or an endless stack), the cover, a jam, the
// keys and other held inputs, and a double feed waiting for the next pick.
class CSimOperatorFile {
public:
    static constexpr const char* kFileName = "operator.json";

    // Writes the operator's part of the live state atomically. Throws std::runtime_error
    // when the file cannot be written.
    static void Save(const std::filesystem::path& folder, const SimLive& live);
    // Applies the file to the live state; no file, or a damaged one, changes nothing.
    static void Load(const std::filesystem::path& folder, SimLive& live);
};
