#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sim/CSimOperatorFile.h"

// Which unit stands on the simulated line's bench: "unit.json" in the state folder, with the
// seed it was drawn from (none: the configured unit), its serial number, and the serial
// numbers of every unit drawn on this line so far, so that a draw never repeats one. A
// scanner in use watches the file's version, as it does the operator's, and treats a new one
// as its unit taken off the bus and another put on.
class CSimUnitFile {
public:
    static constexpr const char* kFileName = "unit.json";

    struct Unit {
        std::optional<std::uint64_t> seed;
        std::string serial;
        std::vector<std::string> drawn;  // oldest first
    };

    // The unit the file names; none without a file. Throws std::runtime_error for a damaged
    // one: guessing would put a different scanner on the bus.
    static std::optional<Unit> Read(const std::filesystem::path& folder);
    // Throws std::runtime_error when the file cannot be written.
    static void Write(const std::filesystem::path& folder, const Unit& unit);
    static CSimOperatorFile::Stamp StampOf(const std::filesystem::path& folder);
};
