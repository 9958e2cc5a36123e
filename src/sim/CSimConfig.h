#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/CMsgBuffer.h"
#include "sim/SimImaging.h"
#include "sim/SimSense.h"

// The simulated scanner's configuration: identity, the initial values of a new state folder,
// the double-feed sensor model, faults and the scripted operator. Read from a JSON file whose
// keys docs/simulator.md describes; every key is optional.
class CSimConfig {
public:
    struct Component {
        std::string name;     // at most 16 characters
        std::string version;  // at most 8 characters
    };
    struct ErrorRecord {
        // Year 0 means a record without time.
        std::uint16_t year = 0;
        Byte month = 0, day = 0, hour = 0, minute = 0, second = 0;
        std::string code;  // four characters
    };

    enum class FaultKind { Sense, HardwareError, Disconnect, FlashWriteLost, ShortRead };
    struct Fault {
        FaultKind kind = FaultKind::Sense;
        // Which command counts: operation code, plus the data type code (28h, 2Ah) or the
        // sub-code (FFh) when `sub` is set. A disconnect counts every command instead.
        Byte operationCode = 0;
        std::optional<Byte> sub;
        int use = 1;                     // fires on the use-th use (1 = the first)
        int times = 1;                   // ... and on the times - 1 uses after it
        SimSenseCondition sense{};       // Sense
        std::uint32_t hardwareCode = 0;  // HardwareError: the diagnostic result code
        std::size_t shortBytes = 0;      // ShortRead: bytes actually sent
    };

    enum class OperatorAction {
        PressKey,
        BounceKey,
        PaperOnTray,
        CoverOpen,
        PaperJam,
        DoubleFeed,
        RegistrationSensorCovered,
        ExitSensorCovered,
        FeedByHand,
        BlankSheets
    };
    struct OperatorStep {
        long long atMs = 0;
        OperatorAction action = OperatorAction::PressKey;
        int bit = 31;              // PressKey, BounceKey: the sensor-state bit
        bool value = true;         // the others: the state set at atMs
        long long durationMs = 0;  // > 0: the state reverts after this long (BounceKey: the
                                   // hold that follows the bounces, if any)
        // BounceKey: that many short contacts of onMs with offMs gaps before the hold.
        int count = 3;
        long long onMs = 5;
        long long offMs = 5;
    };

    // Identity.
    std::string vendor = "NORVEL";
    std::string product = "HXD-118";
    std::string revision = "1.20";
    std::string bootRevision = "B1.0";
    std::vector<Component> components{
        {"MAIN", "1.20"}, {"DFD SUB", "0.52"}, {"FPGA", "2.03"}, {"BOOT", "1.00"}};

    // Initial non-volatile values of a new state folder.
    std::string serial = "SIM00001";
    std::map<int, std::uint32_t> counters;  // by offset in the service data page
    Byte sensorType = 0;
    Byte sensorTypeSecond = 0;
    std::int32_t sensorPositionCorrection = 0;  // micrometres
    std::uint32_t sleepTime = 15;
    std::uint32_t maxDocumentLength = 863600;  // micrometres
    std::uint32_t powerOffTime = 14400000;
    std::uint16_t userScaleRate = 32768;
    std::uint16_t scaleRate = 32768;
    std::vector<ErrorRecord> errorLog;

    // Inputs that no command sets.
    std::array<Byte, 16> adChannels{0x80, 0x80, 0x00, 0x00, 0x7F, 0x3C, 0x52, 0x91,
                                    0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80};
    std::uint16_t feedSensorEmpty = 40;   // feed sensor reading without paper
    std::uint16_t feedSensorPaper = 180;  // ... with a sheet on the tray
    // Double-feed sensor at the entry sensor. With a sheet over it the light reading
    // falls as the light value (an attenuation) rises, faster at first:
    // readingAtZero x exp(-value x readingPerStep / readingAtZero); with no sheet it reads
    // emptyReading. The detection value is reported in the status. On every sheet that
    // passes it measures the coefficient
    //   slope x (base x exp(-(thickness x sheets - page thickness) / attenuation) - target)
    // plus noise, where the target and the page thickness come from the double-feed page.
    int dfdReadingAtZero = 200;
    double dfdReadingPerStep = 1.0;
    int dfdEmptyReading = 18;
    Byte dfdDetectionValue = 96;
    int dfdCoefficientBase = 203;
    double dfdCoefficientSlope = 0.9;
    double dfdPaperThicknessUm = 100.0;
    double dfdAttenuationUm = 150.0;
    double dfdNoise = 0.8;
    // The paper path: sheet speed while the main motor runs, and where the sensors sit
    // along the path (mm from the pick roller). The reference plate lies under the image
    // sensors at plateMm.
    struct PaperPath {
        double speedMmPerS = 250.0;
        double entryMm = 12.0;
        double registrationMm = 35.0;
        double plateMm = 60.0;
        double exitMm = 95.0;
    } paperPath;
    // Analog channels that vary in time: channel (0..15) = its adChannels value + amplitude x
    // sin(2 pi t / period).
    struct AdWave {
        int channel = 0;
        double amplitude = 0.0;
        double periodMs = 1000.0;
    };
    std::vector<AdWave> adWaves;
    // Time every command takes on the simulator's clock (tests' manual clocks move by it).
    long long commandLatencyMs = 0;
    // The LEDs stay lit this long after the last command, then go dark and cool.
    long long ledIdleOffMs = 300000;
    std::vector<std::string> pendingTexts;  // 8-byte texts READ 84h hands out once each
    // The light path, the chart sheet that scans see and the planted defects.
    SimImaging imaging;
    // Which random seed drew this unit (CSimPopulation), if any.
    std::optional<std::uint64_t> unitSeed;

    // Flash. A new state folder's flash holds a bootable firmware image unless factoryFirmware
    // is off (then it is erased and the scanner starts in its boot program). What the normal
    // firmware may erase and write: every block but the protected region, nothing, or all.
    enum class FlashAccess { Unprotected, None, All };
    bool factoryFirmware = true;
    FlashAccess normalFirmwareFlashAccess = FlashAccess::Unprotected;

    // Behaviour.
    long long resetDelayMs = 1500;
    // How long a device lock waits for the process holding the scanner to let go.
    long long lockWaitMs = 3000;
    bool commandLogFile = false;
    std::vector<Fault> faults;
    std::vector<OperatorStep> operatorScript;

    // Reads a configuration file; an empty path gives the defaults, and "seed:N" (when no
    // such file exists) the unit drawn from seed N. Throws std::runtime_error
    // naming the file and the offending key for anything it cannot use.
    static CSimConfig Load(const std::filesystem::path& file);
    static CSimConfig Parse(const std::string& jsonText,
                            const std::string& origin = "configuration");
    // Operator steps as the "operator" list writes them (a JSON array), both ways, so that
    // another program can hand steps over in the configuration's own words.
    static std::vector<OperatorStep> ParseOperatorSteps(const std::string& jsonArray,
                                                        const std::string& origin);
    static std::string OperatorStepsText(const std::vector<OperatorStep>& steps);
};
