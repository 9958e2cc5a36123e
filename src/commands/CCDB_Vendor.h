#pragma once

#include <cstdint>

#include "commands/CCommandBlock.h"

// The FFh vendor control block: FFh 00h sub-code parameter(3) length(3) 00h. Fixed sub-codes
// have their own builders in commands/Commands.h; this is also the generic form, where the
// caller gives sub-code, 24-bit parameter, length and direction.
class CCDB_Vendor : public CCommandBlock {
public:
    // A length of 0 means no data phase whatever the direction says. Throws std::out_of_range
    // when parameter or length does not fit its 24-bit field.
    CCDB_Vendor(Byte subCode, std::uint32_t parameter, std::uint32_t length,
                DataDirection direction);

    Byte SubCode() const { return GetByte(2); }
    std::uint32_t Parameter() const { return Get24(3); }
};
