#include "Scanner/CScanner.h"

#include <algorithm>
#include <cstdio>

#include "Scanner/CCorvidFlash.h"
#include "Scanner/adjust/AdjustFormat.h"
#include "base/Translate.h"
#include "commands/CCDB_MeasurementUnitData.h"
#include "commands/CCDB_ModeSelect.h"
#include "commands/CErrorLogRecord.h"
#include "commands/CServiceData.h"
#include "commands/CServiceUserData.h"
#include "commands/Commands.h"
#include "commands/FlashCommands.h"
#include "commands/IssueCommand.h"
#include "commands/MemoryAccess.h"

namespace {

constexpr Byte kSenseKeyHardwareError = 4;
constexpr std::uint16_t kAscDiagnosticAvailable = 0x8004;
constexpr Byte kSenseKeyIllegalRequest = 5;
constexpr Byte kAscInvalidFieldInCdb = 0x24;
constexpr std::uint32_t kAspiStatusWord = 0xFFFF;

// Where the capabilities page keeps what the settings need.
constexpr std::size_t kCapBaseResolutionX = 5;
constexpr std::size_t kCapBaseResolutionY = 7;
constexpr std::size_t kCapMaximumWidth = 20;
constexpr std::size_t kCapMaximumLength = 24;
constexpr std::size_t kCapCapabilityByte = 29;

// Standard inquiry data: vendor, product and revision from byte 8; revision from byte 32.
constexpr std::size_t kInquiryIdentificationOffset = 8;
constexpr std::size_t kInquiryIdentificationLength = 28;
constexpr std::size_t kInquiryRevisionOffset = 32;
constexpr std::size_t kInquiryRevisionLength = 4;
constexpr std::size_t kProductLabelOffset = 8;
constexpr std::size_t kProductLabelLength = 8;
constexpr std::size_t kModelFieldLength = 16;

constexpr std::size_t kDiagnosticCodeOffset = 4;

constexpr std::size_t kComponentNameLength = 16;
constexpr std::size_t kComponentVersionLength = 8;

struct HardwareError {
    std::uint32_t code;
    const char* text;
};

constexpr HardwareError kHardwareErrors[] = {
    {0x0E20, "Main Motor Error"},    {0x0E30, "Pickup Motor Error"},     {0x0E33, "Shading Error"},
    {0x0E35, "FlatBet Motor Error"}, {0x0E44, "USS Non Response Error"}, {0x0E86, "EEPROM Error"},
};

// The diagnostic reads below go through the scanner object, whose error path may itself read
// the diagnostic result; these flags stop that recursion. They are per thread because a
// worker's diagnostic read must not suppress the refinement of another thread's error.
thread_local bool refiningError = false;
thread_local bool checkingHardware = false;

std::string Trim(std::string_view text) {
    const auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

// Characters of a fixed-width field up to its first zero byte.
std::string FieldText(const CMsgBuffer& buffer, std::size_t offset, std::size_t length) {
    std::string text;
    for (std::size_t i = offset; i < offset + length && i < buffer.Size() && buffer[i] != 0; ++i) {
        text.push_back(static_cast<char>(buffer[i]));
    }
    return text;
}

using adjust::Format;

}  // namespace

CScanner::CScanner(std::unique_ptr<CCommandObject> stillImage, std::unique_ptr<CCommandObject> aspi)
    : stillImage_(std::move(stillImage)), aspi_(std::move(aspi)) {
    for (CCommandObject* transport : {stillImage_.get(), aspi_.get()}) {
        if (transport != nullptr) {
            transport->SetWantedNameProvider([this](int index) { return WantedDeviceName(index); });
        }
    }
}

CScanner::~CScanner() = default;

// ---- Transport routing ----------------------------------------------------------------

std::string CScanner::WantedDeviceName(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= deviceNames_.size()) {
        return {};
    }
    return deviceNames_[static_cast<std::size_t>(index)];
}

CCommandObject* CScanner::ActiveTransportObject() const {
    return ActiveTransport() == Transport::StillImage ? stillImage_.get() : aspi_.get();
}

bool CScanner::Open() {
    CCommandObject* transport = ActiveTransportObject();
    return transport != nullptr && transport->Open();
}

void CScanner::Close() {
    if (CCommandObject* transport = ActiveTransportObject()) {
        transport->Close();
    }
    SetDeviceName({});
}

template <typename Operation>
int CScanner::Refined(Operation&& operation) {
    CCommandObject* transport = ActiveTransportObject();
    if (transport == nullptr) {
        throw CCmdError(TranslateText("No Devices Found."));
    }
    try {
        return operation(*transport);
    } catch (CCmdError& error) {
        RefineCommandError(error);
        throw;
    }
}

int CScanner::DataIn(const CCDB& cdb, Byte* data, std::size_t length) {
    return Refined([&](CCommandObject& t) { return t.DataIn(cdb, data, length); });
}

int CScanner::DataOut(const CCDB& cdb, const Byte* data, std::size_t length) {
    return Refined([&](CCommandObject& t) { return t.DataOut(cdb, data, length); });
}

int CScanner::NoData(const CCDB& cdb) {
    return Refined([&](CCommandObject& t) { return t.NoData(cdb); });
}

void CScanner::Rescan() {
    if (CCommandObject* transport = ActiveTransportObject()) {
        transport->Rescan();
    }
}

std::uint32_t CScanner::StatusWord() {
    if (ActiveTransport() == Transport::Aspi || stillImage_ == nullptr) {
        return kAspiStatusWord;
    }
    return stillImage_->StatusWord();
}

bool CScanner::WantedDevicePresent() {
    return stillImage_ != nullptr && stillImage_->WantedDevicePresent();
}

// ---- Connection and identity ----------------------------------------------------------

bool CScanner::Open(unsigned flags) {
    SetActiveTransport(Transport::StillImage);
    if (stillImage_ != nullptr && stillImage_->Open()) {
        SetDeviceName(stillImage_->DeviceName());
    } else {
        SetActiveTransport(Transport::Aspi);
        if (aspi_ == nullptr || !aspi_->Open()) {
            return false;
        }
        SetDeviceName(aspi_->DeviceName());
    }
    Identify(flags);
    return true;
}

bool CScanner::OpenDevice(const std::string& name) {
    deviceNames_.push_back(name);
    return Open(0u);
}

bool CScanner::IsDevicePresent(const std::string& name) {
    return WantedDevicesPresent({name});
}

bool CScanner::WantedDevicesPresent(std::vector<std::string> names) {
    deviceNames_ = std::move(names);
    if (WantedDevicePresent()) {
        return true;
    }
    deviceNames_.clear();
    return false;
}

void CScanner::Identify(unsigned flags) {
    TestUnitReadyQuiet();
    if (flags & kSkipInquiry) {
        bootMode_ = (flags & kAssumeBootMode) != 0;
    } else {
        const CMsgBuffer inquiry = Inquiry(kInquiryLength);
        // Both texts end at a zero byte, as a scanner may leave fields unfilled.
        identification_ =
            FieldText(inquiry, kInquiryIdentificationOffset, kInquiryIdentificationLength);
        firmwareRevision_ = FieldText(inquiry, kInquiryRevisionOffset, kInquiryRevisionLength);
        productLabel_ = identification_.size() > kProductLabelOffset
                            ? Trim(identification_.substr(kProductLabelOffset, kProductLabelLength))
                            : std::string();
        bootMode_ = !firmwareRevision_.empty() && firmwareRevision_[0] == 'B';
        normalFirmware_ = !bootMode_;
        try {
            ReadCapabilitiesPage();
        } catch (const CCmdError&) {
            // The boot program does not know the capabilities page.
            bootMode_ = true;
        }
    }

    // A scanner that answered the inquiry is usable even when what follows fails; the
    // settings then keep the zero values they were cleared to.
    try {
        Clear();
        flashMap_.Reset(std::make_unique<CCorvidFlash>());
        if (bootMode_) {
            return;
        }
        StatusWord();
        ReadCapabilitiesIntoSettings();
        DeriveDependentFields();
        SetMeasurementUnit();
        InitScanSettings(profileSettings_);
    } catch (const CCmdError&) {
    }
}

std::string CScanner::ModelLabel() const {
    constexpr std::size_t kModelFieldEnd = kProductLabelOffset + kModelFieldLength;
    if (identification_.size() < kModelFieldEnd) {
        return {};
    }
    const std::string product =
        Trim(identification_.substr(kProductLabelOffset, kModelFieldLength));
    return product == "HXD-118" ? "HXD-118" : "KR7-????";
}

void CScanner::RefreshSensorType() {
    Byte type = 0;
    Byte second = 0;
    ReadSensorTypeBytes(type, second);
    if (type <= 3) {
        sensorType_ = type;
    }
}

void CScanner::ReadCapabilitiesIntoSettings() {
    const CPageData page = ReadCapabilitiesPage();
    baseResolutionX = page.Get16(kCapBaseResolutionX);
    baseResolutionY = page.Get16(kCapBaseResolutionY);
    maxWidth = page.Get32(kCapMaximumWidth);
    maxLength = page.Get32(kCapMaximumLength);
    capability = static_cast<std::int8_t>(page.GetByte(kCapCapabilityByte));
}

void CScanner::SetMeasurementUnit() {
    // Positions in the window page are in 1/1200 inch from here on.
    try {
        commands::IssueOut(*this, CCDB_ModeSelect(), CCDB_MeasurementUnitData());
    } catch (const CCmdError&) {
    }
}

void CScanner::StoreScanSettings(CProfileStore& store) {
    progressQueue_.Empty();
    profileSettings_.SetInt("XResolution", xResolution);
    profileSettings_.SetInt("YResolution", yResolution);
    profileSettings_.SetInt("Window Width Default", width);
    profileSettings_.SetInt("Window Length Default", length);
    profileSettings_.SetInt("Scanning Side", duplex);
    profileSettings_.SetInt("Compo Default Value", imageComposition);
    profileSettings_.SetInt("RGB Defalut Value", dataOrder);
    profileSettings_.Save(store);
}

// ---- Hardware errors ------------------------------------------------------------------

std::string CScanner::HardwareErrorText(std::uint32_t code) {
    for (const HardwareError& e : kHardwareErrors) {
        if (e.code == code) {
            return e.text;
        }
    }
    return {};
}

std::uint32_t CScanner::ReadDiagnosticResult() {
    const CPageData result(commands::IssueIn(*this, commands::ReceiveDiagnosticResults()).Bytes());
    return result.Get32(kDiagnosticCodeOffset);
}

void CScanner::RefineCommandError(CCmdError& error) {
    if (!error.Matches(kSenseKeyHardwareError, kAscDiagnosticAvailable) || refiningError) {
        return;
    }
    refiningError = true;
    std::uint32_t code = 0;
    try {
        code = ReadDiagnosticResult();
    } catch (const CCmdError&) {
        code = 0;
    }
    refiningError = false;
    if (code == 0) {
        return;
    }
    const std::string text = HardwareErrorText(code);
    error.SetContext(text.empty() ? Format("%X", static_cast<unsigned>(code))
                                  : TranslateText(text));
}

void CScanner::CheckHardwareError() {
    if (checkingHardware) {
        return;
    }
    checkingHardware = true;
    std::uint32_t code = 0;
    try {
        code = ReadDiagnosticResult();
    } catch (const CCmdError&) {
        code = 0;
    }
    checkingHardware = false;
    const std::string text = HardwareErrorText(code);
    if (!text.empty()) {
        throw CCmdError(TranslateText(text));
    }
}

// ---- Basic commands -------------------------------------------------------------------

void CScanner::TestUnitReady() {
    commands::Issue(*this, commands::TestUnitReady());
}

bool CScanner::TestUnitReadyQuiet() {
    try {
        TestUnitReady();
        return true;
    } catch (const CCmdError&) {
        return false;
    }
}

CMsgBuffer CScanner::Inquiry(Byte length) {
    return commands::IssueIn(*this, commands::Inquiry(length));
}

CPageData CScanner::ReadCapabilitiesPage() {
    return CPageData(commands::IssueIn(*this, commands::InquiryPageF0()).Bytes());
}

void CScanner::Reselect() {
    commands::Issue(*this, commands::Reselect());
}
void CScanner::Boot() {
    commands::Issue(*this, commands::Boot());
}
void CScanner::ChangeBootMode() {
    commands::Issue(*this, commands::ChangeBootMode());
}

std::uint16_t CScanner::ReadScaleRate() {
    return CPageData(commands::IssueIn(*this, commands::ReadScaleRate()).Bytes()).Get16(0);
}

void CScanner::WriteScaleRate(std::uint16_t value) {
    CPageData data(2);
    data.Set16(0, value);
    commands::IssueOut(*this, commands::WriteScaleRate(), data);
}

void CScanner::ObjectPosition(Byte function) {
    commands::Issue(*this, commands::ObjectPosition(function));
}

bool CScanner::TryObjectPosition(Byte function) {
    try {
        ObjectPosition(function);
        return true;
    } catch (const CCmdError&) {
        return false;
    }
}

void CScanner::ReadBuffer(std::uint32_t address, CMsgBuffer& buffer) {
    commands::IssueIn(
        *this, commands::ReadMemory(address, static_cast<std::uint32_t>(buffer.Size())), buffer);
}

void CScanner::WriteMemory(std::uint32_t address, const CMsgBuffer& buffer) {
    commands::IssueOut(
        *this, commands::WriteMemory(address, static_cast<std::uint32_t>(buffer.Size())), buffer);
}

Byte CScanner::ReadMemoryByte(std::uint32_t address) {
    return static_cast<Byte>(
        commands::ReadMemoryValue(*this, address, commands::MemoryWidth::kByte));
}

std::uint16_t CScanner::ReadMemoryWord(std::uint32_t address) {
    return static_cast<std::uint16_t>(
        commands::ReadMemoryValue(*this, address, commands::MemoryWidth::kWord));
}

std::uint32_t CScanner::ReadMemoryLong(std::uint32_t address) {
    return commands::ReadMemoryValue(*this, address, commands::MemoryWidth::kLong);
}

void CScanner::WriteMemoryByte(std::uint32_t address, Byte value) {
    commands::WriteMemoryValue(*this, address, commands::MemoryWidth::kByte, value);
}

void CScanner::WriteMemoryWord(std::uint32_t address, std::uint16_t value) {
    commands::WriteMemoryValue(*this, address, commands::MemoryWidth::kWord, value);
}

void CScanner::WriteMemoryLong(std::uint32_t address, std::uint32_t value) {
    commands::WriteMemoryValue(*this, address, commands::MemoryWidth::kLong, value);
}

void CScanner::VendorRead(Byte subCode, std::uint32_t parameter, CMsgBuffer& buffer) {
    const auto cdb =
        commands::VendorRead(subCode, parameter, static_cast<std::uint32_t>(buffer.Size()));
    if (buffer.Empty()) {
        commands::Issue(*this, cdb);
    } else {
        commands::IssueIn(*this, cdb, buffer);
    }
}

void CScanner::VendorWrite(Byte subCode, std::uint32_t parameter, const CMsgBuffer& buffer) {
    const auto cdb =
        commands::VendorWrite(subCode, parameter, static_cast<std::uint32_t>(buffer.Size()));
    if (buffer.Empty()) {
        commands::Issue(*this, cdb);
    } else {
        commands::IssueOut(*this, cdb, buffer);
    }
}

Byte CScanner::ReadVendorByte(Byte subCode) {
    CMsgBuffer value(1);
    VendorRead(subCode, 0, value);
    return value[0];
}

void CScanner::WriteVendorByte(Byte subCode, Byte value) {
    CMsgBuffer data(1);
    data[0] = value;
    VendorWrite(subCode, 0, data);
}

void CScanner::VendorE9(std::uint16_t selector, const CMsgBuffer& buffer) {
    commands::IssueOut(
        *this, commands::VendorE9(selector, static_cast<std::uint32_t>(buffer.Size())), buffer);
}

void CScanner::VendorFE() {
    commands::Issue(*this, commands::VendorFE());
}

std::uint32_t CScanner::ReadSensorState() {
    return CPageData(commands::IssueIn(*this, commands::ReadSensorState()).Bytes()).Get32(0);
}

bool CScanner::ReadStateFlag() {
    return (commands::IssueIn(*this, commands::ReadStateFlag())[0] & 0x01) != 0;
}

CMsgBuffer CScanner::ReadScannerInformation() {
    return commands::IssueIn(*this, commands::ReadScannerInformation());
}

bool CScanner::ReadComponentVersion(std::uint16_t index, std::string& device,
                                    std::string& version) {
    std::optional<Component> component;
    try {
        component = ReadComponent(index);
    } catch (const CCmdError&) {
        return false;
    }
    if (!component) {
        return false;
    }
    device = std::move(component->device);
    version = std::move(component->version);
    return true;
}

std::optional<CScanner::Component> CScanner::ReadComponent(std::uint16_t index) {
    CMsgBuffer answer;
    try {
        answer = commands::IssueIn(*this, commands::ReadComponentVersion(index));
    } catch (const CCmdError& error) {
        // The scanner refuses an index past its last component as an invalid field.
        if (error.Matches(kSenseKeyIllegalRequest, kAscInvalidFieldInCdb, 0)) {
            return std::nullopt;
        }
        throw;
    }
    if (answer.Sum() == 0) {
        return std::nullopt;
    }
    return Component{FieldText(answer, 0, kComponentNameLength),
                     FieldText(answer, kComponentNameLength, kComponentVersionLength)};
}

void CScanner::ReadErrorLog(int count, std::vector<std::string>& times,
                            std::vector<std::string>& codes) {
    times.clear();
    codes.clear();
    if (count <= 0) {
        return;
    }
    const auto records =
        static_cast<std::uint16_t>(std::min<int>(count, commands::kMaxErrorLogRecords));
    const auto cdb = commands::ReadErrorLog(records);
    CPageData log(cdb.DataLength());
    try {
        DataIn(cdb, log);
    } catch (const CCmdError& error) {
        // A scanner holding fewer records than asked for ends the transfer short; what it
        // sent is the whole log.
        if (!error.HasIncorrectLength()) {
            throw;
        }
        if (error.Information() > log.Size() ||
            (log.Size() - error.Information()) % commands::kErrorLogRecordSize != 0) {
            // A log ends after a whole record; a transfer cut inside one lost records on
            // the way, and showing the rest as the whole log would hide that.
            CCmdError cut = error;
            cut.AddContext("the error log transfer ended inside a record");
            throw cut;
        }
        log.TrimEnd(error.Information());
    }
    // A transport that does not report the residue leaves the unsent records as the zero
    // fill of the buffer. Every record the scanner sends carries a code, so trailing all-zero
    // records are not part of the log.
    while (log.Size() >= commands::kErrorLogRecordSize &&
           std::all_of(log.Vector().end() - commands::kErrorLogRecordSize, log.Vector().end(),
                       [](Byte b) { return b == 0; })) {
        log.TrimEnd(commands::kErrorLogRecordSize);
    }
    for (const CErrorLogRecord& record : CErrorLogRecord::ParseAll(log.Bytes(), records)) {
        times.push_back(record.TimeText());
        codes.push_back(record.CodeText());
    }
}

// ---- Service data pages -----------------------------------------------------------------

void CScanner::ReadServiceData(CServiceData& page) {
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
    CServiceData page;
    ReadServiceData(page);
    change(page);
    WriteServiceData(page);
}

template <typename Change>
void CScanner::ChangeServiceUserData(Change&& change) {
    CServiceUserData page;
    ReadServiceUserData(page);
    change(page);
    WriteServiceUserData(page);
}

std::uint32_t CScanner::ReadTotalCount() {
    CServiceData page;
    ReadServiceData(page);
    return page.TotalCount();
}

void CScanner::SetTotalCount(std::uint32_t value) {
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
    ChangeServiceData([&](CServiceData& page) { page.SetSerialNumber(field); });
}

void CScanner::SetSerialNumberText(std::string_view text) {
    ChangeServiceData([&](CServiceData& page) { page.SetSerialNumberText(text); });
}

void CScanner::ReadSensorTypeBytes(Byte& sensorType, Byte& secondTypeByte) {
    CServiceData page;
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
    ChangeServiceUserData([&](CServiceUserData& page) { page.SetSleepTime(value); });
}

void CScanner::SetUserScaleRate(std::uint16_t value) {
    ChangeServiceUserData([&](CServiceUserData& page) { page.SetUserScaleRate(value); });
}

void CScanner::SetAutoPowerOffTime(std::uint32_t value) {
    ChangeServiceUserData([&](CServiceUserData& page) { page.SetAutoPowerOffTime(value); });
}

// ---- Flash ----------------------------------------------------------------------------

void CScanner::EraseBlock(std::uint32_t address) {
    commands::Issue(*this, commands::EraseFlashBlock(address));
}

void CScanner::EraseBlock(const CAddressData& record) {
    EraseBlock(record.Address());
}

std::size_t CScanner::FlashPieceLength(std::uint32_t address, std::size_t remaining) const {
    std::size_t n = std::min(kFlashChunkSize, remaining);
    const CFlashMap* map = GetFlashMap();
    if (map == nullptr) {
        return n;
    }
    for (int index = 0; map->BlockSize(index) != 0; ++index) {
        const std::uint64_t start = map->BlockStart(index);
        const std::uint64_t end = start + map->BlockSize(index);
        if (address >= start && address < end) {
            return std::min<std::size_t>(n, static_cast<std::size_t>(end - address));
        }
    }
    // Outside every block (the memory around the flash) the scanner decides; the piece
    // still must not run into the next block.
    for (int index = 0; map->BlockSize(index) != 0; ++index) {
        const std::uint64_t start = map->BlockStart(index);
        if (start > address && start - address < n) {
            n = static_cast<std::size_t>(start - address);
        }
    }
    return n;
}

void CScanner::WriteChunks(std::uint32_t address, const CMsgBuffer& buffer) {
    for (std::size_t done = 0; done < buffer.Size();) {
        const std::size_t n = FlashPieceLength(address, buffer.Size() - done);
        const auto cdb = commands::WriteFlash(address, static_cast<std::uint32_t>(n));
        DataOut(cdb, buffer.Data() + done, n);
        address += static_cast<std::uint32_t>(n);
        done += n;
    }
}

void CScanner::WriteFlash(const CAddressData& record) {
    std::uint32_t address = record.Address();
    const std::size_t length = record.Length();
    for (std::size_t done = 0; done < length;) {
        const std::size_t n = FlashPieceLength(address, length - done);
        DataOut(commands::WriteFlash(address, static_cast<std::uint32_t>(n)), record.Data() + done,
                n);
        PostProgress("Write Flash :" + Format("addres 0x%x , write %zu/%zu[byte]",
                                              static_cast<unsigned>(address), done, length));
        address += static_cast<std::uint32_t>(n);
        done += n;
    }
}

void CScanner::EraseAndWriteFlash(const CAddressData& record) {
    EraseBlock(record);
    WriteFlash(record);
}

void CScanner::ReadFlash(CAddressData& record) {
    std::uint32_t address = record.Address();
    const std::size_t length = record.Length();
    for (std::size_t done = 0; done < length;) {
        const std::size_t n = FlashPieceLength(address, length - done);
        DataIn(commands::ReadFlash(address, static_cast<std::uint32_t>(n)), record.Data() + done,
               n);
        PostProgress("Read Flash :" + Format("addres 0x%x , read %zu/%zu[byte]",
                                             static_cast<unsigned>(address), done, length));
        address += static_cast<std::uint32_t>(n);
        done += n;
    }
}

// ---- Texts ----------------------------------------------------------------------------

void CScanner::Log(const std::string& line) const {
    if (logWriter_) {
        logWriter_(line);
    }
}

void CScanner::PostProgress(const std::string& text) {
    Log(text + "\n");
    progressQueue_.PutProgressText(text);
}
