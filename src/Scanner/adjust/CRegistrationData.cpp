/*
 * Moves registration values between the scanner and small typed records. Each read sends a
 * read-registration command for a qualifier and byte length, then picks signed 16-bit fields at
 * fixed offsets. Each write lays the fields into a fresh page of the same length, logs them and
 * sends the page with that qualifier. A layout is defined only by its qualifier, its length and
 * its field offsets, since all four layouts share the same pair of transport helpers.
 */
#include "Scanner/adjust/CRegistrationData.h"

#include "Scanner/CScannerCorvid.h"
#include "commands/CPageData.h"
#include "commands/Commands.h"
#include "commands/IssueCommand.h"

namespace {

constexpr std::uint16_t kThreePositions = 512;
constexpr std::uint16_t kImprinter = 1;

// The command carries both the qualifier and the length, and the reply fills a buffer of exactly
// that many bytes, so every field offset used below must lie inside the length asked for.
CPageData Read(CScannerCorvid& scanner, std::uint16_t qualifier, std::uint32_t length) {
    CMsgBuffer data(length);
    commands::IssueIn(scanner, commands::ReadRegistration(qualifier, length), data);
    return CPageData(data.Bytes());
}

void Write(CScannerCorvid& scanner, std::uint16_t qualifier, const CPageData& data) {
    commands::IssueOut(
        scanner, commands::WriteRegistration(qualifier, static_cast<std::uint32_t>(data.Size())),
        data);
}

// Reinterprets the stored 16-bit word as two's complement, so 0xFFFF reads as -1 and 0x8000 as
// -32768; PutSigned is the inverse.
std::int16_t Signed(const CPageData& page, std::size_t offset) {
    return static_cast<std::int16_t>(page.Get16(offset));
}

void PutSigned(CPageData& page, std::size_t offset, std::int16_t value) {
    page.Set16(offset, static_cast<std::uint16_t>(value));
}

}  // namespace

std::int16_t CRegistrationData::ReadValue() {
    // Only the second word of the four-byte block is returned; the first word is read but
    // discarded.
    return Signed(Read(s_, 0, 4), 2);
}

void CRegistrationData::WriteValue(std::int16_t value) {
    CPageData page(4);
    PutSigned(page, 2, value);
    Log("Set Resist Data = %d\n", value);
    Write(s_, 0, page);
}

CRegistrationData::Single CRegistrationData::ReadSingle() {
    const CPageData page = Read(s_, 0, 6);
    // Offset 0 is off, offset 2 onNegated and offset 4 fbOffset, the same order WriteSingle uses.
    return {{Signed(page, 0), Signed(page, 2)}, Signed(page, 4)};
}

void CRegistrationData::WriteSingle(const Single& data) {
    CPageData page(6);
    PutSigned(page, 0, data.position.off);
    PutSigned(page, 2, data.position.onNegated);
    PutSigned(page, 4, data.fbOffset);
    Log("Set Resist Data = %d - %d\n", data.position.onNegated, data.position.off);
    Log("Set lFBOffset Data = %d\n", data.fbOffset);
    Write(s_, 0, page);
}

CRegistrationData::Three CRegistrationData::ReadThree() {
    // Of the 36 bytes only the three position pairs at offsets 0 to 11 and the word at 32 are
    // used; centre comes first, then left, then right.
    const CPageData page = Read(s_, kThreePositions, 36);
    Three data;
    data.centre = {Signed(page, 0), Signed(page, 2)};
    data.left = {Signed(page, 4), Signed(page, 6)};
    data.right = {Signed(page, 8), Signed(page, 10)};
    data.fbOffset = Signed(page, 32);
    return data;
}

void CRegistrationData::WriteThree(const Three& data) {
    CPageData page(36);
    PutSigned(page, 0, data.centre.off);
    PutSigned(page, 2, data.centre.onNegated);
    PutSigned(page, 4, data.left.off);
    PutSigned(page, 6, data.left.onNegated);
    PutSigned(page, 8, data.right.off);
    PutSigned(page, 10, data.right.onNegated);
    PutSigned(page, 32, data.fbOffset);
    Log("Set Left Resist Data = %d - %d\n", data.left.onNegated, data.left.off);
    Log("Set Center Resist Data = %d - %d\n", data.centre.onNegated, data.centre.off);
    Log("Set Right Resist Data = %d - %d\n", data.right.onNegated, data.right.off);
    Log("Set lFBOffset Data = %d\n", data.fbOffset);
    Write(s_, kThreePositions, page);
}

CRegistrationData::Imprinter CRegistrationData::ReadImprinter() {
    // trailing sits at offset 0 and leading at offset 2, matching WriteImprinter.
    const CPageData page = Read(s_, kImprinter, 4);
    return {Signed(page, 0), Signed(page, 2)};
}

void CRegistrationData::WriteImprinter(const Imprinter& data) {
    CPageData page(4);
    PutSigned(page, 0, data.trailing);
    PutSigned(page, 2, data.leading);
    Log("Set Imprinter Resist Data = %d - %d\n", data.leading, data.trailing);
    Write(s_, kImprinter, page);
}
