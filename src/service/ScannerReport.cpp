/*
 * Builds the JSON objects for identity, components, error log, registration and scale rate,
 * reading from a CScannerCorvid at each call and returning a fresh object. Identity swallows
 * command errors for its two optional reads. Components adds context to a failed read and rethrows
 * it, and Registration and ScaleRate let errors pass unchanged. ErrorLog reads nothing and only
 * pairs the texts it is given.
 */
#include "service/ScannerReport.h"

#include <optional>

#include "Scanner/CScannerCorvid.h"
#include "Scanner/adjust/CRegistrationData.h"
#include "commands/CServiceUserData.h"
#include "device/CCmdError.h"

namespace ScannerReport {

namespace {

// Strips spaces and tabs at both ends; an empty text, or one of only blanks, gives an empty
// string.
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// Cuts a fixed-width field from the identification text. substr clips the length at the end, and
// an offset at or past the end gives an empty field without calling substr.
std::string TextField(const std::string& text, std::size_t offset, std::size_t length) {
    return offset < text.size() ? Trimmed(text.substr(offset, length)) : std::string();
}

}  // namespace

nlohmann::json Identity(CScannerCorvid& scanner, bool simulated) {
    const std::string& identification = scanner.IdentificationText();
    // Stays null in the JSON when the scanner is in boot mode or the read throws.
    nlohmann::json serial = nullptr;
    nlohmann::json totalCount = nullptr;
    if (!scanner.IsBootMode()) {
        try {
            serial = scanner.ReadSerialNumber();
        } catch (const CCmdError&) {
        }
        try {
            totalCount = scanner.ReadTotalCount();
        } catch (const CCmdError&) {
        }
    }
    // The vendor is the first 8 characters and the product the next 16 of the identification text,
    // each trimmed.
    return {
        {"vendor", TextField(identification, 0, 8)},
        {"product", TextField(identification, 8, 16)},
        {"revision", scanner.FirmwareRevision()},
        {"identification", identification},
        {"model", scanner.ModelLabel()},
        {"boot_mode", scanner.IsBootMode()},
        {"serial", serial},
        {"total_count", totalCount},
        {"device_name", scanner.DeviceName()},
        {"transport",
         scanner.ActiveTransport() == CScanner::Transport::StillImage ? "still-image" : "aspi"},
        {"simulated", simulated},
    };
}

nlohmann::json Components(CScannerCorvid& scanner) {
    nlohmann::json components = nlohmann::json::array();
    // At most 100 indices, 0 to 99, are read, and the loop stops at the first index for which
    // ReadComponent answers no value.
    for (std::uint16_t index = 0; index <= 99; ++index) {
        std::optional<CScanner::Component> component;
        try {
            component = scanner.ReadComponent(index);
        } catch (CCmdError& error) {
            // In boot mode the index is not the cause, so the context names the boot program
            // instead; throw; rethrows the same error object with the context added.
            error.AddContext(scanner.IsBootMode()
                                 ? std::string("the scanner runs its boot program")
                                 : "reading component " + std::to_string(index) + " failed");
            throw;
        }
        if (!component) {
            break;
        }
        components.push_back({{"device", component->device}, {"version", component->version}});
    }
    return {{"components", components}};
}

nlohmann::json ErrorLog(const std::vector<std::string>& times,
                        const std::vector<std::string>& codes) {
    nlohmann::json records = nlohmann::json::array();
    // Pairs times and codes by position; when the lists differ in length, the extra entries of the
    // longer one are dropped.
    for (std::size_t i = 0; i < times.size() && i < codes.size(); ++i) {
        records.push_back({{"time", times[i]}, {"code", codes[i]}});
    }
    return {{"records", records}};
}

nlohmann::json Registration(CScannerCorvid& scanner, bool three) {
    const auto single = CRegistrationData(scanner).ReadSingle();
    // The on position is reported as the negation of onNegated; the value comes from a second,
    // separate CRegistrationData read.
    nlohmann::json result = {{"off", single.position.off},
                             {"on", -single.position.onNegated},
                             {"fbOffset", single.fbOffset},
                             {"value", CRegistrationData(scanner).ReadValue()}};
    // With three, the fbOffset from the three-position read replaces the single one.
    if (three) {
        const auto t = CRegistrationData(scanner).ReadThree();
        const auto position = [](const CRegistrationData::Position& p) {
            return nlohmann::json{{"off", p.off}, {"on", -p.onNegated}};
        };
        result["left"] = position(t.left);
        result["centre"] = position(t.centre);
        result["right"] = position(t.right);
        result["fbOffset"] = t.fbOffset;
    }
    return result;
}

nlohmann::json ScaleRate(CScannerCorvid& scanner) {
    const std::uint16_t rate = scanner.ReadScaleRate();
    CServiceUserData user;
    scanner.ReadServiceUserData(user);
    // The user rate comes from the service user data, read into a fresh CServiceUserData.
    return {{"scaleRate", rate}, {"userScaleRate", user.UserScaleRate()}};
}

}  // namespace ScannerReport
