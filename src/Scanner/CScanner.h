#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Scanner/CAddressData.h"
#include "Scanner/CFlashMapPtr.h"
#include "Scanner/COptions.h"
#include "base/CMsgBuffer.h"
#include "commands/CPageData.h"
#include "commands/CScannerProfileSettings.h"
#include "commands/CSetting.h"
#include "device/CCmdError.h"
#include "device/CCommandObject.h"
#include "device/IWaitClock.h"
#include "scan/CMessageQueue.h"

class CServiceData;
class CServiceUserData;

// The one scanner object. It owns the two transports (still-image first, ASPI as the
// fallback), connects through whichever opens, and is itself a CCommandObject: every block
// sent through it goes to the transport it connected with, and a hardware error coming back
// gets the name of the failing unit before the caller sees it. On top of the routing it
// offers the scanner's basic commands, the service data operations and flash access.
// Its CSetting part is the master scan settings record, filled when the scanner is
// identified; its COptions part records which transport is active.
//
// Every command operation throws CCmdError on failure unless its comment says otherwise.
// The object has no lock: one operation at a time, which the windows ensure by running long
// work on one worker while they are modal; the transports serialise their own requests.
class CScanner : public CCommandObject, public CSetting, public COptions {
public:
    // The name the still-image system lists the scanner under.
    static constexpr std::string_view kStillImageDeviceName = "STI\\NORVEL HXD-118 USB";

    // Identify flags. With kSkipInquiry the scanner is not asked who it is (it may be in the
    // middle of a firmware load) and kAssumeBootMode says which program it runs.
    static constexpr unsigned kSkipInquiry = 1;
    static constexpr unsigned kAssumeBootMode = 2;

    enum class Transport { Aspi = 0, StillImage = 1 };

    // Diagnostic log lines; each carries its own line end.
    using LogWriter = std::function<void(const std::string& line)>;

    // Takes both transports; either may be null when this build has no such transport, and
    // then never opens.
    CScanner(std::unique_ptr<CCommandObject> stillImage, std::unique_ptr<CCommandObject> aspi);
    ~CScanner() override;

    // ---- Transport routing --------------------------------------------------------------

    // Entry index of the device-name list; empty past its end.
    std::string WantedDeviceName(int index) const override;
    // Opens the active transport only (after Close, the identity is kept and the connection
    // name comes back); connecting is Open(flags).
    bool Open() override;
    // Closes the active transport; the identity is kept, the connection name is cleared.
    void Close() override;
    using CCommandObject::DataIn;
    using CCommandObject::DataOut;
    int DataIn(const CCDB& cdb, Byte* data, std::size_t length) override;
    int DataOut(const CCDB& cdb, const Byte* data, std::size_t length) override;
    int NoData(const CCDB& cdb) override;
    void Rescan() override;
    // FFFFh in ASPI mode without asking the transport.
    std::uint32_t StatusWord() override;
    // Asks the still-image transport.
    bool WantedDevicePresent() override;

    Transport ActiveTransport() const {
        return activeTransport != 0 ? Transport::StillImage : Transport::Aspi;
    }

    // ---- Connection and identity --------------------------------------------------------

    void SetDeviceNames(std::vector<std::string> names) { deviceNames_ = std::move(names); }
    const std::vector<std::string>& DeviceNames() const { return deviceNames_; }

    // Still-image first, then ASPI; then Identify(flags). False when neither transport
    // opened. An identify failure after a successful open is thrown (the transport stays
    // open).
    bool Open(unsigned flags);
    // Adds the name to the device-name list, then Open(0).
    bool OpenDevice(const std::string& name);
    bool IsConnected() const { return !DeviceName().empty(); }
    // Makes the name the only wanted one and asks the still-image system whether it lists
    // such a device now; the list is emptied again when it does not.
    virtual bool IsDevicePresent(const std::string& name);
    // The same for several names.
    bool WantedDevicesPresent(std::vector<std::string> names);

    // Learns who the scanner is and which program it runs, and fills the scan settings.
    void Identify(unsigned flags);

    // Vendor, product and revision fields of the standard inquiry data (28 characters).
    const std::string& IdentificationText() const { return identification_; }
    const std::string& FirmwareRevision() const { return firmwareRevision_; }
    // The first 8 characters of the product field, trimmed.
    const std::string& ProductLabel() const { return productLabel_; }
    bool IsBootMode() const { return bootMode_; }
    // For a switch into the boot program made without reconnecting (Boot then a later Open).
    void SetBootMode(bool on) { bootMode_ = on; }
    bool IsNormalFirmware() const { return normalFirmware_; }
    // "HXD-118" for this model, "KR7-????" for any other product, empty before an inquiry.
    std::string ModelLabel() const;

    // 0..3, from byte 60 of the service data page; see RefreshSensorType.
    int SensorType() const { return sensorType_; }
    // Re-reads the sensor type; a value above 3 is not stored.
    void RefreshSensorType();

    bool VerboseLog() const { return verboseLog_; }
    void SetVerboseLog(bool on) { verboseLog_ = on; }
    CScannerProfileSettings& ProfileSettings() { return profileSettings_; }
    const CScannerProfileSettings& ProfileSettings() const { return profileSettings_; }

    // Keeps the current scan settings as the defaults of the next run: drops pending
    // progress texts, copies resolution, window, sides, composition and data order into
    // the profile values and saves those that changed. Saves nothing unless the settings
    // were filled by identifying a scanner that runs its normal firmware (see
    // ScanSettingsRead).
    void StoreScanSettings(CProfileStore& store);
    // Whether the last Identify filled the scan settings from a scanner running its normal
    // firmware; false before, in the boot program and when identifying failed part way.
    bool ScanSettingsRead() const { return scanSettingsRead_; }

    // ---- Hardware errors ----------------------------------------------------------------

    // Names the failing unit in a hardware error's context. The caller throws the error on.
    virtual void RefineCommandError(CCmdError& error);
    // Throws a command error naming the unit when the scanner reports a known hardware
    // error; returns normally otherwise, also when the diagnostic read fails.
    virtual void CheckHardwareError();
    // The text of a known hardware error code; empty for any other code.
    static std::string HardwareErrorText(std::uint32_t code);

    // ---- Basic commands -----------------------------------------------------------------

    void TestUnitReady();
    // The same, ignoring any failure; answers whether the scanner was ready.
    bool TestUnitReadyQuiet();
    // Standard inquiry data, length bytes (36 everywhere in this tool).
    CMsgBuffer Inquiry(Byte length = kInquiryLength);
    // Vital product data page F0h, 30 bytes.
    CPageData ReadCapabilitiesPage();
    // Bytes 4..7 of the diagnostic result: the hardware error code.
    std::uint32_t ReadDiagnosticResult();

    // Resets the scanner; it drops off the bus, so close and open again afterwards.
    void Reselect();
    // Restarts the scanner into its boot program; close and open again with the boot flags.
    void Boot();
    // Switches to the boot program on the same connection.
    void ChangeBootMode();

    std::uint16_t ReadScaleRate();
    void WriteScaleRate(std::uint16_t value);

    // Function 1, 2, 4 (eject) or 5 (feed).
    void ObjectPosition(Byte function);
    // The same, answering false instead of throwing on a command error.
    bool TryObjectPosition(Byte function);

    // Scanner memory: the buffer's size is the length.
    void ReadBuffer(std::uint32_t address, CMsgBuffer& buffer);
    void WriteMemory(std::uint32_t address, const CMsgBuffer& buffer);
    Byte ReadMemoryByte(std::uint32_t address);
    std::uint16_t ReadMemoryWord(std::uint32_t address);
    std::uint32_t ReadMemoryLong(std::uint32_t address);
    void WriteMemoryByte(std::uint32_t address, Byte value);
    void WriteMemoryWord(std::uint32_t address, std::uint16_t value);
    void WriteMemoryLong(std::uint32_t address, std::uint32_t value);

    // The generic FFh vendor block; the buffer's size is the length.
    void VendorRead(Byte subCode, std::uint32_t parameter, CMsgBuffer& buffer);
    void VendorWrite(Byte subCode, std::uint32_t parameter, const CMsgBuffer& buffer);
    // One-byte vendor exchanges (sub-codes DBh and DCh).
    Byte ReadVendorByte(Byte subCode);
    void WriteVendorByte(Byte subCode, Byte value);
    // Vendor command E9h with a selector; the form in use is selector 3 with 4 zero bytes.
    void VendorE9(std::uint16_t selector, const CMsgBuffer& buffer);
    void VendorFE();

    // Up to 100 reads of the scanner's pending text (data type 84h, 8 bytes), until one comes
    // back empty; a command error ends it silently. Leaves no message of this use behind for
    // the next program that opens the scanner.
    void DrainPendingTexts();

    // The 32-bit key and sensor state (bit 31 stop key, 30 start key, 29 power key, 1 the
    // registration sensor).
    std::uint32_t ReadSensorState();
    // Bit 0 of data type 8Bh.
    bool ReadStateFlag();
    // The 16 bytes of data type 99h.
    CMsgBuffer ReadScannerInformation();

    // Device name and version of component index; false (texts unchanged) when the scanner
    // answers all zero or the read fails.
    bool ReadComponentVersion(std::uint16_t index, std::string& device, std::string& version);
    struct Component {
        std::string device;
        std::string version;
    };
    // The same read for callers that must tell the end of the list from a failure: nullopt
    // when the scanner has no component at index (an all-zero answer, or the index refused
    // as an invalid field); any other failure is thrown.
    std::optional<Component> ReadComponent(std::uint16_t index);
    // Time and code texts of up to count records, as many as the scanner returned. A
    // transfer that ends inside a record was cut short on the way and is a command error.
    void ReadErrorLog(int count, std::vector<std::string>& times, std::vector<std::string>& codes);

    // ---- Service data pages -------------------------------------------------------------

    void ReadServiceData(CServiceData& page);
    void WriteServiceData(const CServiceData& page);
    void ReadServiceUserData(CServiceUserData& page);
    void WriteServiceUserData(const CServiceUserData& page);

    // Field operations; every set reads the whole page, changes the field and writes the
    // page back, so no other field changes.
    std::uint32_t ReadTotalCount();
    void SetTotalCount(std::uint32_t value);
    std::uint32_t ReadSecondCounter();
    void SetSecondCounter(std::uint32_t value);
    void ClearCounters();
    std::string ReadSerialNumber();
    // Stores exactly the 16 bytes of the field.
    void SetSerialNumber(const std::array<Byte, 16>& field);
    // Stores at most 15 characters padded with zero bytes, so the field stays terminated.
    void SetSerialNumberText(std::string_view text);
    // The bytes at 60 and 62.
    void ReadSensorTypeBytes(Byte& sensorType, Byte& secondTypeByte);
    std::int32_t ReadSensorPositionCorrection();
    void SetSleepTime(std::uint32_t value);
    void SetUserScaleRate(std::uint16_t value);
    void SetAutoPowerOffTime(std::uint32_t value);

    // ---- Flash --------------------------------------------------------------------------

    // The scanner's flash map; null before the first Identify.
    CFlashMap* GetFlashMap() const { return flashMap_.Get(); }
    void EraseBlock(std::uint32_t address);
    void EraseBlock(const CAddressData& record);
    // Pieces of at most kFlashChunkSize bytes, without progress texts. Every flash transfer
    // ends its pieces at block boundaries too: the scanner refuses a piece that spans two
    // blocks.
    void WriteChunks(std::uint32_t address, const CMsgBuffer& buffer);
    // The record's bytes in pieces, each followed by a progress text.
    void WriteFlash(const CAddressData& record);
    void EraseAndWriteFlash(const CAddressData& record);
    // Fills the record's buffer (its length decides how much) in pieces with progress texts.
    void ReadFlash(CAddressData& record);

    static constexpr std::size_t kFlashChunkSize = 1024;
    // The length of the next flash piece at address with remaining bytes to go: at most
    // kFlashChunkSize, and not past the end of the flash block holding address.
    std::size_t FlashPieceLength(std::uint32_t address, std::size_t remaining) const;

    // ---- Window and scan-mode definitions (CScannerScanSetup.cpp) ------------------------

    // SET WINDOW for side 0 (front) or 1 (back) from this object's settings or the given
    // ones. A settings record with a resolution of 0 is refused with a CCmdError.
    void SetWindow(int side);
    void SetWindow(int side, const tagSETTING& setting);
    // Scan-mode pages 32h (sides, flag, data order), 36h (filters) and 30h (with keepTemplate
    // 1 the page goes out without the record's additional-mode flag).
    void DefineScanMode();
    void DefineFilterScanMode();
    void DefineAdditionalScanMode(int keepTemplate);
    // Page 34h with the imprinter's text, value and two flags.
    void DefineImprinterScanMode(std::string_view text, std::uint16_t value, bool firstFlag,
                                 bool secondFlag);
    // Reads page 32h and sends it back in its reset form; failures are ignored (and a page
    // that could not be read is not sent).
    void ResetScanMode();
    // SCAN for the current acquisition mode and sides.
    void Scan();
    // The working gains, offsets and LED values (E1h), from this object's settings or the
    // given ones; ReadAdjustmentData puts the scanner's values into this object's settings.
    void SendAdjustmentData();
    void SendAdjustmentData(const tagSETTING& setting);
    void ReadAdjustmentData();
    // The colour-mode values page; reading also makes the Gray values the working ones.
    void SendColourModeValues(const tagSETTING& setting);
    void ReadColourModeValues();
    // The working values become the Gray colour-mode values, which are logged and sent
    // with the other colour modes' values.
    void SaveColourModeValues();

    // ---- Where texts go -----------------------------------------------------------------

    // Progress texts of long operations (item 56 string messages) for the window that
    // shows them.
    CMessageQueue& ProgressQueue() { return progressQueue_; }
    void SetLogWriter(LogWriter writer) { logWriter_ = std::move(writer); }

    // The clock every wait of the scanner's procedures measures and sleeps on (paper waits,
    // polls, settling times). The steady clock unless set; a simulated scanner's tests hand
    // it the simulator's clock, so that waits pass in simulated time. Not owned: it must
    // outlive its use here.
    IWaitClock& WaitClock() const { return *waitClock_; }
    void SetWaitClock(IWaitClock& clock) { waitClock_ = &clock; }

    // Called before every command the scanner object sends; it may throw (a CCmdError) to
    // abandon the work between two commands, so that the scanner is never left in the middle
    // of one. Set and cleared while no other thread sends commands; empty: no check.
    using CommandGate = std::function<void()>;
    void SetCommandGate(CommandGate gate) { commandGate_ = std::move(gate); }

protected:
    static constexpr Byte kInquiryLength = 36;

    // Writes a log line when a log writer is set.
    void Log(const std::string& line) const;
    // Logs the text and puts it on the progress queue.
    void PostProgress(const std::string& text);

private:
    CCommandObject* ActiveTransportObject() const;
    // Passes a transport's command error through the refinement, then on to the caller;
    // an error that says nothing of its cause gets what happened to which command.
    template <typename Operation>
    int Refined(const CCDB& cdb, std::size_t length, Operation&& operation);

    void SetActiveTransport(Transport transport) {
        activeTransport = transport == Transport::StillImage ? 1 : 0;
    }
    // Read-modify-write of one service page.
    template <typename Change>
    void ChangeServiceData(Change&& change);
    template <typename Change>
    void ChangeServiceUserData(Change&& change);
    void ReadCapabilitiesIntoSettings();
    void SetMeasurementUnit();

    std::unique_ptr<CCommandObject> stillImage_;
    std::unique_ptr<CCommandObject> aspi_;
    std::vector<std::string> deviceNames_;
    CommandGate commandGate_;

    std::string identification_;
    std::string firmwareRevision_;
    std::string productLabel_;
    bool bootMode_ = false;
    bool normalFirmware_ = false;
    bool scanSettingsRead_ = false;
    CFlashMapPtr flashMap_;
    int sensorType_ = 0;
    bool verboseLog_ = false;
    CScannerProfileSettings profileSettings_;

    CMessageQueue progressQueue_{false};
    LogWriter logWriter_;
    IWaitClock* waitClock_ = &IWaitClock::Steady();
};
