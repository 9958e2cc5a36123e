/*
 * Fills the fixed-format sense bytes: response code 70h, the key (with the incorrect-length bit)
 * in byte 2, the information field big-endian in bytes 3 to 6, the additional length, then ASC and
 * ASCQ.
 */
#include "sim/SimSense.h"

namespace SimSense {

std::array<Byte, 14> Build(SimSenseCondition condition, bool incorrectLength,
                           std::uint32_t information) {
    std::array<Byte, 14> sense{};
    sense[0] = kResponseCurrent;
    // Masking the key to 4 bits keeps it from setting the incorrect-length bit or other flags.
    sense[2] =
        static_cast<Byte>((condition.key & 0x0F) | (incorrectLength ? kIncorrectLengthBit : 0));
    sense[3] = static_cast<Byte>(information >> 24);
    sense[4] = static_cast<Byte>(information >> 16);
    sense[5] = static_cast<Byte>(information >> 8);
    sense[6] = static_cast<Byte>(information);
    sense[7] = kAdditionalLength;
    sense[12] = condition.asc;
    sense[13] = condition.ascq;
    return sense;
}

}  // namespace SimSense
