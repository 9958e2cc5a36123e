/*
 * Maps the 176-byte colour-mode adjustment page to and from a record's per-mode LED drives, gains,
 * offsets and YG low bytes through one table of fields. Each field names a page offset, colour
 * mode, side and kind of value. The record constructor walks the table, writing words for LED
 * drives and single bytes for everything else. StoreInto walks the same table back, then reads the
 * extra YG bytes only an answer carries, and last makes Gray the working values. Bytes named in
 * neither table go out as 0 and are ignored on read.
 */
#include "commands/CCDB_LightAdjMode.h"

#include <cstdint>

namespace {

using Mode = tagSETTING::ColourMode;
constexpr int kFront = tagSETTING::kFront;
constexpr int kBack = tagSETTING::kBack;

// Red, Green and Blue are the 16-bit LED drives; every other kind occupies a single byte of the
// page.
enum class Value { Red, Green, Blue, YGLow, Gain0, Gain1, Offset0, Offset1 };

// One field of the page: which value of which colour mode (and side) it carries.
struct Field {
    std::size_t offset;
    Mode mode;
    int side;
    Value value;
};

// Gray carries both sides' drives and two gains and offsets. Each drop-out mode carries its one
// colour's drive on both sides plus one gain and offset, with only the first byte of each 4-byte
// gap used. Red emphasis and emboss carry the front's three drives, one gain and one offset.
constexpr Field kFields[] = {
    {0, Mode::kGray, kFront, Value::Red},
    {2, Mode::kGray, kFront, Value::Green},
    {4, Mode::kGray, kFront, Value::Blue},
    {6, Mode::kGray, kBack, Value::Red},
    {8, Mode::kGray, kBack, Value::Green},
    {10, Mode::kGray, kBack, Value::Blue},
    {12, Mode::kGray, kFront, Value::Gain0},
    {14, Mode::kGray, kFront, Value::Gain1},
    {16, Mode::kGray, kFront, Value::Offset0},
    {18, Mode::kGray, kFront, Value::Offset1},
    {20, Mode::kRedDropOut, kFront, Value::Red},
    {22, Mode::kGreenDropOut, kFront, Value::Green},
    {24, Mode::kBlueDropOut, kFront, Value::Blue},
    {26, Mode::kRedDropOut, kBack, Value::Red},
    {28, Mode::kGreenDropOut, kBack, Value::Green},
    {30, Mode::kBlueDropOut, kBack, Value::Blue},
    {32, Mode::kRedDropOut, kFront, Value::Gain0},
    {36, Mode::kGreenDropOut, kFront, Value::Gain0},
    {40, Mode::kBlueDropOut, kFront, Value::Gain0},
    {44, Mode::kRedDropOut, kFront, Value::Offset0},
    {48, Mode::kGreenDropOut, kFront, Value::Offset0},
    {52, Mode::kBlueDropOut, kFront, Value::Offset0},
    {56, Mode::kRedEmphasis, kFront, Value::Red},
    {58, Mode::kRedEmphasis, kFront, Value::Green},
    {60, Mode::kRedEmphasis, kFront, Value::Blue},
    {68, Mode::kRedEmphasis, kFront, Value::Gain0},
    {72, Mode::kRedEmphasis, kFront, Value::Offset0},
    {116, Mode::kEmboss, kFront, Value::Red},
    {118, Mode::kEmboss, kFront, Value::Green},
    {120, Mode::kEmboss, kFront, Value::Blue},
    {128, Mode::kEmboss, kFront, Value::Gain0},
    {132, Mode::kEmboss, kFront, Value::Offset0},
    {144, Mode::kGray, kFront, Value::YGLow},
    {146, Mode::kGray, kBack, Value::YGLow},
    {160, Mode::kRedEmphasis, kFront, Value::YGLow},
};

// Bytes the page sends as 0 but whose answer carries the YG values of further modes.
constexpr Field kReadOnlyFields[] = {
    {148, Mode::kRedDropOut, kFront, Value::YGLow},
    {150, Mode::kGreenDropOut, kFront, Value::YGLow},
    {152, Mode::kBlueDropOut, kFront, Value::YGLow},
    {166, Mode::kEmboss, kFront, Value::YGLow},
};

// Decides whether a field is read and written with Get16/Set16 or as one byte.
bool IsWord(Value value) {
    return value == Value::Red || value == Value::Green || value == Value::Blue;
}

// YGLow returns only YG's low byte, so YG 1234h gives 34h. The final return covers a value outside
// the enum.
std::uint16_t ReadField(const tagSETTING& s, const Field& f) {
    const tagLEDSET& leds = s.colourModeLeds[f.mode][f.side];
    switch (f.value) {
        case Value::Red:
            return leds.Red;
        case Value::Green:
            return leds.Green;
        case Value::Blue:
            return leds.Blue;
        case Value::YGLow:
            return static_cast<std::uint8_t>(leds.YG);
        case Value::Gain0:
            return s.ColourModeGains(f.mode)[0];
        case Value::Gain1:
            return s.ColourModeGains(f.mode)[1];
        case Value::Offset0:
            return s.ColourModeOffsets(f.mode)[0];
        case Value::Offset1:
            return s.ColourModeOffsets(f.mode)[1];
    }
    return 0;
}

// Every kind but the drives stores only v's low byte. YGLow keeps YG's high byte, so YG 1234h with
// v 56h gives 1256h.
void WriteField(tagSETTING& s, const Field& f, std::uint16_t v) {
    tagLEDSET& leds = s.colourModeLeds[f.mode][f.side];
    const auto byte = static_cast<std::uint8_t>(v);
    switch (f.value) {
        case Value::Red:
            leds.Red = v;
            break;
        case Value::Green:
            leds.Green = v;
            break;
        case Value::Blue:
            leds.Blue = v;
            break;
        case Value::YGLow:
            leds.YG = static_cast<std::uint16_t>((leds.YG & 0xFF00) | byte);
            break;
        case Value::Gain0:
            s.ColourModeGains(f.mode)[0] = byte;
            break;
        case Value::Gain1:
            s.ColourModeGains(f.mode)[1] = byte;
            break;
        case Value::Offset0:
            s.ColourModeOffsets(f.mode)[0] = byte;
            break;
        case Value::Offset1:
            s.ColourModeOffsets(f.mode)[1] = byte;
            break;
    }
}

}  // namespace

CCDB_LightAdjMode::CCDB_LightAdjMode() : CPageData(kSize) {}

CCDB_LightAdjMode::CCDB_LightAdjMode(const tagSETTING& setting) : CCDB_LightAdjMode() {
    for (const Field& f : kFields) {
        if (IsWord(f.value)) {
            Set16(f.offset, ReadField(setting, f));
        } else {
            SetByte(f.offset, static_cast<Byte>(ReadField(setting, f)));
        }
    }
}

void CCDB_LightAdjMode::StoreInto(CSetting& setting) const {
    // The answer is read at the positions the page is sent with, so that sending what was
    // read gives the scanner back its own values.
    for (const Field& f : kFields) {
        WriteField(setting, f, IsWord(f.value) ? Get16(f.offset) : GetByte(f.offset));
    }
    // All of these are YGLow fields, so only the low byte of these modes' YG changes.
    for (const Field& f : kReadOnlyFields) {
        WriteField(setting, f, GetByte(f.offset));
    }
    // Runs after every field has been stored, so the working values it sets come from the Gray
    // values just read.
    setting.MakeGrayCurrent();
}
