/*
 * Turns a command block into a label a technician can read. The first byte is shown as hex, and so
 * is byte 2 for READ(10), SEND(10) and the vendor control block; each is looked up in one of three
 * fixed name tables. Find scans a table, Hex formats one byte, and CommandName joins the pieces.
 * The tables are only read, so calls share no changing state and can run in any order.
 */
#include "commands/CommandNames.h"

#include "commands/CommandCodes.h"

namespace commands {

namespace {

// One table row: a byte code and the label shown for it.
struct Named {
    Byte code;
    const char* name;
};

// Lookup is a linear scan, so if two rows share a code only the first label is ever shown.
constexpr Named kOperations[] = {
    {opcode::kTestUnitReady, "test unit ready"},
    {opcode::kRequestSense, "request sense"},
    {opcode::kInquiry, "inquiry"},
    {opcode::kModeSelect6, "mode select"},
    {opcode::kScan, "scan"},
    {opcode::kReceiveDiagnosticResults, "receive diagnostic results"},
    {opcode::kSetWindow, "set window"},
    {opcode::kRead10, "read"},
    {opcode::kSend10, "send"},
    {opcode::kFirmwareTransfer, "erase flash"},
    {opcode::kWriteFlash, "write flash"},
    {opcode::kReadFlash, "read flash"},
    {opcode::kObjectPosition, "object position"},
    {opcode::kReadMemory, "read memory"},
    {opcode::kWriteMemory, "write memory"},
    {opcode::kReadScanMode, "read scan mode"},
    {opcode::kDefineScanMode, "define scan mode"},
    {opcode::kReadAdjustData, "read adjustment data"},
    {opcode::kSendAdjustData, "send adjustment data"},
    {opcode::kReadErrorLog, "read error log"},
    {opcode::kVendorControl, "vendor control"},
};

// Labels for byte 2 of a READ(10) or SEND(10) block; CommandName puts them after "read" or "send",
// separated by a space.
constexpr Named kDataTypes[] = {
    {datatype::kImage, "image data"},
    {datatype::kPageInformation, "page information"},
    {datatype::kPendingText, "pending text"},
    {datatype::kStateFlag, "state flag"},
    {datatype::kServiceData, "service data"},
    {datatype::kScannerInformation, "scanner information"},
    {datatype::kScanStateFlag, "scan state flag"},
};

// Labels for byte 2 of the vendor control block; CommandName puts them after the operation name
// and a colon.
constexpr Named kVendorCodes[] = {
    {vendor::kReadLightAdjMode, "read colour modes"},
    {vendor::kSendLightAdjMode, "send colour modes"},
    {vendor::kReadDoubleFeedValues, "read double-feed values"},
    {vendor::kWriteDoubleFeedValues, "write double-feed values"},
    {vendor::kAnalogReadings, "analog readings"},
    {vendor::kReadScaleRate, "read scale rate"},
    {vendor::kWriteScaleRate, "write scale rate"},
    {vendor::kReadRegistration, "read registration"},
    {vendor::kWriteRegistration, "write registration"},
    {vendor::kWriteFeedSensorReference, "write feed sensor reference"},
    {vendor::kFeedSensorReference4F, "feed sensor reading"},
    {vendor::kMainMotor, "main motor"},
    {vendor::kSensorState, "sensor state"},
    {vendor::kLedPattern, "LED pattern"},
    {vendor::kStatus, "status"},
    {vendor::kBoot, "boot"},
    {vendor::kChangeBootMode, "change boot mode"},
    {vendor::kReselect, "reset"},
    {vendor::kComponentVersion, "component version"},
};

// Answers the label of the first row whose code matches, or nullptr when none does, which
// CommandName takes as "hex only".
template <std::size_t N>
const char* Find(const Named (&table)[N], Byte code) {
    for (const Named& entry : table) {
        if (entry.code == code) {
            return entry.name;
        }
    }
    return nullptr;
}

std::string Hex(Byte value) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    // The high nibble comes first, then the low nibble, then 'h': 0xCF gives digits 12 and 15, so
    // "CFh".
    return {kDigits[value >> 4], kDigits[value & 0x0F], 'h'};
}

}  // namespace

std::string CommandName(std::span<const Byte> cdb) {
    if (cdb.empty()) {
        return "an empty command block";
    }
    // An empty block is answered above, so byte 0 always exists here.
    const Byte code = cdb[0];
    std::string text = Hex(code);
    const char* name = Find(kOperations, code);
    // READ(10) and SEND(10) say what by their data type, the vendor block by its sub-code;
    // both in byte 2.
    const bool typed = code == opcode::kRead10 || code == opcode::kSend10;
    const bool vendorBlock = code == opcode::kVendorControl;
    const char* detail = nullptr;
    // Byte 2 is read only when the block has at least three bytes; a shorter block of these kinds
    // shows just its first code.
    if ((typed || vendorBlock) && cdb.size() > 2) {
        text += ' ' + Hex(cdb[2]);
        detail = typed ? Find(kDataTypes, cdb[2]) : Find(kVendorCodes, cdb[2]);
    }
    // An unknown first code gives hex only, even when byte 2 matched a name, so a known detail
    // never appears without its operation.
    if (name == nullptr) {
        return text;
    }
    std::string what = name;
    // An unknown byte 2 keeps its hex in the text but adds no words, so a read block with an
    // unlisted type shows just "read" in the brackets.
    if (detail != nullptr) {
        what += vendorBlock ? std::string(": ") + detail : std::string(" ") + detail;
    }
    // Example: a read block whose byte 2 matches the service-data row gives both hex codes, then
    // "(read service data)".
    return text + " (" + what + ")";
}

}  // namespace commands
