#pragma once

#include <filesystem>
#include <memory>
#include <mutex>

#include <umockdev.h>

#include "CSgScannerHandler.h"
#include "CUsbBulkScannerPort.h"
#include "CUsbfsScannerHandler.h"
#include "support/TestPaths.h"

class CSimScanner;

// A umockdev testbed with the simulated scanner attached as real hardware would be: a USB
// device with the scanner's descriptors (udev database, sysfs, /dev/bus/usb node) and a SCSI
// generic node /dev/sg0, both answered by the simulated scanner through ioctl handlers. When
// the scanner drops off the bus (reset) the USB device is removed with a "remove" uevent; when
// it comes back it is added again with an "add" uevent, as the kernel would report it. The sg
// node stays; while the scanner is away its commands end with "no connection".
//
// Only one may exist at a time, and only in a process running under umockdev's preload
// library (see main.cpp).
class CUmockdevScannerBed {
public:
    static constexpr const char* kUsbNode = "/dev/bus/usb/001/002";
    static constexpr const char* kSgNode = "/dev/sg0";

    CUmockdevScannerBed();
    ~CUmockdevScannerBed();
    CUmockdevScannerBed(const CUmockdevScannerBed&) = delete;
    CUmockdevScannerBed& operator=(const CUmockdevScannerBed&) = delete;

    CSimScanner& Scanner() { return *scanner_; }
    CUsbBulkScannerPort& UsbPort() { return *port_; }
    const CUsbfsScannerHandler& Usbfs() const { return *usbfs_; }
    const std::filesystem::path& StateDir() const { return state_; }
    // The testbed's folder, which holds its /sys and /dev.
    const std::filesystem::path& Root() const { return root_; }

private:
    void AddUsbDevice();
    void RemoveUsbDevice();

    TestPaths::ScopedTempDir folder_;
    std::filesystem::path state_;
    std::shared_ptr<CSimScanner> scanner_;
    std::shared_ptr<CUsbBulkScannerPort> port_;
    std::unique_ptr<CUsbfsScannerHandler> usbfs_;
    std::unique_ptr<CSgScannerHandler> sg_;
    UMockdevTestbed* testbed_ = nullptr;
    std::filesystem::path root_;
    std::mutex busMutex_;
    bool attached_ = false;
    int listener_ = -1;
};
