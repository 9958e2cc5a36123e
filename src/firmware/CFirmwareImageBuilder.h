#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Scanner/CAddressDataList.h"
#include "firmware/CSRecordFile.h"

class CFlashMap;

// Cuts the records of a firmware file into whole flash blocks. Blocks are walked in index
// order; each block that gets at least one byte from the file becomes a block image of the
// block's full size, FFh wherever the file sets nothing. Records are applied in file order,
// so a later record overwrites an earlier one at the same address, also in a block that
// earlier records already covered whole. Data outside every block is ignored.
//
// Every record with data is converted, also one that lies outside every block, so that a bad
// line anywhere in the file stops the load before anything is written.
class CFirmwareImageBuilder {
public:
    struct Result {
        CAddressDataList images;             // in block order
        std::vector<std::size_t> dataBytes;  // per image: addresses the file sets in it
        std::uint64_t totalSize = 0;         // sum of the image sizes
        // Addresses the file sets anywhere, each counted once where records overlap.
        std::uint64_t dataLength = 0;
    };
    // Called with each block's start address as the walk reaches it (used or not).
    using BlockVisitor = std::function<void(std::uint32_t blockStart)>;

    // Throws CFirmwareFileError naming fileName and the record's line when a record fails its
    // conversion or runs past address FFFFFFFFh (no flash address follows it). The records
    // themselves are converted in place but stay in the list.
    static Result Build(CAddressDataList& records, const CFlashMap& map,
                        const std::string& fileName, const BlockVisitor& visitBlock = {});
    // The same from the data records of a file read whole, with the same checks and messages.
    static Result Build(const CSRecordFile& file, const CFlashMap& map, const std::string& fileName,
                        const BlockVisitor& visitBlock = {});
};
