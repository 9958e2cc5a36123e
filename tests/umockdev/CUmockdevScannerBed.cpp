#include "CUmockdevScannerBed.h"

#include <stdexcept>
#include <string>

#include "sim/CSimScanner.h"

namespace {

constexpr const char* kUsbSysPath = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-1";

constexpr const char* kUsbDevice =
    "P: /devices/pci0000:00/0000:00:14.0/usb1/1-1\n"
    "N: bus/usb/001/002\n"
    "E: SUBSYSTEM=usb\n"
    "E: DEVTYPE=usb_device\n"
    "E: DRIVER=usb\n"
    "E: BUSNUM=001\n"
    "E: DEVNUM=002\n"
    "E: DEVNAME=/dev/bus/usb/001/002\n"
    "E: PRODUCT=2e6a/118/100\n"
    "A: busnum=1\\n\n"
    "A: devnum=2\\n\n"
    "A: speed=480\\n\n"
    "A: bConfigurationValue=1\\n\n"
    "A: idVendor=2e6a\\n\n"
    "A: idProduct=0118\\n\n"
    "A: serial=UMOCKDEV1\\n\n"
    // Device: USB 2.0, vendor class, 64-byte control packets, 2E6Ah:0118h, one configuration.
    // Configuration: one vendor-specific interface with bulk IN 81h and bulk OUT 02h.
    "H: descriptors="
    "12010002ff0000406a2e1801000101020301"
    "09022000010100c032"
    "0904000002ff000000"
    "0705810200020007050202000200\n";

constexpr const char* kSgDevice =
    "P: /devices/pci0000:00/0000:00:1f.2/host0/target0:0:0/0:0:0:0/scsi_generic/sg0\n"
    "N: sg0\n"
    "E: SUBSYSTEM=scsi_generic\n"
    "E: DEVNAME=/dev/sg0\n";

}  // namespace

CUmockdevScannerBed::CUmockdevScannerBed() : state_(folder_.Path() / "state") {
    std::filesystem::create_directories(state_);
    SimOptions options;
    options.resetDelay = std::chrono::milliseconds(300);
    scanner_ = std::make_shared<CSimScanner>(state_, std::filesystem::path{}, options);
    port_ = std::make_shared<CUsbBulkScannerPort>(scanner_);
    auto present = [scanner = scanner_] { return scanner->Present(); };
    usbfs_ = std::make_unique<CUsbfsScannerHandler>(port_, present);
    sg_ = std::make_unique<CSgScannerHandler>(scanner_, present);

    testbed_ = umockdev_testbed_new();
    gchar* root = umockdev_testbed_get_root_dir(testbed_);
    root_ = root;
    g_free(root);
    // Handlers first, so the nodes answer from the moment their devices appear.
    if (!umockdev_testbed_attach_ioctl(testbed_, kUsbNode, usbfs_->Base(), nullptr) ||
        !umockdev_testbed_attach_ioctl(testbed_, kSgNode, sg_->Base(), nullptr) ||
        !umockdev_testbed_add_from_string(testbed_, kSgDevice, nullptr)) {
        g_object_unref(testbed_);
        throw std::runtime_error("cannot set up the umockdev testbed");
    }
    AddUsbDevice();
    listener_ = scanner_->AddBusListener([this](SimBusEvent event) {
        if (event == SimBusEvent::Disconnect) {
            port_->Disconnect();
            RemoveUsbDevice();
        } else {
            AddUsbDevice();
        }
    });
}

CUmockdevScannerBed::~CUmockdevScannerBed() {
    scanner_->RemoveBusListener(listener_);
    umockdev_testbed_detach_ioctl(testbed_, kUsbNode, nullptr);
    umockdev_testbed_detach_ioctl(testbed_, kSgNode, nullptr);
    g_object_unref(testbed_);
}

void CUmockdevScannerBed::AddUsbDevice() {
    std::lock_guard lock(busMutex_);
    if (attached_) {
        return;
    }
    // Adding a device synthesises its "add" uevent.
    attached_ = umockdev_testbed_add_from_string(testbed_, kUsbDevice, nullptr);
}

void CUmockdevScannerBed::RemoveUsbDevice() {
    std::lock_guard lock(busMutex_);
    if (!attached_) {
        return;
    }
    umockdev_testbed_uevent(testbed_, kUsbSysPath, "remove");
    umockdev_testbed_remove_device(testbed_, kUsbSysPath);
    // The device node stays behind in the testbed; the kernel removes it, and adding the
    // device again needs its name free.
    std::error_code ignored;
    std::filesystem::remove(root_ / std::filesystem::path(kUsbNode).relative_path(), ignored);
    attached_ = false;
}
