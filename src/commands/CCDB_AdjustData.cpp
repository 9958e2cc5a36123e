#include "commands/CCDB_AdjustData.h"

#include "commands/CommandCodes.h"

namespace {

// Where each side's values sit: the page carries gain and offset bytes 3..5 for the
// front and 6..8 for the back, each followed by the side's Red, Green and Blue LEDs and
// then its opposite Red, Green and Blue LEDs. The opposite drives travel in the three
// words after the direct ones: without them the scanner would never light the opposite
// LEDs, and their adjustment loops would climb to the top drive whatever they read. With
// the opposite LEDs off (as identification leaves them) those words stay 0.
struct SideLayout {
    int side;
    int firstGroupByte;
    std::size_t gains, offsets, leds, oppositeLeds;
};

constexpr SideLayout kSides[] = {
    {tagSETTING::kFront, 3, 0, 4, 8, 14},
    {tagSETTING::kBack, 6, 20, 24, 28, 34},
};

}  // namespace

CCDB_AdjustData::CCDB_AdjustData() : CPageData(kSize) {}

CCDB_AdjustData::CCDB_AdjustData(const tagSETTING& setting) : CCDB_AdjustData() {
    const auto& gains = setting.gains[tagSETTING::kWorkingGroup];
    const auto& offsets = setting.offsets[tagSETTING::kWorkingGroup];
    for (const SideLayout& s : kSides) {
        for (int i = 0; i < 3; ++i) {
            SetByte(s.gains + i, gains[s.firstGroupByte + i]);
            SetByte(s.offsets + i, offsets[s.firstGroupByte + i]);
        }
        const tagLEDSET& leds = setting.workingLeds[s.side];
        Set16(s.leds, leds.Red);
        Set16(s.leds + 2, leds.Green);
        Set16(s.leds + 4, leds.Blue);
        Set16(s.oppositeLeds, leds.OppositeRed);
        Set16(s.oppositeLeds + 2, leds.OppositeGreen);
        Set16(s.oppositeLeds + 4, leds.OppositeBlue);
    }
}

void CCDB_AdjustData::StoreInto(tagSETTING& setting) const {
    auto& gains = setting.gains[tagSETTING::kWorkingGroup];
    auto& offsets = setting.offsets[tagSETTING::kWorkingGroup];
    for (const SideLayout& s : kSides) {
        for (int i = 0; i < 3; ++i) {
            gains[s.firstGroupByte + i] = GetByte(s.gains + i);
            offsets[s.firstGroupByte + i] = GetByte(s.offsets + i);
        }
        tagLEDSET& leds = setting.workingLeds[s.side];
        leds.Red = Get16(s.leds);
        leds.Green = Get16(s.leds + 2);
        leds.Blue = Get16(s.leds + 4);
        leds.OppositeRed = Get16(s.oppositeLeds);
        leds.OppositeGreen = Get16(s.oppositeLeds + 2);
        leds.OppositeBlue = Get16(s.oppositeLeds + 4);
    }
}

CCommandBlock CCDB_AdjustData::SendBlock() {
    return CCommandBlock(
        {commands::opcode::kSendAdjustData, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, kSize, 0x00},
        DataDirection::Out, kSize);
}

CCommandBlock CCDB_AdjustData::ReadBlock() {
    return CCommandBlock(
        {commands::opcode::kReadAdjustData, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, kSize, 0x00},
        DataDirection::In, kSize);
}
