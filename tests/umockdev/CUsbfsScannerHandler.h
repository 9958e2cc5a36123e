#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>

#include <umockdev.h>

#include "CUsbBulkScannerPort.h"
#include "CUsbStandardRequests.h"

// Answers the usbdevfs requests libusb makes on the scanner's device node (capabilities,
// claim and release, URBs on the bulk and control endpoints, discard, clear halt) the way the
// kernel would, with the scanner's firmware behind the endpoints: the standard control
// requests every device answers (CUsbStandardRequests) and the scanner's vendor request. A URB the
// firmware has no data for stays in flight, as on a real bus, until the host discards it.
class CUsbfsScannerHandler {
public:
    // present: false while the scanner is off the bus; every request then fails with ENODEV.
    CUsbfsScannerHandler(std::shared_ptr<CUsbBulkScannerPort> port, std::function<bool()> present);
    ~CUsbfsScannerHandler();
    CUsbfsScannerHandler(const CUsbfsScannerHandler&) = delete;
    CUsbfsScannerHandler& operator=(const CUsbfsScannerHandler&) = delete;

    UMockdevIoctlBase* Base() const { return base_; }
    // What the device answers to standard requests; the testbed sets it each time the device
    // is added, as the scanner's serial number may have changed meanwhile.
    void SetStandardRequests(std::shared_ptr<const CUsbStandardRequests> standard);
    // Clear-halt requests seen so far, by endpoint.
    int ClearHaltCount(std::uint8_t endpoint) const;

private:
    struct Urb;

    static gboolean OnIoctl(UMockdevIoctlBase* base, UMockdevIoctlClient* client, gpointer self);
    // A closed device handle: its URBs go with it, so a later handle never reaps them.
    static void OnVanished(UMockdevIoctlBase* base, UMockdevIoctlClient* client, gpointer self);
    bool Handle(UMockdevIoctlClient* client);
    void Submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    void Reap(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    void Discard(UMockdevIoctlClient* client, UMockdevIoctlData* arg);
    // A control URB's answer (setup packet, then data): the length moved, or nullopt for a
    // stall. Mutex held.
    std::optional<int> Control(Byte* buffer, int length);
    // Gives waiting IN URBs what the firmware has queued since. Mutex held.
    void ServeWaiting();
    bool ServeIn(Urb& urb);

    std::shared_ptr<CUsbBulkScannerPort> port_;
    std::function<bool()> present_;
    UMockdevIoctlBase* base_;
    mutable std::mutex mutex_;
    std::list<std::unique_ptr<Urb>> waiting_;
    std::list<std::unique_ptr<Urb>> completed_;
    std::shared_ptr<const CUsbStandardRequests> standard_;
    int clearHaltIn_ = 0;
    int clearHaltOut_ = 0;
};
