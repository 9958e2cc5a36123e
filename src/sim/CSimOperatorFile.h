#pragma once

#include <cstdint>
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

    // One version of the file. Writers replace it by a rename, so every save gives a new
    // inode and times even when the text is the same; all zero while there is no file.
    struct Stamp {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modifiedNs = 0;
        std::int64_t changedNs = 0;
        bool operator==(const Stamp&) const = default;
    };
    // A stat of the file without reading it (the link itself, never what it points to), so
    // that a running scanner can afford to ask before every command whether the operator
    // has done something.
    static Stamp StampOf(const std::filesystem::path& folder);
};
