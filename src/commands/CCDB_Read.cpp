/*
 * Builds READ(10) from a data type, qualifier and length, with an incoming data phase of that many
 * bytes. A length above FFFFFFh throws.
 */
#include "commands/CCDB_Read.h"

#include "commands/CommandCodes.h"

CCDB_Read::CCDB_Read(Byte dataType, std::uint32_t length, std::uint16_t qualifier)
    : CCommandBlock({commands::opcode::kRead10, 0, 0, 0, 0, 0, 0, 0, 0, 0}, DataDirection::In,
                    length) {
    SetDataTypeCode(dataType);
    SetQualifier(qualifier);
    Set24Checked(6, length);
}
