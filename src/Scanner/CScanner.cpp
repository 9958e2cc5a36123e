#include "Scanner/CScanner.h"

#include <algorithm>
#include <cstdio>

#include "Scanner/CCorvidFlash.h"
#include "Scanner/adjust/AdjustFormat.h"
#include "base/Translate.h"
#include "commands/CCDB_MeasurementUnitData.h"
#include "commands/CCDB_ModeSelect.h"
#include "commands/CommandNames.h"
#include "commands/Commands.h"
#include "commands/IssueCommand.h"

namespace {

constexpr Byte kHardwareErrorSenseKey = 4;
constexpr std::uint16_t kAscDiagnosticAvailable = 0x8004;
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

struct HardwareError {
    std::uint32_t code;
    const char* text;
};

constexpr HardwareError kHardwareErrors[] = {
    {0x0E20, Translatable("Main Motor Error")},       {0x0E30, Translatable("Pickup Motor Error")},
    {0x0E33, Translatable("Shading Error")},          {0x0E35, Translatable("FlatBet Motor Error")},
    {0x0E44, Translatable("USS Non Response Error")}, {0x0E86, Translatable("EEPROM Error")},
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

// A lost or cut answer carries no sense that names it, and "Unknown error." alone leaves a
// technician guessing; what happened to which command points at the cable, power or unit.
// Empty for any error whose sense says what it is.
std::string UnexplainedFailureText(const CCmdError& error, const CCDB& cdb, std::size_t length) {
    const std::string command = commands::CommandName(cdb.Bytes());
    if (error.IsShortTransfer() && error.Information() <= length) {
        return "the scanner sent " + std::to_string(length - error.Information()) + " of " +
               std::to_string(length) + " bytes of " + command;
    }
    if (error.IsUnanswered()) {
        return "the scanner did not answer " + command +
               "; it may have been disconnected, reset or switched off";
    }
    return {};
}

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
    if (transport == nullptr || !transport->Open()) {
        return false;
    }
    // Connected again, under the name the transport found: the identity was kept.
    SetDeviceName(transport->DeviceName());
    return true;
}

void CScanner::Close() {
    if (CCommandObject* transport = ActiveTransportObject()) {
        transport->Close();
    }
    SetDeviceName({});
}

template <typename Operation>
int CScanner::Refined(const CCDB& cdb, std::size_t length, Operation&& operation) {
    CCommandObject* transport = ActiveTransportObject();
    if (transport == nullptr) {
        throw CCmdError(TranslateText("No Devices Found."));
    }
    if (commandGate_) {
        commandGate_();
    }
    try {
        return operation(*transport);
    } catch (CCmdError& error) {
        RefineCommandError(error);
        if (error.Context().empty()) {
            error.SetContext(UnexplainedFailureText(error, cdb, length));
        }
        throw;
    }
}

int CScanner::DataIn(const CCDB& cdb, Byte* data, std::size_t length) {
    return Refined(cdb, length, [&](CCommandObject& t) { return t.DataIn(cdb, data, length); });
}

int CScanner::DataOut(const CCDB& cdb, const Byte* data, std::size_t length) {
    return Refined(cdb, length, [&](CCommandObject& t) { return t.DataOut(cdb, data, length); });
}

int CScanner::NoData(const CCDB& cdb) {
    return Refined(cdb, 0, [&](CCommandObject& t) { return t.NoData(cdb); });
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
        } catch (const CCmdError& error) {
            // The boot program does not know the capabilities page; a scanner that stopped
            // answering is gone, not in its boot program.
            if (error.IsUnanswered()) {
                throw;
            }
            bootMode_ = true;
        }
    }

    // A scanner that answered the inquiry is usable even when what follows fails; the
    // settings then keep the zero values they were cleared to.
    scanSettingsRead_ = false;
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
        scanSettingsRead_ = true;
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
    // Settings cleared for the boot program, or left half filled by a failed identify, are
    // not the user's defaults: saving them would put zeros over the profile's.
    if (!scanSettingsRead_) {
        return;
    }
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
    if (!error.Matches(kHardwareErrorSenseKey, kAscDiagnosticAvailable) || refiningError) {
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
