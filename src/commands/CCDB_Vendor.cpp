/*
 * Builds the generic FFh vendor block: sub-code in byte 2, parameter in bytes 3..5 and length in
 * bytes 6..8. Both 24-bit fields are range-checked, and a zero length forces no data phase.
 */
#include "commands/CCDB_Vendor.h"

#include "commands/CommandCodes.h"

CCDB_Vendor::CCDB_Vendor(Byte subCode, std::uint32_t parameter, std::uint32_t length,
                         DataDirection direction)
    : CCommandBlock({commands::opcode::kVendorControl, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                    length == 0 ? DataDirection::None : direction, length) {
    SetByte(2, subCode);
    Set24Checked(3, parameter);
    Set24Checked(6, length);
}
