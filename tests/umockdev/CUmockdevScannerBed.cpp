/*
 * Builds a umockdev testbed with a fixed host controller and root hub, and exposes each requested
 * simulated scanner twice. It appears as a USB device whose usbfs node a CUsbfsScannerHandler
 * answers over a bulk port, and as a SCSI device whose sg node a CSgScannerHandler answers. The
 * constructor attaches the ioctl handlers to the node names before any device is added. It then
 * subscribes to each scanner's bus events, so that a disconnect removes the USB device and any
 * other event adds it again. AddUsbDevice and RemoveUsbDevice share busMutex_ and the unit's
 * attached flag.
 */
#include "CUmockdevScannerBed.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "sim/CSimScanner.h"

namespace {

// The sysfs path of the root hub; each scanner's USB device sits directly under it.
constexpr const char* kRootHubSysPath = "/sys/devices/pci0000:00/0000:00:14.0/usb1";

// The USB host controller, whose driver lsusb -t names for the root hub.
constexpr const char* kHostController =
    "P: /devices/pci0000:00/0000:00:14.0\n"
    "E: SUBSYSTEM=pci\n"
    "E: DRIVER=xhci_hcd\n"
    "L: driver=../../../bus/pci/drivers/xhci_hcd\n"
    "A: class=0x0c0330\\n\n"
    "A: vendor=0x8086\\n\n"
    "A: device=0xa36d\\n\n";

// The root hub the scanners hang on, as an xHCI controller's USB 2.0 hub shows it. It has no
// node here: nothing in the tests opens it.
constexpr const char* kRootHub =
    "P: /devices/pci0000:00/0000:00:14.0/usb1\n"
    "E: SUBSYSTEM=usb\n"
    "E: DEVTYPE=usb_device\n"
    "E: DRIVER=usb\n"
    "E: BUSNUM=001\n"
    "E: DEVNUM=001\n"
    "E: PRODUCT=1d6b/2/601\n"
    "L: driver=../../../../bus/usb/drivers/usb\n"
    "A: busnum=1\\n\n"
    "A: devnum=1\\n\n"
    "A: devpath=0\\n\n"
    "A: speed=480\\n\n"
    "A: rx_lanes=1\\n\n"
    "A: tx_lanes=1\\n\n"
    "A: configuration=\\n\n"
    "A: version= 2.00\\n\n"
    "A: idVendor=1d6b\\n\n"
    "A: idProduct=0002\\n\n"
    "A: bcdDevice=0601\\n\n"
    "A: bDeviceClass=09\\n\n"
    "A: bDeviceSubClass=00\\n\n"
    "A: bDeviceProtocol=01\\n\n"
    "A: bMaxPacketSize0=64\\n\n"
    "A: bNumConfigurations=1\\n\n"
    "A: bNumInterfaces= 1\\n\n"
    "A: bConfigurationValue=1\\n\n"
    "A: bmAttributes=e0\\n\n"
    "A: bMaxPower=0mA\\n\n"
    "A: maxchild=4\\n\n"
    "A: manufacturer=Linux 6.1.0 xhci-hcd\\n\n"
    "A: product=xHCI Host Controller\\n\n"
    "A: serial=0000:00:14.0\\n\n"
    "H: descriptors="
    "12010002090001406b1d020001060302010109021900010100e0000904000001090000000705810304000c\n";

// The root hub's hub interface, a child of the root hub device above.
constexpr const char* kRootHubInterface =
    "P: /devices/pci0000:00/0000:00:14.0/usb1/1-0:1.0\n"
    "E: SUBSYSTEM=usb\n"
    "E: DEVTYPE=usb_interface\n"
    "E: DRIVER=hub\n"
    "E: INTERFACE=9/0/0\n"
    "L: driver=../../../../../bus/usb/drivers/hub\n"
    "A: bInterfaceNumber=00\\n\n"
    "A: bAlternateSetting= 0\\n\n"
    "A: bNumEndpoints=01\\n\n"
    "A: bInterfaceClass=09\\n\n"
    "A: bInterfaceSubClass=00\\n\n"
    "A: bInterfaceProtocol=00\\n\n";

// Lowercase hex, two digits per byte with no separators; for example, {0x12, 0x01} gives "1201".
std::string Hex(const std::vector<Byte>& bytes) {
    std::string text;
    for (const Byte b : bytes) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", unsigned{b});
        text += digits;
    }
    return text;
}

// The bytes of a text field of a command's answer, up to the first zero byte; only what
// the testbed's attribute lines carry unescaped.
std::string Field(const std::vector<Byte>& data, std::size_t offset, std::size_t width) {
    std::string text;
    // Stops after width bytes, at the end of the data or at a zero byte. Bytes outside printable
    // ASCII and backslashes become '?', and an empty answer gives an empty string.
    for (std::size_t i = offset; i < offset + width && i < data.size() && data[i] != 0; ++i) {
        const char c = static_cast<char>(data[i]);
        text += (c >= 0x20 && c < 0x7F && c != '\\') ? c : '?';
    }
    return text;
}

// A failed or unconnected result gives an empty vector; otherwise the zero-filled buffer is cut to
// the transferred count, so 36 requested with 20 transferred leaves 20 bytes.
std::vector<Byte> Read(CSimScanner& scanner, std::vector<Byte> cdb, std::size_t length) {
    std::vector<Byte> data(length, 0);
    SimExchange exchange;
    exchange.cdb = cdb;
    exchange.direction = SimDirection::In;
    exchange.dataIn = data;
    const SimResult result = scanner.Execute(exchange);
    if (!result.good || !result.connected) {
        return {};
    }
    data.resize(result.transferred);
    return data;
}

// The serial number in the service data, which the scanner's USB controller reports as its
// serial number string; none while the boot program runs (it cannot read the page).
std::string ScannerSerial(CSimScanner& scanner) {
    constexpr std::size_t kServicePage = 128;
    constexpr std::size_t kSerialOffset = 108;
    // A failed read gives an empty page and so an empty serial; otherwise 16 bytes are taken from
    // offset 108, up to the first zero byte.
    const auto page =
        Read(scanner, {0x28, 0x00, 0x8C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00}, kServicePage);
    std::string serial = Field(page, kSerialOffset, 16);
    // Spaces, and the '?' that Field substitutes for unprintable bytes, become '_'; for example,
    // "AB 1?" gives "AB_1_".
    for (char& c : serial) {
        if (c == ' ' || c == '?') {
            c = '_';
        }
    }
    return serial;
}

}  // namespace

// The root gets 01777, so other users can create their sockets there while the sticky bit keeps
// them from deleting others' entries. Below it, folders get 0755, sockets 0777, and other files
// keep their mode.
void CUmockdevScannerBed::OpenToOtherUsers() const {
    namespace fs = std::filesystem;
    // udev monitors bind their sockets in the testbed's folder.
    fs::permissions(root_, fs::perms(01777));
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
        // Symlinks are skipped because setting permissions through one would change its target.
        if (entry.is_symlink()) {
            continue;
        }
        if (entry.is_directory()) {
            fs::permissions(entry.path(), fs::perms(0755));
        } else if (entry.is_socket()) {
            // The testbed's uevent and ioctl sockets, which libusb and udev talk to.
            fs::permissions(entry.path(), fs::perms(0777));
        }
    }
}

std::string CUmockdevScannerBed::UsbNode(int i) {
    char node[32];
    // The device number is i + 2, since number 1 is the root hub; unit 0 gets
    // /dev/bus/usb/001/002.
    std::snprintf(node, sizeof node, "/dev/bus/usb/001/%03d", i + 2);
    return node;
}

std::string CUmockdevScannerBed::SgNode(int i) {
    return "/dev/sg" + std::to_string(i);
}

// Port i + 1 on bus 1, so unit 0 is "1-1" and its sysfs path ends in usb1/1-1.
std::string CUmockdevScannerBed::UsbBusPath(int i) {
    return "1-" + std::to_string(i + 1);
}

std::string CUmockdevScannerBed::UsbSysPath(int i) {
    return std::string(kRootHubSysPath) + "/" + UsbBusPath(i);
}

CUmockdevScannerBed::CUmockdevScannerBed(int count,
                                         const std::function<void(int, CSimScanner&)>& prepare) {
    testbed_ = umockdev_testbed_new();
    gchar* root = umockdev_testbed_get_root_dir(testbed_);
    root_ = root;
    g_free(root);
    for (int i = 0; i < count; ++i) {
        auto unit = std::make_unique<Unit>();
        unit->index = i;
        // Each unit keeps its own state folder under the bed's temporary folder: state0, state1
        // and so on.
        unit->state = folder_.Path() / ("state" + std::to_string(i));
        std::filesystem::create_directories(unit->state);
        SimOptions options;
        options.resetDelay = std::chrono::milliseconds(300);
        unit->scanner =
            std::make_shared<CSimScanner>(unit->state, std::filesystem::path{}, options);
        // prepare runs before any handler or device exists, so what it sets is in place for the
        // INQUIRY and serial reads below.
        if (prepare) {
            prepare(i, *unit->scanner);
        }
        unit->port = std::make_shared<CUsbBulkScannerPort>(unit->scanner);
        // The lambda holds its own shared_ptr, so both handlers can ask for presence for as long
        // as they live.
        auto present = [scanner = unit->scanner] { return scanner->Present(); };
        unit->usbfs = std::make_unique<CUsbfsScannerHandler>(unit->port, present);
        unit->sg = std::make_unique<CSgScannerHandler>(unit->scanner, present, i);
        units_.push_back(std::move(unit));
    }
    // The controller and root hub go in first because every scanner's USB device path lies under
    // them.
    bool ready = umockdev_testbed_add_from_string(testbed_, kHostController, nullptr) &&
                 umockdev_testbed_add_from_string(testbed_, kRootHub, nullptr) &&
                 umockdev_testbed_add_from_string(testbed_, kRootHubInterface, nullptr);
    // Handlers first, so the nodes answer from the moment their devices appear.
    for (auto& unit : units_) {
        // Once a step fails, ready stays false and the remaining attaches are skipped.
        ready = ready &&
                umockdev_testbed_attach_ioctl(testbed_, UsbNode(unit->index).c_str(),
                                              unit->usbfs->Base(), nullptr) &&
                umockdev_testbed_attach_ioctl(testbed_, SgNode(unit->index).c_str(),
                                              unit->sg->Base(), nullptr);
    }
    if (!ready) {
        // The constructor throws, so the destructor never runs; the testbed is released here
        // instead.
        g_object_unref(testbed_);
        throw std::runtime_error("cannot set up the umockdev testbed");
    }
    for (auto& unit : units_) {
        AddScsiDevice(*unit);
        AddUsbDevice(*unit);
        // Units are held by unique_ptr, so this pointer stays valid for the unit's life even if
        // units_ grows; the destructor removes the listener first.
        Unit* self = unit.get();
        unit->listener = unit->scanner->AddBusListener([this, self](SimBusEvent event) {
            // On disconnect the port is cut before the device leaves the testbed. Any other event
            // re-adds the device, which does nothing while it is still attached.
            if (event == SimBusEvent::Disconnect) {
                self->port->Disconnect();
                RemoveUsbDevice(*self);
            } else {
                AddUsbDevice(*self);
            }
        });
    }
}

CUmockdevScannerBed::~CUmockdevScannerBed() {
    for (auto& unit : units_) {
        // Listeners go first, so no bus event touches the testbed during teardown; handlers are
        // detached before the testbed is released.
        unit->scanner->RemoveBusListener(unit->listener);
        umockdev_testbed_detach_ioctl(testbed_, UsbNode(unit->index).c_str(), nullptr);
        umockdev_testbed_detach_ioctl(testbed_, SgNode(unit->index).c_str(), nullptr);
    }
    g_object_unref(testbed_);
}

// The SCSI device with what the kernel read with INQUIRY when it attached it, and its
// SCSI generic node.
void CUmockdevScannerBed::AddScsiDevice(Unit& unit) {
    const std::string i = std::to_string(unit.index);
    // For example, unit 1 gets address "1:0:0:0" under host1/target1:0:0, and its sg node sg1
    // links back to it.
    const std::string address = i + ":0:0:0";
    const std::string device =
        "/devices/pci0000:00/0000:00:1f.2/host" + i + "/target" + i + ":0:0/" + address;
    // A 36-byte INQUIRY. Vendor, model and revision come from offsets 8, 16 and 32 with widths 8,
    // 16 and 4; a failed read leaves them empty.
    const auto inquiry = Read(*unit.scanner, {0x12, 0x00, 0x00, 0x00, 0x24, 0x00}, 0x24);
    const std::string scsi = "P: " + device +
                             "\n"
                             "E: SUBSYSTEM=scsi\n"
                             "E: DEVTYPE=scsi_device\n"
                             "A: type=6\\n\n"
                             "A: vendor=" +
                             Field(inquiry, 8, 8) + "\\n\nA: model=" + Field(inquiry, 16, 16) +
                             "\\n\nA: rev=" + Field(inquiry, 32, 4) + "\\n\n";
    const std::string sg = "P: " + device + "/scsi_generic/sg" + i +
                           "\n"
                           "N: sg" +
                           i +
                           "\n"
                           "E: SUBSYSTEM=scsi_generic\n"
                           "E: DEVNAME=/dev/sg" +
                           i + "\nL: device=../../../" + address + "\n";
    if (!umockdev_testbed_add_from_string(testbed_, scsi.c_str(), nullptr) ||
        !umockdev_testbed_add_from_string(testbed_, sg.c_str(), nullptr)) {
        throw std::runtime_error("cannot add the SCSI generic node to the umockdev testbed");
    }
}

void CUmockdevScannerBed::AddUsbDevice(Unit& unit) {
    // The lock serialises the constructor's call with those from bus listeners, and attached turns
    // a repeated add into a no-op.
    std::lock_guard lock(busMutex_);
    if (unit.attached) {
        return;
    }
    CUsbStandardRequests::Identity identity;
    // The serial is read again on each attach, so it follows the current service data; when it is
    // empty, no serial line is written.
    identity.serial = ScannerSerial(*unit.scanner);
    // The same object goes to the usbfs handler and into the descriptors line, so both show one
    // identity.
    auto standard = std::make_shared<const CUsbStandardRequests>(identity);
    unit.usbfs->SetStandardRequests(standard);
    // number is the plain device number and padded its three-digit form; unit 0 gives "2" and
    // "002".
    const std::string number = std::to_string(unit.index + 2);
    char padded[16];
    std::snprintf(padded, sizeof padded, "%03d", unit.index + 2);
    const std::string busPath = UsbBusPath(unit.index);
    const std::string sysPath = UsbSysPath(unit.index).substr(4);  // without "/sys"
    std::string device = "P: " + sysPath + "\nN: bus/usb/001/" + padded +
                         "\n"
                         "E: SUBSYSTEM=usb\n"
                         "E: DEVTYPE=usb_device\n"
                         "E: DRIVER=usb\n"
                         "E: BUSNUM=001\n"
                         "E: DEVNUM=" +
                         padded + "\nE: DEVNAME=/dev/bus/usb/001/" + padded +
                         "\n"
                         "E: PRODUCT=2e6a/118/100\n"
                         "L: driver=../../../../../bus/usb/drivers/usb\n"
                         "A: busnum=1\\n\n"
                         "A: devnum=" +
                         number + "\\n\nA: devpath=" + std::to_string(unit.index + 1) +
                         "\\n\n"
                         "A: speed=480\\n\n"
                         "A: rx_lanes=1\\n\n"
                         "A: tx_lanes=1\\n\n"
                         "A: configuration=\\n\n"
                         "A: version= 2.00\\n\n"
                         "A: idVendor=2e6a\\n\n"
                         "A: idProduct=0118\\n\n"
                         "A: bcdDevice=0100\\n\n"
                         "A: bDeviceClass=ff\\n\n"
                         "A: bDeviceSubClass=00\\n\n"
                         "A: bDeviceProtocol=00\\n\n"
                         "A: bMaxPacketSize0=64\\n\n"
                         "A: bNumConfigurations=1\\n\n"
                         "A: bNumInterfaces= 1\\n\n"
                         "A: bConfigurationValue=1\\n\n"
                         "A: bmAttributes=c0\\n\n"
                         "A: bMaxPower=100mA\\n\n"
                         "A: maxchild=0\\n\n"
                         "A: manufacturer=" +
                         identity.manufacturer + "\\n\nA: product=" + identity.product + "\\n\n";
    if (!identity.serial.empty()) {
        device += "A: serial=" + identity.serial + "\\n\n";
    }
    device += "H: descriptors=" + Hex(standard->SysfsDescriptors()) + "\n";
    const std::string interface = "P: " + sysPath + "/" + busPath +
                                  ":1.0\n"
                                  "E: SUBSYSTEM=usb\n"
                                  "E: DEVTYPE=usb_interface\n"
                                  "E: INTERFACE=255/0/0\n"
                                  "E: PRODUCT=2e6a/118/100\n"
                                  "A: bInterfaceNumber=00\\n\n"
                                  "A: bAlternateSetting= 0\\n\n"
                                  "A: bNumEndpoints=02\\n\n"
                                  "A: bInterfaceClass=ff\\n\n"
                                  "A: bInterfaceSubClass=00\\n\n"
                                  "A: bInterfaceProtocol=00\\n\n";
    // Adding a device synthesises its "add" uevent.
    unit.attached = umockdev_testbed_add_from_string(testbed_, device.c_str(), nullptr) &&
                    umockdev_testbed_add_from_string(testbed_, interface.c_str(), nullptr);
}

void CUmockdevScannerBed::RemoveUsbDevice(Unit& unit) {
    std::lock_guard lock(busMutex_);
    if (!unit.attached) {
        return;
    }
    const std::string sysPath = UsbSysPath(unit.index);
    const std::string interface = sysPath + "/" + UsbBusPath(unit.index) + ":1.0";
    // The interface goes before its parent. Each gets a remove uevent while its entry still
    // exists, then leaves the testbed.
    umockdev_testbed_uevent(testbed_, interface.c_str(), "remove");
    umockdev_testbed_remove_device(testbed_, interface.c_str());
    umockdev_testbed_uevent(testbed_, sysPath.c_str(), "remove");
    umockdev_testbed_remove_device(testbed_, sysPath.c_str());
    // The device node stays behind in the testbed; the kernel removes it, and adding the
    // device again needs its name free.
    std::error_code ignored;
    // The node's path under the testbed root; for unit 0 that is <root>/dev/bus/usb/001/002. A
    // missing file is ignored.
    std::filesystem::remove(root_ / std::filesystem::path(UsbNode(unit.index)).relative_path(),
                            ignored);
    // Cleared last, so a later AddUsbDevice builds the device again.
    unit.attached = false;
}
