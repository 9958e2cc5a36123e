#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Looks for HXD-118 scanners that are attached but that this user may not open: on a
// machine without the udev rules that give the logged-in user the scanner, only root can
// open it, and "No Devices Found." alone would send the user looking for a cable.
//
// A USB scanner (the maker's vendor ids, product 0118) counts when libusb refuses to open it
// for lack of access; a SCSI generic node counts when sysfs names the scanner as its device
// (vendor NORVEL, product HXD-118) and opening the node is refused (EACCES, EPERM). Other
// failures to open (a scanner another program holds, one that went away) are not access
// problems and are not reported here.
class CScannerAccessProbe {
public:
    struct Places {
        std::filesystem::path sysfs = "/sys";  // for the SCSI generic nodes' devices
        std::filesystem::path dev = "/dev";
    };

    CScannerAccessProbe() = default;
    explicit CScannerAccessProbe(Places places) : places_(std::move(places)) {}

    // Where each scanner found is, for a message: "USB 1-4" (bus and port path), "/dev/sg2".
    std::vector<std::string> Inaccessible(bool usb, bool scsiGeneric) const;

    std::vector<std::string> InaccessibleUsb() const;
    std::vector<std::string> InaccessibleScsiGeneric() const;

    // The explanation shown under "No Devices Found." when Inaccessible found any: %1 the
    // places joined by ", ", %2 the udev rules file. Which text depends on whether the
    // rules file is installed.
    static const char* ExplanationTemplate(bool rulesInstalled);
    // The explanation in English with its places filled in; empty when nothing was found.
    static std::string Explanation(const std::vector<std::string>& places,
                                   const std::filesystem::path& rulesFile);

private:
    Places places_;
};
