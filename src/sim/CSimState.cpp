/*
 * Builds a new scanner's persistent state from its configuration, counts fed sheets, and moves the
 * state to and from state.json plus the flash blocks in a folder. Byte pages and error records are
 * written as uppercase hex text, and other values as JSON numbers or booleans. Serialized produces
 * the text, and stored_ remembers what the file last held, so Save writes only when the two differ
 * or the file is gone. Load parses into a copy and assigns it only after every field is read.
 */
#include "sim/CSimState.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "sim/CSimFirmwareImage.h"
#include "sim/SimFiles.h"
#include "sim/SimReply.h"

namespace {

using nlohmann::json;
constexpr const char* kStateFile = "state.json";
// A file whose version differs is rejected as damaged; a file without a version reads as 0 and is
// rejected too.
constexpr int kStateVersion = 1;

// Writes two uppercase digits per byte, high nibble first: 0x3A becomes "3A", and an empty span
// gives an empty text.
std::string ToHex(std::span<const Byte> bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (Byte b : bytes) {
        text.push_back(kDigits[b >> 4]);
        text.push_back(kDigits[b & 0x0F]);
    }
    return text;
}

// Fills out from a hex text of exactly the right length.
void FromHex(const json& value, std::span<Byte> out, const char* key) {
    if (!value.is_string()) {
        throw std::runtime_error(std::string(key) + " is not a hex text");
    }
    const std::string text = value.get<std::string>();
    // The text must be exactly twice the target size, so the 64-byte double-feed page needs 128
    // characters.
    if (text.size() != out.size() * 2) {
        throw std::runtime_error(std::string(key) + " has the wrong length");
    }
    // Both letter cases are accepted, so a hand-edited lowercase file still loads. Any other
    // character throws.
    auto digit = [key](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        throw std::runtime_error(std::string(key) + " holds a character that is not hex");
    };
    for (std::size_t i = 0; i < out.size(); ++i) {
        // For example, "3a" becomes 3*16 + 10 = 58.
        out[i] = static_cast<Byte>(digit(text[2 * i]) * 16 + digit(text[2 * i + 1]));
    }
}

}  // namespace

CSimState::CSimState(const CSimConfig& config) {
    SimReply::Put32(serviceData, kSensorCorrectionOffset,
                    static_cast<std::uint32_t>(config.sensorPositionCorrection));
    // Counters are written after the sensor correction, so a counter at an overlapping offset
    // overwrites it.
    for (const auto& [offset, value] : config.counters) {
        SimReply::Put32(serviceData, static_cast<std::size_t>(offset), value);
    }
    serviceData[kSensorTypeOffset] = config.sensorType;
    serviceData[kSensorTypeSecondOffset] = config.sensorTypeSecond;
    // A serial longer than 16 bytes is cut to 16. A shorter one leaves the rest of the field as it
    // was.
    std::copy_n(config.serial.begin(), std::min(config.serial.size(), kSerialSize),
                serviceData.begin() + kSerialOffset);
    SimReply::Put32(serviceUserData, kSleepTimeOffset, config.sleepTime);
    SimReply::Put32(serviceUserData, kMaxDocumentLengthOffset, config.maxDocumentLength);
    SimReply::Put16(serviceUserData, kUserScaleRateOffset, config.userScaleRate);
    SimReply::Put32(serviceUserData, kPowerOffTimeOffset, config.powerOffTime);
    scaleRate = config.scaleRate;
    feedSensorReference =
        static_cast<std::uint16_t>((config.feedSensorEmpty + config.feedSensorPaper) / 2);
    // Each 12-byte record holds the year at bytes 0..1, month to second at bytes 2..6, byte 7
    // zero, and up to four code bytes at 8..11.
    for (const auto& e : config.errorLog) {
        std::array<Byte, kErrorRecordSize> record{};
        SimReply::Put16(record, 0, e.year);
        record[2] = e.month;
        record[3] = e.day;
        record[4] = e.hour;
        record[5] = e.minute;
        record[6] = e.second;
        std::copy_n(e.code.begin(), std::min<std::size_t>(e.code.size(), 4), record.begin() + 8);
        errorLog.push_back(record);
    }
    if (config.factoryFirmware) {
        flash.Install(CSimFirmwareImage::kHeaderAddress, CSimFirmwareImage::Factory());
    }
    // Set exactly when the flash, after any factory install, holds nothing bootable.
    bootProgram = !CSimFirmwareImage::Bootable(flash);
}

void CSimState::CountSheet() {
    for (std::size_t offset : kSheetCounterOffsets) {
        // Adds one to each of the three 32-bit counters.
        SimReply::Put32(serviceData, offset, SimReply::Get32(serviceData, offset) + 1);
    }
}

bool CSimState::Exists(const std::filesystem::path& folder) {
    std::error_code ignored;
    // A failed filesystem query counts as a missing file instead of throwing.
    return std::filesystem::exists(folder / kStateFile, ignored);
}

void CSimState::Load(const std::filesystem::path& folder) {
    // The flash is loaded first, even when state.json is missing or later turns out damaged.
    flash.Load(folder);
    if (!Exists(folder)) {
        // With no file, the next Save must write one.
        stored_.clear();
        return;
    }
    const auto path = folder / kStateFile;
    const std::optional<std::string> text = SimFiles::ReadText(path);
    if (!text) {
        // This error is thrown outside the try, so it leaves stored_ as it was.
        throw std::runtime_error("simulator state " + path.string() + ": cannot be read");
    }
    try {
        const json root = json::parse(*text);
        if (root.value("version", 0) != kStateVersion) {
            throw std::runtime_error("unknown version");
        }
        CSimState loaded = *this;  // only a fully read file replaces the state
        FromHex(root.at("serviceData"), loaded.serviceData, "serviceData");
        FromHex(root.at("serviceUserData"), loaded.serviceUserData, "serviceUserData");
        const json& reg = root.at("registration");
        // Exactly three entries are required, read in the order kCentre, kLeft, kRight.
        if (!reg.is_array() || reg.size() != 3) {
            throw std::runtime_error("registration must hold three positions");
        }
        for (std::size_t i = 0; i < 3; ++i) {
            loaded.registration[i].off = reg[i].at("off").get<std::int16_t>();
            loaded.registration[i].onNegated = reg[i].at("onNegated").get<std::int16_t>();
        }
        loaded.fbOffset = root.at("fbOffset").get<std::int16_t>();
        loaded.imprinterTrailing = root.at("imprinterTrailing").get<std::int16_t>();
        loaded.imprinterLeading = root.at("imprinterLeading").get<std::int16_t>();
        loaded.scaleRate = root.at("scaleRate").get<std::uint16_t>();
        loaded.feedSensorReference = root.at("feedSensorReference").get<std::uint16_t>();
        FromHex(root.at("dfdPage"), loaded.dfdPage, "dfdPage");
        FromHex(root.at("colourModePage"), loaded.colourModePage, "colourModePage");
        FromHex(root.at("adjustmentPage"), loaded.adjustmentPage, "adjustmentPage");
        // Clears the copied log so the file's records replace the ones from construction; each
        // record must be 24 hex characters.
        loaded.errorLog.clear();
        for (const json& record : root.at("errorLog")) {
            std::array<Byte, kErrorRecordSize> bytes{};
            FromHex(record, bytes, "errorLog");
            loaded.errorLog.push_back(bytes);
        }
        loaded.bootProgram = root.at("bootProgram").get<bool>();
        // A hand-made file in another spelling holds the same state: no reason to rewrite it.
        loaded.stored_ = loaded.Serialized();
        *this = std::move(loaded);
    } catch (const std::exception& e) {
        // The file is not what this state last wrote: the next save must replace it.
        stored_.clear();
        // Wraps every failure, such as a parse error, a missing key or a bad hex text, together
        // with the file's path.
        throw std::runtime_error("simulator state " + path.string() + " is damaged: " + e.what());
    }
}

void CSimState::Save(const std::filesystem::path& folder) {
    // Serialized runs on every save; comparing it with stored_ avoids rewriting an unchanged file.
    std::string text = Serialized();
    if (text != stored_ || !Exists(folder)) {
        SimFiles::WriteAtomically(folder / kStateFile, text);
        stored_ = std::move(text);
    }
    // Called on every save, whether or not state.json was written.
    flash.Save(folder);
}

std::string CSimState::Serialized() const {
    // nlohmann::json keeps object keys sorted, so equal values always give equal text, and the
    // comparison in Save relies on this.
    json root;
    root["version"] = kStateVersion;
    root["serviceData"] = ToHex(serviceData);
    root["serviceUserData"] = ToHex(serviceUserData);
    json reg = json::array();
    for (const auto& r : registration) {
        reg.push_back({{"off", r.off}, {"onNegated", r.onNegated}});
    }
    root["registration"] = reg;
    root["fbOffset"] = fbOffset;
    root["imprinterTrailing"] = imprinterTrailing;
    root["imprinterLeading"] = imprinterLeading;
    root["scaleRate"] = scaleRate;
    root["feedSensorReference"] = feedSensorReference;
    root["dfdPage"] = ToHex(dfdPage);
    root["colourModePage"] = ToHex(colourModePage);
    root["adjustmentPage"] = ToHex(adjustmentPage);
    json log = json::array();
    for (const auto& record : errorLog) {
        log.push_back(ToHex(record));
    }
    root["errorLog"] = log;
    root["bootProgram"] = bootProgram;
    // Indented by two spaces and ending in a newline. A file read in another spelling is compared
    // against this form.
    return root.dump(2) + "\n";
}
