/*
 * Builds the 52-byte SET WINDOW page for one side from a record: resolutions, then position and
 * size converted from pixels to 1/1200 inch, then composition, bits per sample, data order and the
 * full-length flag. A zero resolution throws a CCmdError before any field beyond the template is
 * set.
 */
#include "commands/CCDB_SetWindowData.h"

#include <string>

#include "commands/CCDB_MeasurementUnitData.h"
#include "device/CCmdError.h"

namespace {

constexpr Byte kCompositionGray = 2;
constexpr Byte kCompositionColour = 5;
constexpr Byte kFullLengthFlag = 0x08;

// For example, 5104 pixels at 600 dpi gives 10208 units, and 100 pixels at 700 dpi gives 171. The
// 64-bit product cannot overflow for any 32-bit pixel count, and a negative result goes out as its
// 32-bit two's-complement pattern.
std::uint32_t ToUnits(std::int32_t pixels, std::uint16_t resolution) {
    // Truncated as the scanner expects; negative positions keep their sign.
    const std::int64_t units =
        std::int64_t{pixels} * CCDB_MeasurementUnitData::kUnitsPerInch / resolution;
    return static_cast<std::uint32_t>(units);
}

}  // namespace

CCDB_SetWindowData::CCDB_SetWindowData() : CPageData(kSize) {
    Set16(6, 44);       // window descriptor length
    SetByte(37, 0x10);  // line order until the record says otherwise
}

CCDB_SetWindowData::CCDB_SetWindowData(const tagSETTING& setting, Byte windowId)
    : CCDB_SetWindowData() {
    if (setting.xResolution == 0 || setting.yResolution == 0) {
        CCmdError error("Software error");
        error.SetContext("scan window resolution " + std::to_string(setting.xResolution) + " x " +
                         std::to_string(setting.yResolution) + " dpi");
        throw error;
    }
    SetByte(8, windowId);
    Set16(10, setting.xResolution);
    Set16(12, setting.yResolution);
    // Reads the resolutions back from the page, so the conversion divides by the values as stored
    // there.
    const std::uint16_t x = Get16(10);
    const std::uint16_t y = Get16(12);
    Set32(14, ToUnits(setting.left, x));
    Set32(18, ToUnits(setting.top, y));
    Set32(22, ToUnits(setting.width, x));
    Set32(26, ToUnits(setting.length, y));
    // Any samples-per-pixel other than 1, including 0 or 4, is sent as colour composition 5.
    SetByte(33, setting.samplesPerPixel == 1 ? kCompositionGray : kCompositionColour);
    SetByte(34, static_cast<Byte>(setting.bitsPerSample));
    SetByte(37, setting.dataOrder);
    // A nonzero fullLength of any value sends only the 08h flag.
    SetByte(50, setting.fullLength != 0 ? kFullLengthFlag : 0);
}
