#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Scanner/CAddressData.h"

// The data records of a firmware file as the loader needs them, without one allocation per
// record: the records in one array, in file order, and their bytes decoded in place over the
// digits of their data fields in the file's own text (two digits make one byte, so a byte
// never lands on a digit not yet read). Lines that carry no data (headers, counts, ends, data
// records with an empty data field) are not kept.
class CSRecordFile {
public:
    struct Record {
        std::uint32_t address = 0;
        std::uint32_t hexLength = 0;  // digits of the data field, never 0
        std::size_t offset = 0;       // of the data field in the text, then of its bytes
        std::size_t line = 0;
        CAddressData::HexDefect defect = CAddressData::HexDefect::None;

        // The bytes decoded from the field; none for a field of an odd number of digits.
        std::uint32_t Length() const {
            return defect == CAddressData::HexDefect::OddLength ? 0 : hexLength / 2;
        }
        std::uint64_t End() const { return std::uint64_t{address} + Length(); }
    };

    const std::vector<Record>& Records() const { return records_; }
    const Byte* Data(const Record& record) const {
        return reinterpret_cast<const Byte*>(text_.data()) + record.offset;
    }

    // Takes the file's text, dropping what was read before.
    void Reset(std::string text);
    // Room for count records, so that the array is not copied as it grows.
    void Reserve(std::size_t count) { records_.reserve(count); }
    // The text as taken; the data fields of records added turn into their bytes.
    std::string_view Text() const { return text_; }
    // A record for the data field at field (a part of Text()).
    Record& Add(std::size_t line, std::uint32_t address, std::string_view field);
    Byte* Data(const Record& record) {
        return reinterpret_cast<Byte*>(text_.data()) + record.offset;
    }

private:
    std::string text_;
    std::vector<Record> records_;
};
