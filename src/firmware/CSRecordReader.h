#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "Scanner/CAddressDataList.h"
#include "firmware/CSRecordFile.h"

class CAddressData;

// Reads Motorola S-record firmware files into address records, one record per line in file
// order, in one pass over the file read whole. S1, S2 and S3 lines (16-, 24- and 32-bit
// addresses) become data records, their data field decoded into the record's bytes as the line
// is read; what is wrong with a field (its length, a digit, the checksum) is kept with the
// record and reported by Convert, so that a file is refused for its first bad record in file
// order whatever else it holds. Every other line (S0 header, S5/S6 counts, S7/S8/S9 ends,
// short or foreign lines) becomes an empty record.
//
// The file as a whole must be complete: it needs an end record (S7, S8 or S9), and an S5/S6
// record count, when present, must equal the number of data records. A file that fails either
// test was most likely cut short or joined wrongly and is refused with CFirmwareFileError.
class CSRecordReader {
public:
    // Appends the file's records to the list and answers the total data length (the sum of
    // the records' data lengths). Throws CFirmwareOpenError when the file cannot be opened and
    // CFirmwareFileError for a file that is not complete or has a malformed record field.
    static std::uint64_t ReadFile(const std::filesystem::path& path, CAddressDataList& records);
    // The same for text already in memory; fileName is used in messages.
    static std::uint64_t ReadText(std::string_view text, const std::string& fileName,
                                  CAddressDataList& records);
    // The same checks and messages, into the data records of file (what was in it is
    // dropped): no allocation per record, for the load and the check of a file.
    static std::uint64_t ReadFile(const std::filesystem::path& path, CSRecordFile& file);
    static std::uint64_t ReadText(std::string_view text, const std::string& fileName,
                                  CSRecordFile& file);

    // Checks a record's data field on first use: the byte count, address bytes, data bytes and
    // checksum must sum to FFh modulo 256. Throws CFirmwareFileError (without file and line)
    // for an odd number of digits, a character that is not a hex digit (either case) or a
    // checksum mismatch. Does nothing for a record that is already converted or did not come
    // from a data field.
    static void Convert(CAddressData& record);
    // What Convert says of a defect; empty for none.
    static const char* DefectText(CAddressData::HexDefect defect);

private:
    // The file keeps the text: the records' bytes are decoded over their digits.
    static std::uint64_t ReadOwnText(std::string text, const std::string& fileName,
                                     CSRecordFile& file);
};
