#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

// Where the units taken off the simulated line's bench wait: "units/KEY/" in the state
// folder, one folder per unit holding its own state files (service pages, registration,
// flash blocks, RAM, LED history). Moving a unit on and off the bench is a rename of each of
// its files, so keeping the units costs no copying; the shelf keeps the most recent ones.
class CSimUnitShelf {
public:
    static constexpr const char* kFolderName = "units";
    static constexpr std::size_t kUnitsKept = 20;

    // Moves the bench's unit files to the shelf under key (replacing what stood there).
    // Throws std::runtime_error when a file cannot be moved.
    static void PutAway(const std::filesystem::path& folder, const std::string& key);
    // Moves the unit kept under key back onto the bench; false (nothing moved) when the shelf
    // has no such unit. Throws std::runtime_error when a file cannot be moved.
    static bool TakeBack(const std::filesystem::path& folder, const std::string& key);
    // Removes all but the kUnitsKept most recently shelved units.
    static void Prune(const std::filesystem::path& folder);
    // Whether a name in the state folder is one of a unit's own files.
    static bool IsUnitFile(const std::string& name);
};
