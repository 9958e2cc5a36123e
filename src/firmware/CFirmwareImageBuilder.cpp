#include "firmware/CFirmwareImageBuilder.h"

#include <algorithm>
#include <cstring>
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

// A record's decoded bytes, checked and ready to be placed.
struct Piece {
    std::uint32_t address;
    std::uint32_t length;
    const Byte* data;

    std::uint64_t End() const { return std::uint64_t{address} + length; }
};

struct Block {
    std::uint32_t start;
    std::uint32_t size;
    std::vector<const Piece*> pieces;  // those that reach it, in file order

    std::uint64_t End() const { return std::uint64_t{start} + size; }
};

std::size_t Overlap(const Block& block, const Piece& piece) {
    const std::uint64_t from = std::max<std::uint64_t>(block.start, piece.address);
    const std::uint64_t to = std::min(block.End(), piece.End());
    return to > from ? static_cast<std::size_t>(to - from) : 0;
}

// The length of the union of the ranges, an address in several counted once.
std::uint64_t DistinctLength(std::vector<std::pair<std::uint64_t, std::uint64_t>>& ranges) {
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

std::uint64_t DistinctBytes(const std::vector<Piece>& pieces) {
    // Records one after another, as files have them, set each of their addresses once.
    std::uint64_t reached = 0;
    std::uint64_t sum = 0;
    bool inOrder = true;
    for (const Piece& piece : pieces) {
        inOrder = inOrder && piece.address >= reached;
        reached = std::max(reached, piece.End());
        sum += piece.length;
    }
    if (inOrder) {
        return sum;
    }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    ranges.reserve(pieces.size());
    for (const Piece& piece : pieces) {
        if (piece.length != 0) {
            ranges.emplace_back(piece.address, piece.End());
        }
    }
    return DistinctLength(ranges);
}

// Calls reach(block) for each block the piece reaches, in map order.
template <class Reach>
void ForEachBlockReached(const Piece& piece, std::vector<Block>& blocks, bool ascending,
                         const Reach& reach) {
    if (ascending) {
        // Blocks in address order without overlap: the first block that ends after the
        // piece's start is found by halving, the rest follow it.
        auto block = std::upper_bound(
            blocks.begin(), blocks.end(), std::uint64_t{piece.address},
            [](std::uint64_t address, const Block& b) { return address < b.End(); });
        for (; block != blocks.end() && block->start < piece.End(); ++block) {
            if (Overlap(*block, piece) > 0) {
                reach(*block);
            }
        }
        return;
    }
    // Any other map: every block in index order until one takes the whole piece.
    for (Block& block : blocks) {
        const std::size_t n = Overlap(block, piece);
        if (n > 0) {
            reach(block);
            if (n == piece.length) {
                return;
            }
        }
    }
}

// Hands each piece to the blocks it reaches, in map order and file order.
void Distribute(const std::vector<Piece>& pieces, std::vector<Block>& blocks) {
    bool ascending = true;
    for (std::size_t i = 1; i < blocks.size(); ++i) {
        ascending = ascending && blocks[i].start >= blocks[i - 1].End();
    }
    // Counted first, so that no block's list is copied as it grows.
    std::vector<std::size_t> counts(blocks.size(), 0);
    for (const Piece& piece : pieces) {
        ForEachBlockReached(piece, blocks, ascending, [&](const Block& block) {
            ++counts[static_cast<std::size_t>(&block - blocks.data())];
        });
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        blocks[i].pieces.reserve(counts[i]);
    }
    for (const Piece& piece : pieces) {
        ForEachBlockReached(piece, blocks, ascending,
                            [&piece](Block& block) { block.pieces.push_back(&piece); });
    }
}

// The block image: FFh (erased flash) wherever no piece sets a byte, later pieces over earlier
// ones. Answers the number of addresses the pieces set.
std::size_t FillImage(const Block& block, std::vector<Byte>& image) {
    // Where each piece starts inside the block, as an offset.
    auto from = [&block](const Piece& piece) {
        return static_cast<std::size_t>(std::max<std::uint64_t>(block.start, piece.address) -
                                        block.start);
    };
    bool inOrder = true;
    std::size_t reached = 0;
    for (const Piece* piece : block.pieces) {
        inOrder = inOrder && from(*piece) >= reached;
        reached = from(*piece) + Overlap(block, *piece);
    }
    if (inOrder) {
        // Pieces one after another, as files have them: each byte is written once, the gaps
        // with FFh and the rest with the pieces' bytes.
        image.reserve(block.size);
        std::size_t set = 0;
        for (const Piece* piece : block.pieces) {
            const std::size_t at = from(*piece);
            const std::size_t n = Overlap(block, *piece);
            const Byte* data = piece->data + (block.start + at - piece->address);
            image.insert(image.end(), at - image.size(), Byte{0xFF});
            image.insert(image.end(), data, data + n);
            set += n;
        }
        image.insert(image.end(), block.size - image.size(), Byte{0xFF});
        return set;
    }
    image.assign(block.size, Byte{0xFF});
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    for (const Piece* piece : block.pieces) {
        const std::size_t at = from(*piece);
        const std::size_t n = Overlap(block, *piece);
        std::memcpy(image.data() + at, piece->data + (block.start + at - piece->address), n);
        ranges.emplace_back(at, at + n);
    }
    return static_cast<std::size_t>(DistinctLength(ranges));
}

CFirmwareImageBuilder::Result BuildImages(const std::vector<Piece>& pieces, const CFlashMap& map,
                                          const CFirmwareImageBuilder::BlockVisitor& visitBlock) {
    CFirmwareImageBuilder::Result result;
    result.dataLength = DistinctBytes(pieces);

    std::vector<Block> blocks;
    for (int i = 0; map.BlockSize(i) != 0; ++i) {
        blocks.push_back({map.BlockStart(i), map.BlockSize(i), {}});
    }
    Distribute(pieces, blocks);

    for (const Block& block : blocks) {
        if (visitBlock) {
            visitBlock(block.start);
        }
        // Most blocks of a file get nothing and give no image.
        if (block.pieces.empty()) {
            continue;
        }
        auto image = std::make_unique<CAddressData>();
        image->SetAddress(block.start);
        result.dataBytes.push_back(FillImage(block, image->Buffer().Vector()));
        result.totalSize += block.size;
        result.images.Add(std::move(image));
    }
    return result;
}

}  // namespace

CFirmwareImageBuilder::Result CFirmwareImageBuilder::Build(CAddressDataList& records,
                                                           const CFlashMap& map,
                                                           const std::string& fileName,
                                                           const BlockVisitor& visitBlock) {
    // Empty records take part in nothing. Every record is converted and checked before the
    // first block, so that a bad line anywhere stops the load, also one outside every block.
    std::vector<Piece> pieces;
    pieces.reserve(records.Size());
    for (auto& record : records) {
        if (record->HexLength() != 0) {
            ConvertNamed(*record, fileName);
            pieces.push_back(
                {record->Address(), static_cast<std::uint32_t>(record->Length()), record->Data()});
        }
    }
    return BuildImages(pieces, map, visitBlock);
}

CFirmwareImageBuilder::Result CFirmwareImageBuilder::Build(const CSRecordFile& file,
                                                           const CFlashMap& map,
                                                           const std::string& fileName,
                                                           const BlockVisitor& visitBlock) {
    std::vector<Piece> pieces;
    pieces.reserve(file.Records().size());
    for (const CSRecordFile::Record& record : file.Records()) {
        if (record.defect != CAddressData::HexDefect::None) {
            throw CFirmwareFileError(fileName, record.line,
                                     CSRecordReader::DefectText(record.defect));
        }
        if (record.End() > std::uint64_t{0x100000000}) {
            throw CFirmwareFileError(fileName, record.line,
                                     "the record runs past address FFFFFFFFh");
        }
        pieces.push_back({record.address, record.Length(), file.Data(record)});
    }
    return BuildImages(pieces, map, visitBlock);
}
