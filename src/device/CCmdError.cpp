/*
 * Builds command errors from request-block images, raw sense data or system codes, and reads sense
 * fields out of them. Every sense accessor goes through SenseByte, which yields 0 unless the
 * buffer is exactly the 80-byte image, so a non-SCSI error reads as key 0 with ASC/ASCQ 0. Text
 * turns status and sense into a user message through the table below and appends any context. what
 * caches that text in whatText_, so the returned pointer lasts until the next call.
 */
#include "device/CCmdError.h"

#include <algorithm>
#include <cstdio>

#include "base/Translate.h"

namespace {

// Fixed messages by sense key and ASC/ASCQ. Key 3 and 5 share "No page was found in the
// feeder." because the scanner reports an empty feeder with either key.
struct SenseMessage {
    Byte key;
    std::uint16_t ascAscq;
    const char* text;
};

// ascAscq packs ASC in the high byte and ASCQ in the low byte, as AscAscq() does; each key and
// code pair appears once, so the first match is the only one.
constexpr SenseMessage kSenseMessages[] = {
    {3, 0x8000, Translatable("Paper jammed in scanner; clear paper and continue.")},
    {3, 0x8001, Translatable("Scanner cover is open.")},
    {3, 0x8002, Translatable("Paper jammed in scanner; clear paper and continue.")},
    {3, 0x3A00, Translatable("No page was found in the feeder.")},
    {3, 0x6000, Translatable("Lamp was over.")},
    {5, 0x1A00, Translatable("Paramater list length error.")},
    {5, 0x2000, Translatable("Invalid operation code")},
    {5, 0x2400, Translatable("Invalid cdb")},
    {5, 0x2600, Translatable("Invalid field in parameter list.")},
    {5, 0x2C00, Translatable("Command sequence error.")},
    {5, 0x2C01, Translatable("Too many Windows specified.")},
    {5, 0x3A00, Translatable("No page was found in the feeder.")},
};

constexpr Byte kSenseKeyHardwareError = 4;
// Bit 5 of sense byte 2, the incorrect length indicator of fixed-format sense data.
constexpr Byte kIncorrectLengthBit = 0x20;

}  // namespace

CCmdError::CCmdError(std::string message) : message_(std::move(message)) {}

CCmdError CCmdError::FromRequestBlock(std::span<const Byte> requestBlock) {
    CCmdError error;
    error.Assign(requestBlock);
    return error;
}

CCmdError CCmdError::FromSense(std::span<const Byte> sense) {
    CCmdError error;
    error.SetSize(kRequestBlockSize);
    error[kStatusOffset] = kStatusCompletedWithError;
    // Copies at most 16 bytes (80 - 64); longer sense is cut off at the end of the image.
    const std::size_t count = std::min(sense.size(), kRequestBlockSize - kSenseOffset);
    std::copy_n(sense.begin(), count, error.Data() + kSenseOffset);
    return error;
}

CCmdError CCmdError::FromCode(std::uint32_t code) {
    CCmdError error;
    error.SetSize(4);
    // The code is kept in the machine's own order, as the 32-bit value it is.
    for (int i = 0; i < 4; ++i) {
        // Byte i holds bits 8i to 8i+7, so code 5 is stored as 05 00 00 00.
        error[i] = static_cast<Byte>(code >> (8 * i));
    }
    return error;
}

std::vector<Byte> CCmdError::SenseBytes() const {
    if (!IsScsiError()) {
        return std::vector<Byte>(kSenseSize, 0);
    }
    return std::vector<Byte>(Data() + kSenseOffset, Data() + kSenseOffset + 16);
}

Byte CCmdError::SenseByte(std::size_t index) const {
    return IsScsiError() ? (*this)[kSenseOffset + index] : Byte{0};
}

Byte CCmdError::SenseKey() const {
    // The low nibble of byte 2 is the key; the upper bits carry flags such as the incorrect-length
    // bit.
    return SenseByte(2) & 0x0F;
}
Byte CCmdError::Asc() const {
    return SenseByte(12);
}
Byte CCmdError::Ascq() const {
    return SenseByte(13);
}

bool CCmdError::Matches(Byte key, Byte asc, Byte ascq) const {
    return IsScsiError() && SenseKey() == key && Asc() == asc && Ascq() == ascq;
}

bool CCmdError::Matches(Byte key, std::uint16_t ascAscq) const {
    return IsScsiError() && SenseKey() == key && AscAscq() == ascAscq;
}

bool CCmdError::HasIncorrectLength() const {
    return IsScsiError() && (SenseByte(2) & kIncorrectLengthBit) != 0;
}

bool CCmdError::IsShortTransfer() const {
    return HasIncorrectLength() && SenseKey() == 0 && AscAscq() == 0 &&
           ((*this)[kStatusOffset] == kStatusCompleted ||
            (*this)[kStatusOffset] == kStatusCompletedWithError);
}

bool CCmdError::IsUnanswered() const {
    // System error codes come from the host's own checks and file work, not from the
    // scanner's silence.
    if (!IsScsiError()) {
        return false;
    }
    // Any status other than 1 or 4, such as pending or aborted, counts as unanswered.
    if ((*this)[kStatusOffset] != kStatusCompleted &&
        (*this)[kStatusOffset] != kStatusCompletedWithError) {
        return true;
    }
    // A completed block whose key, ASC/ASCQ and length flag are all zero gives no cause.
    return SenseKey() == 0 && AscAscq() == 0 && !HasIncorrectLength();
}

std::uint32_t CCmdError::Information() const {
    // Sense bytes 3 to 6, read big-endian; zero for a non-SCSI error.
    return (std::uint32_t{SenseByte(3)} << 24) | (std::uint32_t{SenseByte(4)} << 16) |
           (std::uint32_t{SenseByte(5)} << 8) | SenseByte(6);
}

std::string CCmdError::Text() const {
    std::string text;
    if (!IsScsiError()) {
        // A system code or a ready message; the message is used as given, without translation.
        text = message_.empty() ? TranslateText("Unknown error.") : message_;
    } else if ((*this)[kStatusOffset] != kStatusCompleted &&
               (*this)[kStatusOffset] != kStatusCompletedWithError) {
        text = TranslateText("Unknown error.");
    } else {
        const Byte key = SenseKey();
        const auto* found = std::find_if(
            std::begin(kSenseMessages), std::end(kSenseMessages),
            [&](const SenseMessage& m) { return m.key == key && m.ascAscq == AscAscq(); });
        // Key 4 wins over the table: every hardware error, whatever its ASC/ASCQ, gives one fixed
        // message.
        if (key == kSenseKeyHardwareError) {
            text = TranslateText("Scanner hardware problem.");
        } else if (found != std::end(kSenseMessages)) {
            text = TranslateText(found->text);
        } else if (key == 3 || key == 5) {
            char buffer[48];
            std::snprintf(buffer, sizeof buffer, "Unknown error. %d-%d-%d", key, Asc(), Ascq());
            text = buffer;
        } else {
            text = TranslateText("Unknown error.");
        }
    }
    // The context is appended whichever branch chose the text.
    if (!context_.empty()) {
        text += " - ";
        text += context_;
    }
    return text;
}

const char* CCmdError::what() const noexcept {
    // Text can throw, for example on allocation, while what is noexcept, so a failure falls back
    // to a fixed literal.
    try {
        whatText_ = Text();
    } catch (...) {
        return "Unknown error.";
    }
    return whatText_.c_str();
}
