// The scanner object's plain device commands: unit ready, inquiry, boot and reselect,
// memory and vendor reads and writes, sensor state, components and the error log.
#include "Scanner/CScanner.h"

#include <algorithm>

#include "commands/CErrorLogRecord.h"
#include "commands/Commands.h"
#include "commands/IssueCommand.h"
#include "commands/MemoryAccess.h"

namespace {

// Sense key and additional sense code that ReadComponent takes as the end of the component list.
constexpr Byte kSenseKeyIllegalRequest = 5;
constexpr Byte kAscInvalidFieldInCdb = 0x24;

// A component answer holds the name in bytes 0 to 15 and the version in bytes 16 to 23.
constexpr std::size_t kComponentNameLength = 16;
constexpr std::size_t kComponentVersionLength = 8;

// Characters of a fixed-width field up to its first zero byte.
std::string FixedFieldText(const CMsgBuffer& buffer, std::size_t offset, std::size_t length) {
    std::string text;
    // Stops at the field end, the buffer end or the first zero, so a short answer never reads past
    // its buffer; bytes 'A', 'B', 0, 'C' give "AB".
    for (std::size_t i = offset; i < offset + length && i < buffer.Size() && buffer[i] != 0; ++i) {
        text.push_back(static_cast<char>(buffer[i]));
    }
    return text;
}

}  // namespace

// ---- Basic commands -------------------------------------------------------------------

void CScanner::TestUnitReady() {
    commands::Issue(*this, commands::TestUnitReady());
}

// Any CCmdError counts as not ready; other exception types still propagate.
bool CScanner::TestUnitReadyQuiet() {
    try {
        TestUnitReady();
        return true;
    } catch (const CCmdError&) {
        return false;
    }
}

CMsgBuffer CScanner::Inquiry(Byte length) {
    return commands::IssueIn(*this, commands::Inquiry(length));
}

CPageData CScanner::ReadCapabilitiesPage() {
    // The whole answer of inquiry page F0 is wrapped as page data for the caller to pick fields
    // from.
    return CPageData(commands::IssueIn(*this, commands::InquiryPageF0()).Bytes());
}

void CScanner::Reselect() {
    commands::Issue(*this, commands::Reselect());
}
void CScanner::Boot() {
    commands::Issue(*this, commands::Boot());
}
void CScanner::ChangeBootMode() {
    commands::Issue(*this, commands::ChangeBootMode());
}

std::uint16_t CScanner::ReadScaleRate() {
    // The first two answer bytes, read as one 16-bit value by CPageData.
    return CPageData(commands::IssueIn(*this, commands::ReadScaleRate()).Bytes()).Get16(0);
}

void CScanner::WriteScaleRate(std::uint16_t value) {
    // A two-byte page with the value at offset 0, the layout ReadScaleRate reads back.
    CPageData data(2);
    data.Set16(0, value);
    commands::IssueOut(*this, commands::WriteScaleRate(), data);
}

void CScanner::ObjectPosition(Byte function) {
    commands::Issue(*this, commands::ObjectPosition(function));
}

// A CCmdError becomes false; the position function is passed through as given.
bool CScanner::TryObjectPosition(Byte function) {
    try {
        ObjectPosition(function);
        return true;
    } catch (const CCmdError&) {
        return false;
    }
}

// The buffer's size sets the transfer length and the answer is filled in place, so the caller must
// size the buffer first.
void CScanner::ReadBuffer(std::uint32_t address, CMsgBuffer& buffer) {
    commands::IssueIn(
        *this, commands::ReadMemory(address, static_cast<std::uint32_t>(buffer.Size())), buffer);
}

void CScanner::WriteMemory(std::uint32_t address, const CMsgBuffer& buffer) {
    commands::IssueOut(
        *this, commands::WriteMemory(address, static_cast<std::uint32_t>(buffer.Size())), buffer);
}

// ReadMemoryValue answers 32 bits; the byte and word readers narrow that to their width.
Byte CScanner::ReadMemoryByte(std::uint32_t address) {
    return static_cast<Byte>(
        commands::ReadMemoryValue(*this, address, commands::MemoryWidth::kByte));
}

std::uint16_t CScanner::ReadMemoryWord(std::uint32_t address) {
    return static_cast<std::uint16_t>(
        commands::ReadMemoryValue(*this, address, commands::MemoryWidth::kWord));
}

std::uint32_t CScanner::ReadMemoryLong(std::uint32_t address) {
    return commands::ReadMemoryValue(*this, address, commands::MemoryWidth::kLong);
}

void CScanner::WriteMemoryByte(std::uint32_t address, Byte value) {
    commands::WriteMemoryValue(*this, address, commands::MemoryWidth::kByte, value);
}

void CScanner::WriteMemoryWord(std::uint32_t address, std::uint16_t value) {
    commands::WriteMemoryValue(*this, address, commands::MemoryWidth::kWord, value);
}

void CScanner::WriteMemoryLong(std::uint32_t address, std::uint32_t value) {
    commands::WriteMemoryValue(*this, address, commands::MemoryWidth::kLong, value);
}

void CScanner::VendorRead(Byte subCode, std::uint32_t parameter, CMsgBuffer& buffer) {
    const auto cdb =
        commands::VendorRead(subCode, parameter, static_cast<std::uint32_t>(buffer.Size()));
    // An empty buffer sends the command with transfer length 0 and no data phase.
    if (buffer.Empty()) {
        commands::Issue(*this, cdb);
    } else {
        commands::IssueIn(*this, cdb, buffer);
    }
}

void CScanner::VendorWrite(Byte subCode, std::uint32_t parameter, const CMsgBuffer& buffer) {
    const auto cdb =
        commands::VendorWrite(subCode, parameter, static_cast<std::uint32_t>(buffer.Size()));
    if (buffer.Empty()) {
        commands::Issue(*this, cdb);
    } else {
        commands::IssueOut(*this, cdb, buffer);
    }
}

Byte CScanner::ReadVendorByte(Byte subCode) {
    // One-byte transfer with parameter 0; the caller gets that byte.
    CMsgBuffer value(1);
    VendorRead(subCode, 0, value);
    return value[0];
}

void CScanner::WriteVendorByte(Byte subCode, Byte value) {
    CMsgBuffer data(1);
    data[0] = value;
    VendorWrite(subCode, 0, data);
}

void CScanner::VendorE9(std::uint16_t selector, const CMsgBuffer& buffer) {
    commands::IssueOut(
        *this, commands::VendorE9(selector, static_cast<std::uint32_t>(buffer.Size())), buffer);
}

void CScanner::VendorFE() {
    commands::Issue(*this, commands::VendorFE());
}

void CScanner::DrainPendingTexts() {
    // Reads at most 100 pending texts of 8 bytes each and discards their content.
    constexpr int kDrainLimit = 100;
    try {
        for (int i = 0; i < kDrainLimit; ++i) {
            std::array<Byte, 8> text{};
            DataIn(commands::ReadPendingText(), text.data(), text.size());
            // A text whose first byte is zero means the scanner has nothing more pending.
            if (text[0] == 0) {
                return;
            }
        }
    } catch (const CCmdError&) {
        // Nothing more can be drained from a scanner that does not answer.
    }
}

std::uint32_t CScanner::ReadSensorState() {
    return CPageData(commands::IssueIn(*this, commands::ReadSensorState()).Bytes()).Get32(0);
}

bool CScanner::ReadStateFlag() {
    // Only bit 0 of the first answer byte is used.
    return (commands::IssueIn(*this, commands::ReadStateFlag())[0] & 0x01) != 0;
}

CMsgBuffer CScanner::ReadScannerInformation() {
    return commands::IssueIn(*this, commands::ReadScannerInformation());
}

bool CScanner::ReadComponentVersion(std::uint16_t index, std::string& device,
                                    std::string& version) {
    // A command error and an absent component both answer false and leave device and version
    // untouched.
    std::optional<Component> component;
    try {
        component = ReadComponent(index);
    } catch (const CCmdError&) {
        return false;
    }
    if (!component) {
        return false;
    }
    device = std::move(component->device);
    version = std::move(component->version);
    return true;
}

std::optional<CScanner::Component> CScanner::ReadComponent(std::uint16_t index) {
    CMsgBuffer answer;
    try {
        answer = commands::IssueIn(*this, commands::ReadComponentVersion(index));
    } catch (const CCmdError& error) {
        // The scanner refuses an index past its last component as an invalid field.
        if (error.Matches(kSenseKeyIllegalRequest, kAscInvalidFieldInCdb, 0)) {
            return std::nullopt;
        }
        // Every other command error reaches the caller.
        throw;
    }
    // An answer whose byte sum is zero is treated as no component.
    if (answer.Sum() == 0) {
        return std::nullopt;
    }
    return Component{FixedFieldText(answer, 0, kComponentNameLength),
                     FixedFieldText(answer, kComponentNameLength, kComponentVersionLength)};
}

void CScanner::ReadErrorLog(int count, std::vector<std::string>& times,
                            std::vector<std::string>& codes) {
    times.clear();
    codes.clear();
    // A count of zero or less leaves both lists empty and sends nothing.
    if (count <= 0) {
        return;
    }
    // The request is capped at kMaxErrorLogRecords, so a larger count reads only that many.
    const auto records =
        static_cast<std::uint16_t>(std::min<int>(count, commands::kMaxErrorLogRecords));
    const auto cdb = commands::ReadErrorLog(records);
    // The buffer is sized to the whole requested transfer before the read.
    CPageData log(cdb.DataLength());
    try {
        DataIn(cdb, log);
    } catch (const CCmdError& error) {
        // A scanner holding fewer records than asked for ends the transfer short; what it
        // sent is the whole log.
        if (!error.HasIncorrectLength()) {
            throw;
        }
        // Information() is the residue, the bytes not sent; with buffer size 10R and a residue of
        // 3R, 7R whole records remain and are kept, whereas a residue larger than the buffer or
        // one leaving a part record throws.
        if (error.Information() > log.Size() ||
            (log.Size() - error.Information()) % commands::kErrorLogRecordSize != 0) {
            // A log ends after a whole record; a transfer cut inside one lost records on
            // the way, and showing the rest as the whole log would hide that.
            CCmdError cut = error;
            cut.AddContext("the error log transfer ended inside a record");
            throw cut;
        }
        // Drops the unsent residue from the end so only received records are parsed.
        log.TrimEnd(error.Information());
    }
    // A transport that does not report the residue leaves the unsent records as the zero
    // fill of the buffer. Every record the scanner sends carries a code, so trailing all-zero
    // records are not part of the log.
    while (log.Size() >= commands::kErrorLogRecordSize &&
           std::all_of(log.Vector().end() - commands::kErrorLogRecordSize, log.Vector().end(),
                       [](Byte b) { return b == 0; })) {
        log.TrimEnd(commands::kErrorLogRecordSize);
    }
    // times and codes grow in step, one entry each per parsed record, so their indices match.
    for (const CErrorLogRecord& record : CErrorLogRecord::ParseAll(log.Bytes(), records)) {
        times.push_back(record.TimeText());
        codes.push_back(record.CodeText());
    }
}
