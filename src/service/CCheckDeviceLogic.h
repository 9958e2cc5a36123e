#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CScanner;

// What the Check Device window shows and does: the components with their firmware
// versions, the serial number and the error log. Everything is read through the scanner
// object; the window only fills its lists from the rows kept here.
class CCheckDeviceLogic {
public:
    // The scanner answers at most this many component indexes.
    static constexpr int kMaxComponents = 100;
    static constexpr int kErrorLogRecords = 64;

    struct Component {
        std::string device;
        std::string version;
    };
    struct ErrorRecord {
        std::string code;
        std::string time;
    };

    using LogWriter = std::function<void(const std::string& line)>;

    explicit CCheckDeviceLogic(CScanner& scanner, LogWriter log = {});

    // Reads the components from index 0 until the first that fails, logging each one.
    const std::vector<Component>& ReadComponents();
    // The serial number text; empty when it cannot be read.
    std::string ReadSerialNumber();
    // Reads the error log afresh. A command error leaves the rows empty and is returned as
    // the text to show.
    std::optional<std::string> UpdateErrorLog();
    // Stores the text as the serial number (at most 15 characters). A command error is
    // returned as the text to show; the caller shows ReadSerialNumber() afterwards either way.
    std::optional<std::string> SetSerialNumber(std::string_view text);

    const std::vector<Component>& Components() const { return components_; }
    const std::vector<ErrorRecord>& ErrorRecords() const { return errors_; }

private:
    CScanner& scanner_;
    LogWriter log_;
    std::vector<Component> components_;
    std::vector<ErrorRecord> errors_;
};
