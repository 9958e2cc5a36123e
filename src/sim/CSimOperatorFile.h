#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "sim/CSimConfig.h"

struct SimLive;

// What the operator has done to the scanner, kept in its state folder ("operator.json") so
// that separate runs see the same paper on the tray, the same open cover and the same held
// keys: paper on the tray (a number of sheets, or an endless stack), the cover, a jam, the
// keys and other held inputs, a double feed waiting for the next pick, a sheet held at the
// entry, and timed steps (a press of a given length) waiting for the scanner in use to take
// them and play them on its own clock.
//
// Writers hold the state folder's lock around reading and replacing it, so that steps
// queued by one program are never dropped by another's save.
class CSimOperatorFile {
public:
    static constexpr const char* kFileName = "operator.json";
    // Steps are queued one command at a time; far more than anyone plays in one session.
    // Every command of a scanner in use reads them, so a file with many thousands of them
    // would make each command slow and large.
    static constexpr std::size_t kPendingLimit = 1000;
    // What a file with kPendingLimit steps needs, with room to spare.
    static constexpr std::size_t kSizeLimit = 1u << 20;

    // Writes the operator's part of the live state atomically, with these waiting steps.
    // Throws std::runtime_error when the file cannot be written or more than kPendingLimit
    // steps would wait in it.
    static void Save(const std::filesystem::path& folder, const SimLive& live,
                     const std::vector<CSimConfig::OperatorStep>& pending);
    // Applies the file to the live state; no file, or a damaged one, changes nothing.
    // Returns the steps waiting in it (none for a damaged file). Throws std::runtime_error,
    // naming the file and why, for a file that is not the simulator's own (SimFiles::
    // ReadText), one larger than kSizeLimit, or one with more than kPendingLimit steps.
    static std::vector<CSimConfig::OperatorStep> Load(const std::filesystem::path& folder,
                                                      SimLive& live);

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
    // The same for any file of the folder.
    static Stamp StampOfFile(const std::filesystem::path& path);
};
