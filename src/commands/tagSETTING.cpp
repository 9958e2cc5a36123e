/*
 * Maps a colour processing mode to the blocks in the settings record that hold its gain and offset
 * bytes, returning a pointer to the nine bytes of that group.
 */
#include "commands/tagSETTING.h"

namespace {

// Groups 2..7 hold, in this order, the values of the modes that the colour processing
// mode presets switch to (see CSetting::SelectColourMode).
int GroupOf(tagSETTING::ColourMode mode) {
    switch (mode) {
        case tagSETTING::kGray:
            return 2;
        case tagSETTING::kRedDropOut:
            return 3;
        case tagSETTING::kGreenDropOut:
            return 4;
        case tagSETTING::kBlueDropOut:
            return 5;
        case tagSETTING::kRedEmphasis:
            return 6;
        case tagSETTING::kEmboss:
            return 7;
        // kGray and kColour, and any value outside the enum, land here; -1 sends the callers to
        // colourGains and colourOffsets instead of a numbered group.
        default:
            return -1;
    }
}

}  // namespace

std::uint8_t* tagSETTING::ColourModeGains(ColourMode mode) {
    const int group = GroupOf(mode);
    // Example: kRedDropOut gives group 3, so the result is gains[3]; kColour gives -1 and so
    // colourGains.
    return group < 0 ? colourGains : gains[group];
}

std::uint8_t* tagSETTING::ColourModeOffsets(ColourMode mode) {
    const int group = GroupOf(mode);
    return group < 0 ? colourOffsets : offsets[group];
}

const std::uint8_t* tagSETTING::ColourModeGains(ColourMode mode) const {
    // The const overloads reuse the non-const lookup; the cast only lets that call happen, and the
    // lookup itself writes nothing.
    return const_cast<tagSETTING*>(this)->ColourModeGains(mode);
}

const std::uint8_t* tagSETTING::ColourModeOffsets(ColourMode mode) const {
    return const_cast<tagSETTING*>(this)->ColourModeOffsets(mode);
}
