/*
 * Packs the sensor-state answer into a 32-bit value, and turns a bit number into a name and an
 * instruction for a technician, using the kNamedBits table.
 */
#include "commands/SensorState.h"

namespace SensorState {

std::uint32_t FromBytes(std::span<const Byte> answer) {
    std::uint32_t state = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // Missing bytes count as zero, so a one-byte answer ABh gives AB000000h; bytes past the
        // fourth are ignored.
        state = (state << 8) | (i < answer.size() ? answer[i] : 0u);
    }
    return state;
}

std::string NameOf(int bit) {
    for (const NamedBit& named : kNamedBits) {
        if (named.bit == bit) {
            return named.name;
        }
    }
    // A bit with no table entry still gets a label, for example "input 7".
    return "input " + std::to_string(bit);
}

std::string ActionFor(int bit, bool operated) {
    const std::string name = NameOf(bit);
    // The wording depends on the kind of input: keys are pressed and held or let go, covers opened
    // or closed, sensors covered or uncovered, and any other bit is operated or released.
    switch (bit) {
        case kStopKey:
        case kStartKey:
        case kPowerKey:
            return (operated ? "press and hold the " : "let go of the ") + name;
        case kCoverOpen:
        case kCoverOpenSecond:
            return operated ? "open the cover" : "close the cover";
        case kPaperOnTray:
            return operated ? "put paper on the tray" : "take the paper off the tray";
        case kExitSensor:
        case kEntrySensor:
        case kRegistrationSensor:
            return (operated ? "cover the " : "uncover the ") + name;
        default:
            return (operated ? "operate " : "release ") + name;
    }
}

}  // namespace SensorState
