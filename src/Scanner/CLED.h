#pragma once

#include <array>

#include "commands/Commands.h"

class CScanner;

// The LEDs of both image sensors. Every change of a flag sends the whole pattern at once;
// going away the object sends the pattern with everything off. A command error while sending
// is dropped: the caller learns nothing of it. Colours four to six are kept but light nothing.
class CLED {
public:
    enum class Colour { Red, Green, Blue, Fourth, Fifth, Sixth };

    explicit CLED(CScanner& scanner);
    virtual ~CLED();
    CLED(const CLED&) = delete;
    CLED& operator=(const CLED&) = delete;

    void SetColour(Colour colour);
    void ClearColour(Colour colour);
    // The first side is lit by default; it can only be switched off.
    void ClearFirstSide();
    void SetSecondSide();
    void ClearSecondSide();
    void SetExtra();
    void ClearExtra();

    bool ColourSet(Colour colour) const { return colours_[Index(colour)]; }
    bool FirstSide() const { return firstSide_; }
    bool SecondSide() const { return secondSide_; }
    bool Extra() const { return extra_; }

    // The pattern the flags stand for.
    commands::LedPatternBits Pattern() const;

    // For a window that changes several flags and then sends the pattern once: these change
    // only the flag, and SendPattern sends what the flags stand for now.
    void SetFirstSideFlag(bool on) { firstSide_ = on; }
    void SetSecondSideFlag(bool on) { secondSide_ = on; }
    void ClearColourFlag(Colour colour) { colours_[Index(colour)] = false; }
    void SendPattern() { Send(); }

private:
    static std::size_t Index(Colour colour) { return static_cast<std::size_t>(colour); }
    // Sends the pattern of the flags as they are now.
    void Send();

    CScanner& scanner_;
    std::array<bool, 6> colours_{};
    bool firstSide_ = true;
    bool secondSide_ = true;
    bool extra_ = false;
};
