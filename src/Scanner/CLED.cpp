/*
 * Keeps the LED flags and sends the whole pattern after each change through the actuator sender,
 * so a refused command leaves the flags changed all the same.
 */
#include "Scanner/CLED.h"

#include "Scanner/CActuatorCommand.h"

CLED::CLED(CScanner& scanner) : scanner_(scanner) {}

CLED::~CLED() {
    // Everything off, the extra flag too.
    CActuatorCommand::SendQuietly(scanner_, commands::LedPattern(),
                                  commands::LedPatternPayload(commands::LedPatternBits{}));
}

commands::LedPatternBits CLED::Pattern() const {
    commands::LedPatternBits bits;
    // A colour lights a side only while that side's flag is set; only red, green and blue reach
    // the pattern, so the other three colours never change it.
    bits.firstRed = firstSide_ && ColourSet(Colour::Red);
    bits.firstGreen = firstSide_ && ColourSet(Colour::Green);
    bits.firstBlue = firstSide_ && ColourSet(Colour::Blue);
    bits.secondRed = secondSide_ && ColourSet(Colour::Red);
    bits.secondGreen = secondSide_ && ColourSet(Colour::Green);
    bits.secondBlue = secondSide_ && ColourSet(Colour::Blue);
    bits.extra = extra_;
    return bits;
}

void CLED::Send() {
    CActuatorCommand::Send(scanner_, commands::LedPattern(),
                           commands::LedPatternPayload(Pattern()));
}

void CLED::SetColour(Colour colour) {
    // The flag is stored before the send, so it holds even when the scanner refuses the pattern.
    colours_[Index(colour)] = true;
    Send();
}

void CLED::ClearColour(Colour colour) {
    colours_[Index(colour)] = false;
    Send();
}

void CLED::ClearFirstSide() {
    firstSide_ = false;
    Send();
}

void CLED::SetSecondSide() {
    secondSide_ = true;
    Send();
}

void CLED::ClearSecondSide() {
    secondSide_ = false;
    Send();
}

void CLED::SetExtra() {
    extra_ = true;
    Send();
}

void CLED::ClearExtra() {
    extra_ = false;
    Send();
}
