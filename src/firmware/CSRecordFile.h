#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Scanner/CAddressData.h"

// The data records of a firmware file as the loader needs them, without one allocation per
// record: the records in one array, in file order, and their decoded bytes one after another
// in one block sized for the whole file. Lines that carry no data (headers, counts, ends,
// data records with an empty data field) are not kept.
class CSRecordFile {
public:
    struct Record {
        std::uint32_t address = 0;
        std::uint32_t hexLength = 0;  // digits of the data field, never 0
        std::size_t offset = 0;       // of the first decoded byte in the byte block
        std::size_t line = 0;
        CAddressData::HexDefect defect = CAddressData::HexDefect::None;

        // The bytes decoded from the field; none for a field of an odd number of digits.
        std::uint32_t Length() const {
            return defect == CAddressData::HexDefect::OddLength ? 0 : hexLength / 2;
        }
        std::uint64_t End() const { return std::uint64_t{address} + Length(); }
    };

    const std::vector<Record>& Records() const { return records_; }
    const Byte* Data(const Record& record) const { return bytes_.get() + record.offset; }

    // Drops what was read and makes room for files of up to textSize characters and lines
    // lines; the byte block is left unfilled, every byte is written by its record's decode.
    void Prepare(std::size_t textSize, std::size_t lines);
    // Room for the record's decoded bytes, behind those of the records before it.
    Record& Add(std::size_t line, std::uint32_t address, std::uint32_t hexLength);
    Byte* Data(const Record& record) { return bytes_.get() + record.offset; }

private:
    std::vector<Record> records_;
    std::unique_ptr<Byte[]> bytes_;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
};
