#include "firmware/CFirmwareImageBuilder.h"

#include <algorithm>
#include <memory>

#include "Scanner/CFlashMap.h"
#include "firmware/CFirmwareFileError.h"
#include "firmware/CFirmwareRecord.h"
#include "firmware/CSRecordReader.h"

namespace {

void ConvertNamed(CAddressData& record, const std::string& fileName) {
    try {
        CSRecordReader::Convert(record);
    } catch (const CFirmwareFileError& error) {
        const auto* line = dynamic_cast<const CFirmwareRecord*>(&record);
        if (line == nullptr) {
            throw CFirmwareFileError(fileName + ": " + error.Reason());
        }
        throw CFirmwareFileError(fileName, line->Line(), error.Reason());
    }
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

    Result result;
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
            ConvertNamed(*record, fileName);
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
