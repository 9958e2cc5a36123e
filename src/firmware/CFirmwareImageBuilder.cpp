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

// The number of addresses the records set, an address set by several records counted once.
std::uint64_t DistinctBytes(const std::vector<CAddressData*>& records) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    ranges.reserve(records.size());
    for (const CAddressData* record : records) {
        if (record->Length() != 0) {
            ranges.emplace_back(record->Address(), record->End());
        }
    }
    std::sort(ranges.begin(), ranges.end());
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
    // The records still in play. A record fully used by a block drops out; empty records take
    // part in nothing.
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
    for (int i = 0; map.BlockSize(i) != 0; ++i) {
        const std::uint32_t start = map.BlockStart(i);
        const std::uint32_t size = map.BlockSize(i);
        if (visitBlock) {
            visitBlock(start);
        }
        // Made when the first record reaches the block: most blocks of a file get nothing.
        std::unique_ptr<CAddressData> image;
        std::vector<Byte> set;  // which addresses the file gives, for the summary
        const std::uint64_t end = std::uint64_t{start} + size;
        for (CAddressData*& record : pending) {
            const std::uint64_t from64 = std::max<std::uint64_t>(start, record->Address());
            const std::uint64_t to64 = std::min(end, record->End());
            const std::size_t n = to64 > from64 ? static_cast<std::size_t>(to64 - from64) : 0;
            if (n > 0) {
                if (!image) {
                    image = std::make_unique<CAddressData>(start, nullptr, size);
                    set.assign(size, 0);
                }
                image->CopyOverlap(*record);
                const std::uint32_t from = std::max(start, record->Address()) - start;
                std::fill_n(set.begin() + from, n, Byte{1});
                if (n == record->Length()) {
                    record = nullptr;
                }
            }
        }
        std::erase(pending, nullptr);
        if (image) {
            result.totalSize += size;
            result.dataBytes.push_back(
                static_cast<std::size_t>(std::count(set.begin(), set.end(), Byte{1})));
            result.images.Add(std::move(image));
        }
    }
    return result;
}
