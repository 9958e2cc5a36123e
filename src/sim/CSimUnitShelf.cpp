/*
 * Moves a unit's state files between the state folder and per-key folders on the shelf by renaming
 * each file, and trims the shelf by age. IsOwnFolder guards each folder entered or deleted, and
 * IsUnitFile decides which files travel, so unit.json and the shelf folder stay on the bench.
 */
#include "sim/CSimUnitShelf.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// A folder of the simulator's own: a link or another kind of file under its name is not
// followed.
bool IsOwnFolder(const std::filesystem::path& path) {
    // lstat does not follow a link, so a link to a folder does not count as a folder.
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void MoveUnitFiles(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(from, error)) {
        const std::string name = entry.path().filename().string();
        if (!CSimUnitShelf::IsUnitFile(name)) {
            continue;
        }
        // Files move one at a time, so a failure partway leaves the earlier ones already moved.
        std::filesystem::rename(entry.path(), to / name, error);
        if (error) {
            throw std::runtime_error("simulator unit file " + entry.path().string() +
                                     " cannot be moved: " + error.message());
        }
    }
    if (error) {
        throw std::runtime_error("simulator folder " + from.string() +
                                 " cannot be read: " + error.message());
    }
}

}  // namespace

// "flash-07.bin" has 6 + 2 + 4 = 12 characters and matches, while "flash-7.bin" has 11 and does
// not.
bool CSimUnitShelf::IsUnitFile(const std::string& name) {
    if (name == "state.json" || name == "ram.bin" || name == "leds.json") {
        return true;
    }
    // flash-NN.bin
    return name.size() == 12 && name.rfind("flash-", 0) == 0 &&
           std::isdigit(static_cast<unsigned char>(name[6])) != 0 &&
           std::isdigit(static_cast<unsigned char>(name[7])) != 0 && name.substr(8) == ".bin";
}

void CSimUnitShelf::PutAway(const std::filesystem::path& folder, const std::string& key) {
    const std::filesystem::path shelf = folder / kFolderName;
    const std::filesystem::path place = shelf / key;
    std::error_code error;
    // An existing shelf is accepted here. The IsOwnFolder check that follows is what rejects a
    // link or a file under the name.
    std::filesystem::create_directory(shelf, error);
    if (!IsOwnFolder(shelf)) {
        throw std::runtime_error("simulator shelf " + shelf.string() + " is not a folder");
    }
    // A unit shelved earlier under the same key is dropped first, so the place ends up holding
    // only this unit's files.
    std::filesystem::remove_all(place, error);
    std::filesystem::create_directory(place, error);
    if (error || !IsOwnFolder(place)) {
        throw std::runtime_error("simulator shelf " + place.string() + " cannot be made" +
                                 (error ? ": " + error.message() : std::string()));
    }
    MoveUnitFiles(folder, place);
}

bool CSimUnitShelf::TakeBack(const std::filesystem::path& folder, const std::string& key) {
    const std::filesystem::path place = folder / kFolderName / key;
    // The shelf and the place must both be real folders, so a link under either name moves
    // nothing.
    if (!IsOwnFolder(folder / kFolderName) || !IsOwnFolder(place)) {
        return false;
    }
    MoveUnitFiles(place, folder);
    std::error_code ignored;
    // Whatever is left in the place after the unit files leave is removed with it. Errors are
    // ignored because the unit is already back.
    std::filesystem::remove_all(place, ignored);
    return true;
}

void CSimUnitShelf::Prune(const std::filesystem::path& folder) {
    const std::filesystem::path shelf = folder / kFolderName;
    if (!IsOwnFolder(shelf)) {
        return;
    }
    std::vector<std::pair<std::filesystem::file_time_type, std::filesystem::path>> units;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(shelf, error)) {
        if (IsOwnFolder(entry.path())) {
            units.emplace_back(std::filesystem::last_write_time(entry.path(), error), entry.path());
        }
    }
    if (units.size() <= kUnitsKept) {
        return;
    }
    std::sort(units.begin(), units.end());  // oldest first
    // With 23 shelved units and kUnitsKept at 20, indices 0, 1 and 2 are removed: the three oldest
    // by folder write time.
    for (std::size_t i = 0; i + kUnitsKept < units.size(); ++i) {
        std::filesystem::remove_all(units[i].second, error);
    }
}
