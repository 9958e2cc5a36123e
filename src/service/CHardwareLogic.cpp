/*
 * Backs a table of memory rows: row 0 reads and writes a byte, rows 1 to 4 a word, later rows a
 * long. Load takes each row's address text from the profile and remembers it; Read and Write parse
 * the texts and call the scanner's memory command of the row's width. Save writes back only the
 * rows whose address changed since Load or the last Save. Command errors are caught and answered
 * as their text.
 */
#include "service/CHardwareLogic.h"

#include "Scanner/CScanner.h"
#include "base/CProfileStore.h"
#include "device/CCmdError.h"
#include "service/HexText.h"

CHardwareLogic::CHardwareLogic(CScanner& scanner, CProfileStore& profile)
    : scanner_(scanner), profile_(profile) {}

int CHardwareLogic::RowWidth(int row) {
    if (row == 0) return 1;
    return row <= 4 ? 2 : 4;
}

std::string CHardwareLogic::RowEntry(int row) {
    if (row == 0) return "Address BYTE(0)";
    if (row <= 4) return "Address WORD(" + std::to_string(row) + ")";
    // The long rows number from 1 again: row 5 is "Address DWORD(1)".
    return "Address DWORD(" + std::to_string(row - 4) + ")";
}

void CHardwareLogic::Load() {
    for (int row = 0; row < kRows; ++row) {
        addresses_[row] = profile_.GetString(kSection, RowEntry(row), "");
        // The loaded text is what Save compares against.
        loaded_[row] = addresses_[row];
    }
    // "Address WORD(0)" and "Address DWORD(0)" are kept in the profile but no row shows them,
    // so they never change and never need writing back.
}

CHardwareLogic::Outcome CHardwareLogic::Read(int row, std::string_view addressText) {
    const auto address = HexText::ParseHardware(addressText);
    if (!address) {
        // A text that does not parse sends nothing and answers no text.
        return {Status::InvalidParam, {}};
    }
    try {
        const int width = RowWidth(row);
        std::uint32_t value = 0;
        if (width == 1) {
            value = scanner_.ReadMemoryByte(*address);
        } else if (width == 2) {
            value = scanner_.ReadMemoryWord(*address);
        } else {
            value = scanner_.ReadMemoryLong(*address);
        }
        // Two hex digits per byte: a word row answers 4 digits.
        return {Status::Ok, HexText::Format(value, width * 2)};
    } catch (const CCmdError& error) {
        return {Status::CommandError, error.Text()};
    }
}

CHardwareLogic::Outcome CHardwareLogic::Write(int row, std::string_view addressText,
                                              std::string_view valueText) {
    const auto address = HexText::ParseHardware(addressText);
    // The value is parsed only when the address parsed.
    const auto value = address ? HexText::ParseHardware(valueText) : std::nullopt;
    if (!address || !value) {
        return {Status::InvalidParam, {}};
    }
    try {
        const int width = RowWidth(row);
        if (width == 1) {
            // Only the low bits of the row's width are written: a value of 0x1234 on the byte row
            // writes 0x34.
            scanner_.WriteMemoryByte(*address, static_cast<Byte>(*value & 0xFF));
        } else if (width == 2) {
            scanner_.WriteMemoryWord(*address, static_cast<std::uint16_t>(*value & 0xFFFF));
        } else {
            scanner_.WriteMemoryLong(*address, *value);
        }
        return {Status::Ok, {}};
    } catch (const CCmdError& error) {
        return {Status::CommandError, error.Text()};
    }
}

void CHardwareLogic::Save() {
    for (int row = 0; row < kRows; ++row) {
        // Unchanged rows are not written, and a written row counts as loaded until it changes
        // again.
        if (addresses_[row] != loaded_[row]) {
            profile_.SetString(kSection, RowEntry(row), addresses_[row]);
            loaded_[row] = addresses_[row];
        }
    }
}
