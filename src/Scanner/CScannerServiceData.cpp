// The scanner object's service data: the service pages and the counters, serial number and
// settings kept in them.
#include "Scanner/CScanner.h"

#include "commands/CServiceData.h"
#include "commands/CServiceUserData.h"
#include "commands/Commands.h"
#include "commands/IssueCommand.h"

// ---- Service data pages -----------------------------------------------------------------

void CScanner::ReadServiceData(CServiceData& page) {
    // The page object is filled in place by the answer.
    commands::IssueIn(*this, commands::ReadServiceData(), page);
}

void CScanner::WriteServiceData(const CServiceData& page) {
    commands::IssueOut(*this, commands::WriteServiceData(), page);
}

void CScanner::ReadServiceUserData(CServiceUserData& page) {
    commands::IssueIn(*this, commands::ReadServiceUserData(), page);
}

void CScanner::WriteServiceUserData(const CServiceUserData& page) {
    commands::IssueOut(*this, commands::WriteServiceUserData(), page);
}

template <typename Change>
void CScanner::ChangeServiceData(Change&& change) {
    // Read, change, write back the whole page, so every field the change leaves alone keeps the
    // scanner's value.
    CServiceData page;
    // If the read throws, nothing is written.
    ReadServiceData(page);
    change(page);
    WriteServiceData(page);
}

template <typename Change>
void CScanner::ChangeServiceUserData(Change&& change) {
    // The same read, change and write for the user data page.
    CServiceUserData page;
    ReadServiceUserData(page);
    change(page);
    WriteServiceUserData(page);
}

std::uint32_t CScanner::ReadTotalCount() {
    CServiceData page;
    // Each getter reads the whole page anew, so two getters in a row issue two reads.
    ReadServiceData(page);
    return page.TotalCount();
}

void CScanner::SetTotalCount(std::uint32_t value) {
    // Each setter is one read and one write of the whole service page.
    ChangeServiceData([&](CServiceData& page) { page.SetTotalCount(value); });
}

std::uint32_t CScanner::ReadSecondCounter() {
    CServiceData page;
    ReadServiceData(page);
    return page.SecondCounter();
}

void CScanner::SetSecondCounter(std::uint32_t value) {
    ChangeServiceData([&](CServiceData& page) { page.SetSecondCounter(value); });
}

void CScanner::ClearCounters() {
    ChangeServiceData([](CServiceData& page) { page.ClearCounters(); });
}

std::string CScanner::ReadSerialNumber() {
    CServiceData page;
    ReadServiceData(page);
    return page.SerialNumber();
}

void CScanner::SetSerialNumber(const std::array<Byte, 16>& field) {
    // The 16-byte field is handed to the page as given; SetSerialNumberText takes the text form
    // instead.
    ChangeServiceData([&](CServiceData& page) { page.SetSerialNumber(field); });
}

void CScanner::SetSerialNumberText(std::string_view text) {
    ChangeServiceData([&](CServiceData& page) { page.SetSerialNumberText(text); });
}

void CScanner::ReadSensorTypeBytes(Byte& sensorType, Byte& secondTypeByte) {
    CServiceData page;
    // Both type bytes come from one page read.
    ReadServiceData(page);
    sensorType = page.SensorType();
    secondTypeByte = page.SecondTypeByte();
}

std::int32_t CScanner::ReadSensorPositionCorrection() {
    CServiceData page;
    ReadServiceData(page);
    return page.SensorPositionCorrection();
}

void CScanner::SetSleepTime(std::uint32_t value) {
    // Setters of the user page change one field of it and leave the service page alone.
    ChangeServiceUserData([&](CServiceUserData& page) { page.SetSleepTime(value); });
}

void CScanner::SetUserScaleRate(std::uint16_t value) {
    ChangeServiceUserData([&](CServiceUserData& page) { page.SetUserScaleRate(value); });
}

void CScanner::SetAutoPowerOffTime(std::uint32_t value) {
    ChangeServiceUserData([&](CServiceUserData& page) { page.SetAutoPowerOffTime(value); });
}
