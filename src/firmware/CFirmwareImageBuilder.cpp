#include "firmware/CFirmwareImageBuilder.h"

#include <algorithm>
#include <memory>

#include "Scanner/CFlashMap.h"
#include "firmware/CFirmwareFileError.h"
#include "firmware/CFirmwareRecord.h"
#include "firmware/CSRecordReader.h"

namespace {

[[noreturn]] void RecordError(const CAddressData& record, const std::string& fileName,
                              const std::string& reason) {
    const auto* line = dynamic_cast<const CFirmwareRecord*>(&record);
    if (line == nullptr) {
        throw CFirmwareFileError(fileName + ": " + reason);
    }
    throw CFirmwareFileError(fileName, line->Line(), reason);
}

void ConvertNamed(CAddressData& record, const std::string& fileName) {
    try {
        CSRecordReader::Convert(record);
    } catch (const CFirmwareFileError& error) {
        RecordError(record, fileName, error.Reason());
    }
    if (record.End() > std::uint64_t{0x100000000}) {
        RecordError(record, fileName, "the record runs past address FFFFFFFFh");
    }
}

struct Block {
    std::uint32_t start;
    std::uint32_t size;
    std::vector<const CAddressData*> records;  // those that reach it, in file order
};

std::size_t Overlap(const Block& block, const CAddressData& record) {
    const std::uint64_t from = std::max<std::uint64_t>(block.start, record.Address());
    const std::uint64_t to = std::min(std::uint64_t{block.start} + block.size, record.End());
    return to > from ? static_cast<std::size_t>(to - from) : 0;
}

// The number of addresses the records set, an address set by several records counted once.
std::uint64_t DistinctBytes(const std::vector<CAddressData*>& records) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    ranges.reserve(records.size());
    for (const CAddressData* record : records) {
        if (record->Length() != 0) {
            ranges.emplace_back(record->Address(), record->End());
        }
    }
    // Files list their records in address order as a rule.
    if (!std::is_sorted(ranges.begin(), ranges.end())) {
        std::sort(ranges.begin(), ranges.end());
    }
    std::uint64_t total = 0;
    std::uint64_t reached = 0;
    for (const auto& [from, to] : ranges) {
        const std::uint64_t start = std::max(from, reached);
        if (to > start) {
            total += to - start;
        }
        reached = std::max(reached, to);
    }
    return total;
}

}  // namespace

CFirmwareImageBuilder::Result CFirmwareImageBuilder::Build(CAddressDataList& records,
                                                           const CFlashMap& map,
                                                           const std::string& fileName,
                                                           const BlockVisitor& visitBlock) {
    // Empty records take part in nothing.
    std::vector<CAddressData*> pending;
    pending.reserve(records.Size());
    for (auto& record : records) {
        if (record->HexLength() != 0) {
            pending.push_back(record.get());
        }
    }

    // Every record is converted and checked before the first block, so that a bad line
    // anywhere stops the load, also one outside every block.
    for (CAddressData* record : pending) {
        ConvertNamed(*record, fileName);
    }
    Result result;
    result.dataLength = DistinctBytes(pending);

    // Each record goes to the blocks it reaches, in map order and file order, until a block
    // takes the whole of it: one walk over the records instead of one per block.
    std::vector<Block> blocks;
    for (int i = 0; map.BlockSize(i) != 0; ++i) {
        blocks.push_back({map.BlockStart(i), map.BlockSize(i), {}});
    }
    for (CAddressData* record : pending) {
        for (Block& block : blocks) {
            const std::size_t n = Overlap(block, *record);
            if (n > 0) {
                block.records.push_back(record);
                if (n == record->Length()) {
                    break;
                }
            }
        }
    }

    for (const Block& block : blocks) {
        if (visitBlock) {
            visitBlock(block.start);
        }
        // Made when the first record reaches the block: most blocks of a file get nothing.
        std::unique_ptr<CAddressData> image;
        std::vector<Byte> set;  // which addresses the file gives, for the summary
        for (const CAddressData* record : block.records) {
            if (!image) {
                image = std::make_unique<CAddressData>(block.start, nullptr, block.size);
                set.assign(block.size, 0);
            }
            image->CopyOverlap(*record);
            const std::uint32_t from = std::max(block.start, record->Address()) - block.start;
            std::fill_n(set.begin() + from, Overlap(block, *record), Byte{1});
        }
        if (image) {
            result.totalSize += block.size;
            result.dataBytes.push_back(
                static_cast<std::size_t>(std::count(set.begin(), set.end(), Byte{1})));
            result.images.Add(std::move(image));
        }
    }
    return result;
}
