#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <umockdev.h>

#include "CSgScannerHandler.h"
#include "CUsbBulkScannerPort.h"
#include "CUsbStandardRequests.h"
#include "CUsbfsScannerHandler.h"
#include "support/TestPaths.h"

class CSimScanner;

// A umockdev testbed with simulated scanners attached as real hardware would be: each one a
// USB device on root hub usb1 with the scanner's descriptors, its interface and the
// attributes the kernel keeps in sysfs (udev database, sysfs, /dev/bus/usb node), and a SCSI
// generic node /dev/sgN whose SCSI device carries the identification the kernel read with
// INQUIRY when it was attached; both nodes are answered by the simulated scanner through
// ioctl handlers. When a scanner drops off the bus (reset) its USB device is removed with a
// "remove" uevent; when it comes back it is added again with an "add" uevent, as the kernel
// would report it, with the serial number the scanner has then. The sg node stays; while the
// scanner is away its commands end with "no connection".
//
// Only one may exist at a time, and only in a process running under umockdev's preload
// library (see main.cpp).
class CUmockdevScannerBed {
public:
    // The first scanner's nodes.
    static constexpr const char* kUsbNode = "/dev/bus/usb/001/002";
    static constexpr const char* kSgNode = "/dev/sg0";

    // count scanners, each with its own state folder: the first at USB 1-1 (device 2) and
    // sg0, the next at 1-2 (device 3) and sg1, and so on.
    // prepare runs on each scanner before it is attached, so that the kernel's view of it
    // (its INQUIRY, its serial number) is what prepare left.
    explicit CUmockdevScannerBed(int count = 1,
                                 const std::function<void(int, CSimScanner&)>& prepare = {});
    ~CUmockdevScannerBed();
    CUmockdevScannerBed(const CUmockdevScannerBed&) = delete;
    CUmockdevScannerBed& operator=(const CUmockdevScannerBed&) = delete;

    CSimScanner& Scanner(int i = 0) { return *units_.at(i)->scanner; }
    CUsbBulkScannerPort& UsbPort() { return *units_.front()->port; }
    const CUsbfsScannerHandler& Usbfs() const { return *units_.front()->usbfs; }
    const std::filesystem::path& StateDir(int i = 0) const { return units_.at(i)->state; }
    // The testbed's folder, which holds its /sys and /dev.
    const std::filesystem::path& Root() const { return root_; }
    // Opens the testbed's folders to every user to read, as /sys and /dev are, so that a test can
    // run a client as another user; the device nodes keep their own modes.
    void OpenToOtherUsers() const;

    static std::string UsbNode(int i);
    static std::string SgNode(int i);
    static std::string UsbBusPath(int i);  // "1-1"
    static std::string UsbSysPath(int i);

private:
    struct Unit {
        int index = 0;
        std::filesystem::path state;
        std::shared_ptr<CSimScanner> scanner;
        std::shared_ptr<CUsbBulkScannerPort> port;
        std::unique_ptr<CUsbfsScannerHandler> usbfs;
        std::unique_ptr<CSgScannerHandler> sg;
        bool attached = false;
        int listener = -1;
    };

    void AddScsiDevice(Unit& unit);
    void AddUsbDevice(Unit& unit);
    void RemoveUsbDevice(Unit& unit);

    TestPaths::ScopedTempDir folder_;
    std::vector<std::unique_ptr<Unit>> units_;
    UMockdevTestbed* testbed_ = nullptr;
    std::filesystem::path root_;
    std::mutex busMutex_;
};
