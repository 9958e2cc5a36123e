#pragma once

#include <cstdint>
#include <optional>
#include <string>

class CScannerCorvid;

// The imprinter registration window without its widgets: the scanner's two imprinter
// registration values (qualifier 1, dots at 1200 dpi) shown and typed in millimetres, and
// the test scan that shows where the imprinter prints.
class CImprinterRegistLogic {
public:
    struct Fields {
        std::string leading;   // "From &Leading Edge :"
        std::string trailing;  // "From &Trail Edge :"
    };

    explicit CImprinterRegistLogic(CScannerCorvid& scanner) : scanner_(scanner) {}

    // Reads the values and answers them as the fields show them.
    Fields Read();
    // Writes both values (trailing-edge value first in the data), then reads them back. A
    // field the user did not change keeps the value the scanner held at the last read: its
    // text is rounded to a tenth of a millimetre and would move the value by up to two dots.
    // Throws CCmdError on a command failure; a changed field that is not a number of
    // millimetres the scanner can hold is refused with std::invalid_argument before anything
    // is written.
    Fields Write(const Fields& fields, bool leadingChanged = true, bool trailingChanged = true);
    // One sheet through the scan engine with the values in force, so that the imprint on it
    // shows where the imprinter prints. Throws CCmdError.
    void TestScan();

    // Dots to the field's text: one decimal, rounded half away from zero ("%0.1f").
    static std::string DotsToText(std::int16_t dots);
    // The field's text to dots, rounded half away from zero; nothing for a text that is not
    // a number or whose value does not fit the scanner's 16-bit field.
    static std::optional<std::int16_t> TextToDots(const std::string& text);

    static constexpr const char* kBadField =
        "Enter the distance in millimetres, from -693.5 to 693.5.";

private:
    CScannerCorvid& scanner_;
    std::optional<std::int16_t> heldLeading_;
    std::optional<std::int16_t> heldTrailing_;
};
