#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

// A firmware file that is not wholly valid: a bad hex digit, an odd data length, a checksum
// that does not match, a record too short for its address, no end record, or a record count
// that disagrees. Nothing may be written from such a file. The text names the file and the
// line when they are known ("firm.mot, line 12: checksum mismatch").
class CFirmwareFileError : public std::runtime_error {
public:
    explicit CFirmwareFileError(const std::string& reason)
        : std::runtime_error(reason), reason_(reason) {}
    CFirmwareFileError(const std::string& file, std::size_t line, const std::string& reason)
        : std::runtime_error(file + ", line " + std::to_string(line) + ": " + reason),
          reason_(reason),
          line_(line) {}

    const std::string& Reason() const { return reason_; }
    // 1-based; 0 when the error is not tied to a line.
    std::size_t Line() const { return line_; }

private:
    std::string reason_;
    std::size_t line_ = 0;
};
