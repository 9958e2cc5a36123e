/*
 * Builds SEND(10) from a data type, qualifier and length, with an outgoing data phase of that many
 * bytes. A length above FFFFFFh throws.
 */
#include "commands/CCDB_Send.h"

#include "commands/CommandCodes.h"

CCDB_Send::CCDB_Send(Byte dataType, std::uint32_t length, std::uint16_t qualifier)
    : CCommandBlock({commands::opcode::kSend10, 0, 0, 0, 0, 0, 0, 0, 0, 0}, DataDirection::Out,
                    length) {
    SetDataTypeCode(dataType);
    SetQualifier(qualifier);
    Set24Checked(6, length);
}
