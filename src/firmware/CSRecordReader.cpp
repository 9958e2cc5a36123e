#include "firmware/CSRecordReader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/CInputFile.h"
#include "firmware/CFirmwareFileError.h"
#include "firmware/CFirmwareOpenError.h"
#include "firmware/CFirmwareRecord.h"

namespace {

constexpr int kNotHex = -1;

constexpr std::array<int, 256> MakeHexTable() {
    std::array<int, 256> table{};
    for (int& v : table) {
        v = kNotHex;
    }
    for (int c = '0'; c <= '9'; ++c) table[static_cast<std::size_t>(c)] = c - '0';
    for (int c = 'A'; c <= 'F'; ++c) table[static_cast<std::size_t>(c)] = c - 'A' + 10;
    for (int c = 'a'; c <= 'f'; ++c) table[static_cast<std::size_t>(c)] = c - 'a' + 10;
    return table;
}

constexpr std::array<int, 256> kHex = MakeHexTable();

// For the data field: the digit's value, or kNotDigit (a bit no digit has), so that one OR
// over the whole field tells whether any character was not a digit.
constexpr std::uint8_t kNotDigit = 0x10;
constexpr std::array<std::uint8_t, 256> MakeDigitTable() {
    std::array<std::uint8_t, 256> table{};
    for (std::size_t c = 0; c < table.size(); ++c) {
        table[c] = kHex[c] == kNotHex ? kNotDigit : static_cast<std::uint8_t>(kHex[c]);
    }
    return table;
}
constexpr std::array<std::uint8_t, 256> kDigit = MakeDigitTable();

// Decodes a data field of an even number of digits straight into out and says what is wrong
// with it, in the order a reader of the line finds it: its digits, then the checksum.
// partialSum is the checksum, count and address bytes; with the data bytes the whole must be
// FFh modulo 256.
CAddressData::HexDefect DecodeDigits(std::string_view field, unsigned partialSum, Byte* out) {
    using Defect = CAddressData::HexDefect;
    const auto* in = reinterpret_cast<const unsigned char*>(field.data());
    const std::size_t n = field.size() / 2;
    std::uint8_t seen = 0;
    unsigned sum = partialSum;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t high = kDigit[in[2 * i]];
        const std::uint8_t low = kDigit[in[2 * i + 1]];
        seen |= high | low;
        const auto byte = static_cast<Byte>(high << 4 | (low & 0x0F));
        out[i] = byte;
        sum += byte;
    }
    if (seen & kNotDigit) {
        return Defect::NotHexDigit;
    }
    return static_cast<Byte>(sum) == 0xFF ? Defect::None : Defect::Checksum;
}

// One record per line, each data field decoded into the record's own buffer.
class ListSink {
public:
    explicit ListSink(CAddressDataList& records) : records_(records) {}

    void Prepare(std::size_t lines) { records_.Reserve(lines); }
    void Line(std::size_t line) { records_.Add(std::make_unique<CFirmwareRecord>(line)); }
    void Data(std::size_t line, std::uint32_t address, std::string_view field,
              unsigned partialSum) {
        auto record = std::make_unique<CFirmwareRecord>(line);
        record->SetAddress(address);
        CAddressData::HexDefect defect = CAddressData::HexDefect::OddLength;
        if (field.size() % 2 == 0) {
            record->Buffer().SetSize(field.size() / 2);
            defect = DecodeDigits(field, partialSum, record->Data());
        }
        record->SetHexData(static_cast<std::uint32_t>(field.size()), defect);
        records_.Add(std::move(record));
    }

private:
    CAddressDataList& records_;
};

// Data records only, in one array, their bytes decoded over their digits in the file's text.
class FileSink {
public:
    explicit FileSink(CSRecordFile& file) : file_(file) {}

    // Only lines with data get a record; the count of all lines is enough for them.
    void Prepare(std::size_t lines) { file_.Reserve(lines); }
    void Line(std::size_t) {}
    void Data(std::size_t line, std::uint32_t address, std::string_view field,
              unsigned partialSum) {
        if (field.empty()) {
            return;  // carries nothing, as the empty records of the list
        }
        CSRecordFile::Record& record = file_.Add(line, address, field);
        record.defect = field.size() % 2 != 0 ? CAddressData::HexDefect::OddLength
                                              : DecodeDigits(field, partialSum, file_.Data(record));
    }

private:
    CSRecordFile& file_;
};

int HexDigitValue(char c) {
    return kHex[static_cast<unsigned char>(c)];
}

// The value of a field of hex digits; none when a character is not a hex digit.
std::optional<std::uint32_t> HexField(std::string_view digits) {
    std::uint32_t value = 0;
    for (char c : digits) {
        const int v = HexDigitValue(c);
        if (v == kNotHex) {
            return std::nullopt;
        }
        value = value << 4 | static_cast<std::uint32_t>(v);
    }
    return value;
}

// Address digits of a data record type, or 0 for any other line.
std::size_t AddressDigits(std::string_view line) {
    if (line.size() < 2 || line[0] != 'S') {
        return 0;
    }
    switch (line[1]) {
        case '1':
            return 4;
        case '2':
            return 6;
        case '3':
            return 8;
        default:
            return 0;
    }
}

bool IsEndRecord(std::string_view line) {
    return line.size() >= 2 && line[0] == 'S' &&
           (line[1] == '7' || line[1] == '8' || line[1] == '9');
}

// The count that an S5 (16-bit) or S6 (24-bit) record states; none for other lines.
std::optional<std::size_t> CountDigits(std::string_view line) {
    if (line.size() >= 2 && line[0] == 'S' && line[1] == '5') return 4;
    if (line.size() >= 2 && line[0] == 'S' && line[1] == '6') return 6;
    return std::nullopt;
}

template <class Sink>
class LineParser {
public:
    LineParser(const std::string& fileName, Sink& sink) : fileName_(fileName), sink_(sink) {}

    void Parse(std::string_view line) {
        ++lineNumber_;
        while (!line.empty() &&
               (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
            line.remove_suffix(1);
        }
        const std::size_t w = AddressDigits(line);
        if (line.size() >= 6 && w != 0) {
            ParseData(line, w);
            return;
        }
        if (IsEndRecord(line)) {
            endSeen_ = true;
        } else if (const auto digits = CountDigits(line); digits && line.size() >= 6) {
            ParseCount(line, *digits);
        }
        sink_.Line(lineNumber_);
    }

    std::uint64_t Finish() const {
        if (!endSeen_) {
            throw CFirmwareFileError(
                fileName_, lineNumber_,
                "the file has no end record (S7, S8 or S9); it may be cut short");
        }
        for (const auto& [count, line] : counts_) {
            if (count != dataRecords_) {
                throw CFirmwareFileError(fileName_, line,
                                         "the record count " + std::to_string(count) +
                                             " disagrees with the " + std::to_string(dataRecords_) +
                                             " data records of the file");
            }
        }
        return total_;
    }

private:
    [[noreturn]] void Fail(const std::string& reason) const {
        throw CFirmwareFileError(fileName_, lineNumber_, reason);
    }

    void ParseData(std::string_view line, std::size_t w) {
        ++dataRecords_;
        if (line.size() < 4 + w + 2) {
            Fail("the record is too short for its address");
        }
        const auto count = HexField(line.substr(2, 2));
        const auto address = HexField(line.substr(4, w));
        const auto checksum = HexField(line.substr(line.size() - 2));
        if (!count || !address || !checksum) {
            Fail("a character that is not a hexadecimal digit");
        }
        const std::uint32_t a = *address;
        const unsigned partialSum =
            *checksum + (a >> 24) + (a >> 16 & 0xFF) + (a >> 8 & 0xFF) + (a & 0xFF) + *count;
        const std::string_view field = line.substr(4 + w, line.size() - w - 6);
        sink_.Data(lineNumber_, a, field, partialSum);
        total_ += field.size() / 2;
    }

    void ParseCount(std::string_view line, std::size_t digits) {
        if (line.size() < 4 + digits + 2) {
            Fail("the record is too short for its count");
        }
        const auto count = HexField(line.substr(4, digits));
        if (!count) {
            Fail("a character that is not a hexadecimal digit");
        }
        counts_.emplace_back(*count, lineNumber_);
    }

    const std::string& fileName_;
    Sink& sink_;
    std::size_t lineNumber_ = 0;
    std::size_t dataRecords_ = 0;
    std::uint64_t total_ = 0;
    bool endSeen_ = false;
    std::vector<std::pair<std::size_t, std::size_t>> counts_;  // stated count, line
};

// memchr finds each line end many bytes at a time; a byte-wise count would cost as much as
// decoding the whole file.
std::size_t LineCount(std::string_view text) {
    std::size_t lines = 1;
    const char* at = text.data();
    const char* const end = at + text.size();
    while (const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at))) {
        ++lines;
        at = static_cast<const char*>(found) + 1;
    }
    return lines;
}

template <class Sink>
std::uint64_t ParseText(std::string_view text, const std::string& fileName, Sink& sink) {
    // Said as it is: "no end record" would send the technician looking for a cut transfer.
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        throw CFirmwareFileError(fileName + ": the file is empty");
    }
    LineParser<Sink> parser(fileName, sink);
    sink.Prepare(LineCount(text));
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        parser.Parse(text.substr(0, end));
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return parser.Finish();
}

std::string ReadWhole(const std::filesystem::path& path) {
    CInputFile::Result file = CInputFile::Read(path, CInputFile::kFirmwareLimit);
    if (!file.Ok()) {
        throw CFirmwareOpenError(file.error, file.systemCode);
    }
    return std::move(file.contents);
}

}  // namespace

std::uint64_t CSRecordReader::ReadText(std::string_view text, const std::string& fileName,
                                       CAddressDataList& records) {
    ListSink sink(records);
    return ParseText(text, fileName, sink);
}

std::uint64_t CSRecordReader::ReadText(std::string_view text, const std::string& fileName,
                                       CSRecordFile& file) {
    return ReadOwnText(std::string(text), fileName, file);
}

std::uint64_t CSRecordReader::ReadFile(const std::filesystem::path& path,
                                       CAddressDataList& records) {
    const std::string text = ReadWhole(path);
    return ReadText(text, path.filename().string(), records);
}

std::uint64_t CSRecordReader::ReadFile(const std::filesystem::path& path, CSRecordFile& file) {
    return ReadOwnText(ReadWhole(path), path.filename().string(), file);
}

std::uint64_t CSRecordReader::ReadOwnText(std::string text, const std::string& fileName,
                                          CSRecordFile& file) {
    file.Reset(std::move(text));
    FileSink sink(file);
    return ParseText(file.Text(), fileName, sink);
}

const char* CSRecordReader::DefectText(CAddressData::HexDefect defect) {
    switch (defect) {
        case CAddressData::HexDefect::None:
            break;
        case CAddressData::HexDefect::OddLength:
            return "an odd number of data digits";
        case CAddressData::HexDefect::NotHexDigit:
            return "a character that is not a hexadecimal digit";
        case CAddressData::HexDefect::Checksum:
            return "checksum mismatch";
    }
    return "";
}

void CSRecordReader::Convert(CAddressData& record) {
    if (record.Converted() || record.HexLength() == 0) {
        return;
    }
    record.SetConverted(true);
    if (record.Defect() != CAddressData::HexDefect::None) {
        throw CFirmwareFileError(DefectText(record.Defect()));
    }
}
