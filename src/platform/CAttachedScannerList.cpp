/*
 * Finds attached HXD-118 scanners by reading sysfs under places_.sysfs without opening any device,
 * and builds an AttachedScanner for each one, with its node under places_.dev. FindUsb walks the
 * USB device folders and keeps those whose ids match. FindScsiGeneric walks the scsi_generic
 * class, keeps NORVEL HXD-118 models and climbs the real device path to take the ids of a USB
 * device above it. Each list is sorted by the numbers in its bus path and node, and Find puts the
 * USB list first.
 */
#include "platform/CAttachedScannerList.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>

#include "device/NorvelUsbIds.h"
#include "platform/SysfsReading.h"

namespace {

namespace fs = std::filesystem;

// Empty text is false, so "-4" and "1-" fail the checks below.
bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "1-4", "1-4.2": a USB device, not a root hub ("usb1") nor an interface ("1-4:1.0").
bool IsUsbDeviceName(std::string_view name) {
    // "usb1" has no dash and is rejected here.
    const auto dash = name.find('-');
    if (dash == std::string_view::npos || !AllDigits(name.substr(0, dash))) {
        return false;
    }
    std::string_view ports = name.substr(dash + 1);
    // "1-4.2" gives ports "4" then "2", both digits, so it is true; "1-4:1.0" fails on the first
    // part "4:1".
    for (;;) {
        const auto dot = ports.find('.');
        if (!AllDigits(ports.substr(0, dot))) {
            return false;
        }
        if (dot == std::string_view::npos) {
            return true;
        }
        ports = ports.substr(dot + 1);
    }
}

// "2:0:0:0"
bool IsScsiAddress(std::string_view name) {
    int parts = 0;
    for (;;) {
        const auto colon = name.find(':');
        if (!AllDigits(name.substr(0, colon))) {
            return false;
        }
        ++parts;
        if (colon == std::string_view::npos) {
            // "2:0:0:0" has four parts; "2:0:0" has three and "2::0:0" has an empty part, so both
            // fail.
            return parts == 4;
        }
        name = name.substr(colon + 1);
    }
}

std::optional<std::uint16_t> HexId(const std::string& text) {
    // Exactly four hex digits, so "04b8" is read and anything else gives nullopt before stoul
    // could throw.
    if (text.size() != 4 || !std::all_of(text.begin(), text.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) != 0;
        })) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(std::stoul(text, nullptr, 16));
}

std::optional<unsigned> Decimal(const std::string& text) {
    // At most three digits keeps stoul from overflowing, and a number like "1234" gives nullopt,
    // so no node is built.
    if (!AllDigits(text) || text.size() > 3) {
        return std::nullopt;
    }
    return static_cast<unsigned>(std::stoul(text));
}

bool IsHxd118(std::optional<std::uint16_t> vendor, std::optional<std::uint16_t> product) {
    return vendor && product && *product == norvel_usb::kHxd118ProductId &&
           std::find(norvel_usb::kVendorIds.begin(), norvel_usb::kVendorIds.end(), *vendor) !=
               norvel_usb::kVendorIds.end();
}

// Asked of the rights alone: opening even a node nobody uses would run the driver's open.
std::optional<bool> MayOpen(const fs::path& node) {
    if (::access(node.c_str(), R_OK | W_OK) == 0) {
        return true;
    }
    // A missing node gives nullopt; any other failure, such as EACCES, means the user may not open
    // it.
    if (errno == ENOENT || errno == ENOTDIR) {
        return std::nullopt;
    }
    return false;
}

AttachedScanner::Program ProgramOf(const std::string& revision) {
    if (revision.empty()) {
        return AttachedScanner::Program::Unknown;
    }
    // "B…" is the boot program, and any other non-empty revision is the normal one.
    return revision[0] == 'B' ? AttachedScanner::Program::Boot : AttachedScanner::Program::Normal;
}

// The numbers in a bus path, so that "1-10" sorts after "1-9".
std::vector<unsigned long> NumbersIn(const std::string& text) {
    std::vector<unsigned long> numbers;
    std::string digits;
    for (const char c : text + ' ') {
        // Runs are cut at nine digits so that stoul fits, and the trailing space flushes the last
        // run: "1-10 /dev/bus/usb/001/005" gives [1, 10, 1, 5].
        if (c >= '0' && c <= '9' && digits.size() < 9) {
            digits += c;
        } else if (!digits.empty()) {
            numbers.push_back(std::stoul(digits));
            digits.clear();
        }
    }
    return numbers;
}

void SortByBusPath(std::vector<AttachedScanner>& scanners) {
    std::sort(scanners.begin(), scanners.end(),
              [](const AttachedScanner& a, const AttachedScanner& b) {
                  // Vectors compare element by element, so [1, 9] sorts before [1, 10]; the node
                  // breaks ties between equal or empty bus paths, for example sg2 before sg10.
                  return NumbersIn(a.busPath + " " + a.node) < NumbersIn(b.busPath + " " + b.node);
              });
}

}  // namespace

std::vector<AttachedScanner> CAttachedScannerList::Find() const {
    // The two lists are only joined; nothing is merged or dropped between them.
    std::vector<AttachedScanner> found = FindUsb();
    for (auto& scanner : FindScsiGeneric()) {
        found.push_back(std::move(scanner));
    }
    return found;
}

std::vector<AttachedScanner> CAttachedScannerList::FindUsb() const {
    std::vector<AttachedScanner> found;
    std::error_code error;
    // With the error_code overload, an unreadable folder yields no entries instead of throwing.
    for (const auto& entry :
         fs::directory_iterator(places_.sysfs / "bus" / "usb" / "devices", error)) {
        const std::string name = entry.path().filename().string();
        if (!IsUsbDeviceName(name)) {
            continue;
        }
        const fs::path device = entry.path();
        AttachedScanner scanner;
        scanner.vendorId = HexId(SysfsAttribute(device / "idVendor"));
        scanner.productId = HexId(SysfsAttribute(device / "idProduct"));
        if (!IsHxd118(scanner.vendorId, scanner.productId)) {
            continue;
        }
        scanner.link = AttachedScanner::Link::Usb;
        scanner.busPath = name;
        scanner.vendor = SysfsAttribute(device / "manufacturer");
        scanner.product = SysfsAttribute(device / "product");
        scanner.serial = SysfsAttribute(device / "serial");
        const auto bus = Decimal(SysfsAttribute(device / "busnum"));
        const auto number = Decimal(SysfsAttribute(device / "devnum"));
        // Without both numbers the node stays empty and mayOpen stays nullopt.
        if (bus && number) {
            std::array<char, 32> relative{};
            // Bus 1, device 4 gives "bus/usb/001/004".
            std::snprintf(relative.data(), relative.size(), "bus/usb/%03u/%03u", *bus, *number);
            const fs::path node = places_.dev / relative.data();
            scanner.node = node.string();
            scanner.mayOpen = MayOpen(node);
        }
        found.push_back(std::move(scanner));
    }
    SortByBusPath(found);
    return found;
}

std::vector<AttachedScanner> CAttachedScannerList::FindScsiGeneric() const {
    std::vector<AttachedScanner> found;
    std::error_code error;
    // This is made canonical so that the upward walk below, which goes over canonical paths, can
    // stop at it.
    const fs::path devices = fs::weakly_canonical(places_.sysfs / "devices", error);
    for (const auto& entry :
         fs::directory_iterator(places_.sysfs / "class" / "scsi_generic", error)) {
        const std::string name = entry.path().filename().string();
        if (!IsScsiGenericName(name)) {
            continue;
        }
        const fs::path device = entry.path() / "device";
        AttachedScanner scanner;
        scanner.vendor = SysfsAttribute(device / "vendor");
        scanner.product = SysfsAttribute(device / "model");
        // rfind at 0 is a prefix test, so "HXD-118 Plus" matches; the vendor must match exactly.
        if (scanner.vendor != "NORVEL" || scanner.product.rfind("HXD-118", 0) != 0) {
            continue;
        }
        scanner.link = AttachedScanner::Link::ScsiGeneric;
        scanner.revision = SysfsAttribute(device / "rev");
        scanner.program = ProgramOf(scanner.revision);
        std::error_code ignored;
        // On failure, real is empty: busPath stays empty and the parent walk does not run.
        const fs::path real = fs::canonical(device, ignored);
        if (IsScsiAddress(real.filename().string())) {
            scanner.busPath = real.filename().string();
        }
        // A scanner behind a USB bridge: the USB device is one of the SCSI device's parents.
        for (fs::path up = real.parent_path();
             !real.empty() && up.has_relative_path() && up != devices && up != up.parent_path();
             up = up.parent_path()) {
            // The nearest USB-named parent supplies the ids and serial. The walk stops at the
            // devices folder or at the root.
            if (IsUsbDeviceName(up.filename().string())) {
                scanner.vendorId = HexId(SysfsAttribute(up / "idVendor"));
                scanner.productId = HexId(SysfsAttribute(up / "idProduct"));
                scanner.serial = SysfsAttribute(up / "serial");
                break;
            }
        }
        // The node is the scsi_generic entry's own name under places_.dev, such as "sg2".
        const fs::path node = places_.dev / name;
        scanner.node = node.string();
        scanner.mayOpen = MayOpen(node);
        found.push_back(std::move(scanner));
    }
    SortByBusPath(found);
    return found;
}

// It has no node or ids; mayOpen is set to true.
AttachedScanner CAttachedScannerList::Simulated() {
    AttachedScanner scanner;
    scanner.link = AttachedScanner::Link::Simulated;
    scanner.busPath = "sim";
    scanner.vendor = "NORVEL";
    scanner.product = "HXD-118";
    scanner.mayOpen = true;
    return scanner;
}
