#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "base/CMsgBuffer.h"

// The scanner's flash as NOR flash: erasing a block sets every byte to FFh, programming can
// only clear bits (new = old AND data), and a block in the protected region is refused while
// the normal firmware runs (unless it is allowed all). Blocks follow the scanner's flash map; each
// block is kept in its own file in the state folder, and a save writes only the bytes that
// changed, in place, as the flash itself does: a process killed while saving leaves a block
// partly written, as a power cut leaves a flash page, for the next load's verify to find.
class CSimFlash {
public:
    struct Block {
        std::uint32_t start;
        std::uint32_t size;
    };
    enum class Status { Ok, OutsideFlash, Protected };

    static constexpr std::uint32_t kProtectedStart = 0x10060000;
    static constexpr std::uint32_t kProtectedSize = 0x10000;
    static const std::vector<Block>& Blocks();

    CSimFlash();

    // The block holding address, if any.
    static std::optional<std::size_t> BlockIndex(std::uint32_t address);
    static bool InProtectedRegion(std::uint32_t address);

    // Erases the block that starts at or contains address.
    Status Erase(std::uint32_t address, bool protectedToo);
    // Programs bytes; the whole range must lie in one block.
    Status Program(std::uint32_t address, std::span<const Byte> data, bool protectedToo);
    // Reads bytes; the whole range must lie in one block.
    Status Read(std::uint32_t address, std::span<Byte> out) const;
    // Reads any range; bytes outside the flash read as FFh (the memory view of the flash).
    void ReadMapped(std::uint32_t address, std::span<Byte> out) const;
    // Puts bytes into flash as the factory programmed them, without the NOR rules; bytes
    // outside every block are dropped. Not marked for saving: a block without a file in the
    // state folder keeps what the factory put there.
    void Install(std::uint32_t address, std::span<const Byte> bytes);

    // Persistence: the bytes changed since the last save are written into their block files
    // in place; a block file that is missing or not a whole block of the simulator's own is
    // written whole and put in place in one step (and one planted there is refused).
    // Load throws std::runtime_error for a block file of the wrong size or kind (a damaged
    // state) and then keeps the contents it had. A block without a file keeps its present
    // contents.
    void Load(const std::filesystem::path& folder);
    void Save(const std::filesystem::path& folder);
    bool Dirty() const { return !dirty_.empty(); }
    // Stops trying to save the changed blocks (after a save that failed and whose changes
    // could not be undone by reloading).
    void ForgetUnsavedChanges();

private:
    static std::optional<std::size_t> RangeBlock(std::uint32_t address, std::size_t length);

    // The bytes of a block changed since the last save: [begin, end).
    struct Changed {
        std::size_t begin;
        std::size_t end;
    };
    void MarkChanged(std::size_t index, std::size_t begin, std::size_t end);

    std::vector<std::vector<Byte>> contents_;
    std::map<std::size_t, Changed> dirty_;
};
