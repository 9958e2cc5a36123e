#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <span>
#include <string>

#include "base/CMsgBuffer.h"

// The one failure of a command. Its error data is either the 80-byte image of a request
// block carrying fixed-format sense data (a SCSI error), a 4-byte system error code, or
// nothing with a ready message. It is also a message (type code 4) so a worker can post it.
class CCmdError : public CMsgBuffer, public std::exception {
public:
    static constexpr std::size_t kRequestBlockSize = 80;
    static constexpr std::size_t kStatusOffset = 1;
    static constexpr std::size_t kSenseOffset = 64;
    static constexpr std::size_t kSenseSize = 14;
    static constexpr Byte kStatusCompleted = 1;
    static constexpr Byte kStatusCompletedWithError = 4;

    // A ready message (an operation's own failure text, already in English).
    explicit CCmdError(std::string message);

    // The 80 bytes of a request block; a shorter or longer image is kept as given and then
    // reads as a non-SCSI error.
    static CCmdError FromRequestBlock(std::span<const Byte> requestBlock);
    // Sense bytes as a device returned them: an image with status 4 and the sense at 64.
    static CCmdError FromSense(std::span<const Byte> sense);
    // An operating-system error code.
    static CCmdError FromCode(std::uint32_t code);

    int Type() const override { return kCmdError; }

    bool IsScsiError() const { return Size() == kRequestBlockSize; }
    // 16 bytes from offset 64 for a SCSI error (sense plus two following bytes); otherwise
    // 14 zero bytes.
    std::vector<Byte> SenseBytes() const;
    Byte SenseKey() const;
    Byte Asc() const;
    Byte Ascq() const;
    std::uint16_t AscAscq() const { return static_cast<std::uint16_t>((Asc() << 8) | Ascq()); }
    bool Matches(Byte key, Byte asc, Byte ascq) const;
    bool Matches(Byte key, std::uint16_t ascAscq) const;
    bool HasIncorrectLength() const;
    // The scanner sent fewer bytes than the command asked for and nothing else went wrong:
    // no sense key, the incorrect-length indicator and the missing count as information.
    bool IsShortTransfer() const;
    // Nothing says why the command failed: a request block with no sense at all (a device
    // that dropped off the bus answers no sense request) or one the transport gave up on.
    bool IsUnanswered() const;
    std::uint32_t Information() const;

    // The user message, translated where it is a fixed text, with " - context" appended.
    std::string Text() const;
    const char* what() const noexcept override;

    const std::string& Context() const { return context_; }
    void SetContext(std::string context) { context_ = std::move(context); }
    // Adds what the caller knows after any context already there (such as a failing unit).
    void AddContext(const std::string& more) {
        context_ = context_.empty() ? more : context_ + ", " + more;
    }
    // The ready message given at construction (empty for errors built from bytes).
    const std::string& Message() const { return message_; }

private:
    CCmdError() = default;
    Byte SenseByte(std::size_t index) const;

    std::string message_;
    std::string context_;
    mutable std::string whatText_;
};
