#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

class CProfileStore;
class CScanner;

// The Hardware window's single reads and writes of scanner memory: one byte row, four word
// rows and four double-word rows, each an address field and a value field in hex. The
// address fields come from the profile section "Hardware" and go back there on OK.
class CHardwareLogic {
public:
    static constexpr std::string_view kSection = "Hardware";
    static constexpr int kRows = 9;  // row 0: byte; 1..4: word; 5..8: double word

    enum class Status { Ok, InvalidParam, CommandError };
    struct Outcome {
        Status status = Status::Ok;
        std::string text;  // the value read (Ok after a read) or the command error's text
    };

    CHardwareLogic(CScanner& scanner, CProfileStore& profile);

    // The width of a row in bytes (1, 2 or 4) and the profile entry of its address field.
    static int RowWidth(int row);
    static std::string RowEntry(int row);

    // Reads the eleven address entries; the nine shown ones fill the address fields.
    void Load();
    const std::string& AddressText(int row) const { return addresses_.at(row); }
    void SetAddressText(int row, std::string text) { addresses_.at(row) = std::move(text); }

    // "R": reads the row's width at the address; the value as hex text of the row's width.
    Outcome Read(int row, std::string_view addressText);
    // "W": writes the value's low byte, low 16 bits or all 32 bits at the address.
    Outcome Write(int row, std::string_view addressText, std::string_view valueText);

    // "OK": writes the address entries that changed since Load.
    void Save();

private:
    CScanner& scanner_;
    CProfileStore& profile_;
    // The nine shown fields, and the two entries no row shows ("(0)" of words and double
    // words), kept so they are saved as they were read.
    std::array<std::string, kRows> addresses_;
    std::array<std::string, kRows> loaded_;
};
