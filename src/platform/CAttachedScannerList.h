#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/AttachedScanner.h"

// Lists the HXD-118 scanners this machine sees, for a technician's "what is attached here?":
// USB devices with the maker's vendor ids and the model's product id, and SCSI generic nodes
// whose device the kernel names NORVEL HXD-118.
//
// Everything comes from sysfs attributes (which the kernel filled when the device arrived)
// and from the access rights of the nodes in /dev: no node is opened and no interface is
// claimed, so the list never disturbs a program that is using a scanner, and it can be asked
// while one is. What the kernel does not keep (the serial number behind SCSI, the program a
// USB scanner runs) is left unknown rather than asked of the scanner. Names read from sysfs
// are checked against the form the kernel gives them before they become part of a path.
class CAttachedScannerList {
public:
    struct Places {
        std::filesystem::path sysfs = "/sys";
        std::filesystem::path dev = "/dev";
    };

    CAttachedScannerList() = default;
    explicit CAttachedScannerList(Places places) : places_(std::move(places)) {}

    // USB scanners first (by bus path), then SCSI generic nodes (by node number).
    std::vector<AttachedScanner> Find() const;

    std::vector<AttachedScanner> FindUsb() const;
    std::vector<AttachedScanner> FindScsiGeneric() const;

    // The simulated scanner, which is always there to be chosen with --device sim.
    static AttachedScanner Simulated();

private:
    Places places_;
};
