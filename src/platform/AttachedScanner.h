#pragma once

#include <cstdint>
#include <optional>
#include <string>

// One HXD-118 the device list found, as far as the system says without opening it.
struct AttachedScanner {
    enum class Link { Usb, ScsiGeneric, Simulated };
    enum class Program { Unknown, Normal, Boot };

    Link link = Link::Usb;
    // USB: bus and port path as the kernel names the device ("1-4.2"); SCSI generic: the
    // SCSI address host:channel:target:lun ("2:0:0:0"); the simulated scanner: "sim".
    std::string busPath;
    // The device node ("/dev/bus/usb/001/004", "/dev/sg2"); empty for the simulated scanner.
    std::string node;
    // The USB ids (of the USB device itself, or of the USB device a SCSI generic node sits
    // on); nullopt where there is no USB device behind it.
    std::optional<std::uint16_t> vendorId;
    std::optional<std::uint16_t> productId;
    // USB: the manufacturer and product strings; SCSI: the INQUIRY vendor and model.
    std::string vendor;
    std::string product;
    // The firmware revision the kernel read with its INQUIRY (SCSI only; empty otherwise).
    std::string revision;
    // The serial number where the system has it cached (the USB serial number string);
    // empty where it could only be read by talking to the scanner.
    std::string serial;
    // Whether this user may read and write the node; nullopt when the node is missing.
    std::optional<bool> mayOpen;
    // Decided as the scanner object decides it: a revision beginning with "B" is the boot
    // program's. Unknown where no revision can be read without opening the scanner.
    Program program = Program::Unknown;
};
