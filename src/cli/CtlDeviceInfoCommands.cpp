/*
 * Implements the identify, reset, versions, errorlog and sensors commands, each reading from the
 * context's scanner and printing a JSON result and a matching text table through context.Print.
 * Identify and reset share PrintIdentity; reset first runs ResetAndWait, which drives
 * CWaitDeviceArrivalLogic with callbacks that reset, close and reconnect the scanner. ResetAndWait
 * also chooses how the wait is shown, and turns an interrupt, a failed reset or a scanner that did
 * not return into CCmdError. Text that comes from the scanner passes through Printable before it
 * reaches the text output.
 */
#include <optional>
#include <sstream>

#include "Scanner/CScannerCorvid.h"
#include "base/CInterruptFlag.h"
#include "base/Translate.h"
#include "cli/CCtlArguments.h"
#include "cli/CCtlContext.h"
#include "cli/CCtlWaitProgressClock.h"
#include "cli/CtlCommands.h"
#include "cli/CtlParse.h"
#include "cli/CtlText.h"
#include "commands/Commands.h"
#include "commands/SensorState.h"
#include "device/CCmdError.h"
#include "device/CWaitDeviceArrivalLogic.h"
#include "device/IWaitClock.h"
#include "service/HexText.h"
#include "service/ScannerReport.h"

namespace ctl {

namespace {

// Combines ScannerReport::Identity with values read directly from the scanner. vendor, product and
// transport must be JSON strings, since get<std::string> throws on any other type.
void PrintIdentity(CCtlContext& context) {
    CScannerCorvid& scanner = context.Scanner();
    // Whether the scanner is simulated is judged only by the device option being "sim".
    const bool simulated = context.Options().device == "sim";
    const std::string& identification = scanner.IdentificationText();
    const nlohmann::json result = ScannerReport::Identity(scanner, simulated);
    const nlohmann::json& serial = result["serial"];
    const nlohmann::json& totalCount = result["total_count"];

    // Serial number and total count may be unread: null shows "(not read)", a string is made
    // printable, and any other value, e.g. the number 1500, is dumped as "1500".
    auto orUnknown = [](const nlohmann::json& value) {
        if (value.is_null()) {
            return std::string("(not read)");
        }
        return value.is_string() ? Printable(value.get<std::string>()) : value.dump();
    };
    std::ostringstream text;
    text << "Scanner:        " << Printable(identification)
         << (simulated ? "   ** SIMULATED SCANNER **" : "") << '\n'
         << "Model:          " << Printable(scanner.ModelLabel()) << '\n'
         << "Vendor:         " << Printable(result["vendor"].get<std::string>()) << '\n'
         << "Product:        " << Printable(result["product"].get<std::string>()) << '\n'
         << "Revision:       " << Printable(scanner.FirmwareRevision()) << '\n'
         << "Program:        " << (scanner.IsBootMode() ? "boot program" : "normal firmware")
         << '\n'
         << "Serial number:  " << orUnknown(serial) << '\n'
         << "Total count:    " << orUnknown(totalCount) << '\n'
         << "Device:         " << Printable(scanner.DeviceName()) << " ("
         << result["transport"].get<std::string>() << ")\n"
         << "Simulated:      "
         << (simulated ? "yes, the simulated HXD-118 built into the tool" : "no") << '\n';
    context.Print(result, text.str());
}

void Identify(CCtlContext& context, const CCtlArguments&) {
    PrintIdentity(context);
}

void Reset(CCtlContext& context, const CCtlArguments&) {
    ResetAndWait(context);
    PrintIdentity(context);
}

void Versions(CCtlContext& context, const CCtlArguments&) {
    const nlohmann::json result = ScannerReport::Components(context.Scanner());
    std::ostringstream text;
    text << "Device            Version\n";
    for (const auto& component : result["components"]) {
        const std::string device = Printable(component["device"].get<std::string>());
        // Pads the device name to column 18: "MAIN" (4 characters) gets 14 spaces, and a name of
        // 18 or more characters gets one space.
        text << device << std::string(device.size() < 18 ? 18 - device.size() : 1, ' ')
             << Printable(component["version"].get<std::string>()) << '\n';
    }
    context.Print(result, text.str());
}

// The device check window reads 64 records; the command's length field holds 12 x COUNT
// in 16 bits.
constexpr std::uint64_t kDefaultErrorLogCount = 64;
constexpr std::uint64_t kMaxErrorLogCount = commands::kMaxErrorLogRecords;

void ErrorLog(CCtlContext& context, const CCtlArguments& arguments) {
    const auto countText = arguments.Optional(0);
    // A given COUNT must be decimal within 1..kMaxErrorLogCount; without one, 64 records are asked
    // for.
    const int count =
        static_cast<int>(countText ? ParseDecimal(*countText, "COUNT", 1, kMaxErrorLogCount)
                                   : kDefaultErrorLogCount);
    std::vector<std::string> times;
    std::vector<std::string> codes;
    context.Scanner().ReadErrorLog(count, times, codes);

    const nlohmann::json result = ScannerReport::ErrorLog(times, codes);
    std::ostringstream text;
    text << "Error Code  Time\n";
    // Walks only as far as the shorter of the two lists, so a time or code without a partner is
    // not printed.
    for (std::size_t i = 0; i < times.size() && i < codes.size(); ++i) {
        const std::string code = Printable(codes[i]);
        text << code << std::string(code.size() < 12 ? 12 - code.size() : 1, ' ')
             << Printable(times[i]) << '\n';
    }
    // The "(no records)" marker follows the JSON records, not the two vectors.
    if (result["records"].empty()) {
        text << "(no records)\n";
    }
    context.Print(result, text.str());
}

void Sensors(CCtlContext& context, const CCtlArguments&) {
    const std::uint32_t state = context.Scanner().ReadSensorState();

    nlohmann::json bits = nlohmann::json::array();
    std::ostringstream text;
    text << "Sensor state: " << HexText::Format(state, 8) << "h\n";
    // Each named bit gets a row; bit numbers below 10 gain a space so "bit  3" lines up with "bit
    // 12", and names are padded to 22 columns.
    for (const auto& named : SensorState::kNamedBits) {
        const bool set = SensorState::IsSet(state, named.bit);
        bits.push_back({{"bit", named.bit}, {"name", named.name}, {"set", set}});
        text << "  bit " << (named.bit < 10 ? " " : "") << named.bit << "  " << named.name
             << std::string(22 - std::string(named.name).size(), ' ') << (set ? "1" : "0") << '\n';
    }
    nlohmann::json setBits = nlohmann::json::array();
    // set_bits lists every set bit, named or not, from 31 down to 0; a state with bits 4 and 0 set
    // gives [4, 0].
    for (int bit = 31; bit >= 0; --bit) {
        if (SensorState::IsSet(state, bit)) {
            setBits.push_back(bit);
        }
    }
    // state goes out as a number and state_hex as 8 hex digits.
    context.Print({{"state", state},
                   {"state_hex", HexText::Format(state, 8)},
                   {"bits", bits},
                   {"set_bits", setBits}},
                  text.str());
}

}  // namespace

// Builds the device information commands; among them, only reset sets a level requirement here.
std::vector<CCtlCommand> DeviceInfoCommands() {
    std::vector<CCtlCommand> commands;
    commands.push_back(
        {{"identify"},
         "",
         "who the scanner is (says when it is simulated)",
         "Connects, identifies the scanner (inquiry) and reads its serial number and\n"
         "total count. The simulated scanner always says so.\n"
         "JSON keys: vendor, product, revision, identification, model, boot_mode,\n"
         "serial, total_count, device_name, transport, simulated.",
         {},
         0,
         0,
         Identify});
    commands.push_back(
        {{"reset"},
         "",
         "reset the scanner and wait until it is back",
         "Sends the reset (Reselect); the scanner drops off the bus. The first\n"
         "attempt to connect again comes 12 s after the reset; a scanner that has not\n"
         "come back within 2 minutes is a command error. Prints what identify prints.",
         {},
         0,
         0,
         Reset});
    // No window has a reset of its own (the F1 sequence and the firmware load end with one);
    // it loses the scanner's working values and breaks off what it does, but nothing that it
    // keeps, so any key will do.
    commands.back().level = CCtlLevelRequirement::AtLeast(UserLevel::Service);
    commands.push_back({{"versions"},
                        "",
                        "the components and their firmware versions",
                        "Lists components until the scanner has no more. A read that fails\n"
                        "(also in the boot program) is a command error, not a shorter list.\n"
                        "JSON: components, a list of {device, version}.",
                        {},
                        0,
                        0,
                        Versions});
    commands.push_back({{"errorlog"},
                        "[COUNT]",
                        "the error log (default 64 records)",
                        "COUNT: how many records to ask for, 1.." +
                            std::to_string(kMaxErrorLogCount) +
                            "; the scanner may return fewer. A transfer\n"
                            "that ends inside a record is a command error.\n"
                            "A record without a time shows \"No Time\".\n"
                            "JSON: records, a list of {time, code}.",
                        {},
                        0,
                        1,
                        ErrorLog});
    commands.push_back({{"sensors"},
                        "",
                        "the 32-bit sensor state and its named bits",
                        "JSON: state (number), state_hex, bits (a list of {bit, name, set}) and\n"
                        "set_bits (every bit that is 1).",
                        {},
                        0,
                        0,
                        Sensors});
    return commands;
}

// Returns only once the scanner is reset and reconnected; every other outcome throws CCmdError.
void ResetAndWait(CCtlContext& context) {
    CScannerCorvid& scanner = context.Scanner();
    std::optional<CCmdError> resetError;
    CWaitDeviceArrivalLogic wait({
        [&] {
            try {
                scanner.Reselect();
            } catch (const CCmdError& error) {
                resetError = error;
                throw;
            }
        },
        [&] { context.CloseScanner(); },
        [&] { return context.Reconnect(); },
    });
    IWaitClock* given = context.Environment().waitClock;
    // The environment's wait clock is used when one is set, else the steady clock.
    IWaitClock& clock = given != nullptr ? *given : IWaitClock::Steady();
    CWaitDeviceArrivalLogic::Result result;
    // A terminal on stderr, when not quiet, gets a live progress line bounded by the time limit;
    // plain progress mode gets one line naming the limit; otherwise the wait is silent.
    if (context.Environment().stderrIsTerminal && !context.Options().quiet) {
        context.Err() << "Resetting the scanner and waiting for it to come back...\n";
        CCtlWaitProgressClock shown(clock, context.Err(), "Waiting for the scanner",
                                    std::chrono::duration_cast<std::chrono::seconds>(
                                        CWaitDeviceArrivalLogic::kDefaultTimeLimit),
                                    context.ProgressMode());
        result = wait.Run(context.Arrivals(), shown);
    } else if (context.ProgressMode() == CCtlProgress::Mode::kPlain) {
        // A log says what the tool waits for, once.
        context.Err() << "Resetting the scanner and waiting for it to come back (at most "
                      << std::chrono::duration_cast<std::chrono::seconds>(
                             CWaitDeviceArrivalLogic::kDefaultTimeLimit)
                             .count()
                      << " s)...\n"
                      << std::flush;
        result = wait.Run(context.Arrivals(), clock);
    } else {
        result = wait.Run(context.Arrivals(), clock);
    }
    if (CInterruptFlag::Raised()) {
        // Asked to stop: no further wait, and what the scanner was left doing is said, as
        // every interrupted command does, instead of a missing scanner.
        context.ShowFailure(CCtlContext::InterruptedText());
        // The message depends on whether the scanner came back and whether the reset had been
        // sent.
        if (result == CWaitDeviceArrivalLogic::Result::Connected) {
            context.Err() << "The scanner was reset and is back.\n";
        } else if (wait.ResetSent()) {
            context.Err() << "The scanner was reset and restarts on its own; 'hxd118ctl "
                             "identify' shows when it is back.\n";
        } else {
            context.Err() << "The scanner was not reset; 'hxd118ctl reset' resets it.\n";
        }
        context.Err() << std::flush;
        throw CCmdError(CCtlContext::InterruptedText());
    }
    // A failed reset rethrows the scanner's own error; ResetFailed with no recorded error falls
    // through to the generic error below.
    if (result == CWaitDeviceArrivalLogic::Result::ResetFailed && resetError) {
        throw *resetError;
    }
    // Any result other than Connected ends as "No Devices Found.".
    if (result != CWaitDeviceArrivalLogic::Result::Connected) {
        throw CCmdError(TranslateText("No Devices Found."));
    }
}

}  // namespace ctl
