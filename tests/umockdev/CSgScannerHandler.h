#pragma once

#include <functional>
#include <memory>

#include <umockdev.h>

class CSimScanner;

// Answers the SCSI generic requests on the scanner's /dev/sg node the way the sg driver
// would: its version, its position (host N, channel 0, id 0, LUN 0) by both the sg and the
// SCSI midlayer requests, the settings sg3_utils and sg_scan ask for (reserved buffer,
// timeout, emulated host, command queueing), and SG_IO, which runs the command on the
// simulated scanner and reports status, sense and residue.
class CSgScannerHandler {
public:
    CSgScannerHandler(std::shared_ptr<CSimScanner> scanner, std::function<bool()> present,
                      int host = 0);
    ~CSgScannerHandler();
    CSgScannerHandler(const CSgScannerHandler&) = delete;
    CSgScannerHandler& operator=(const CSgScannerHandler&) = delete;

    UMockdevIoctlBase* Base() const { return base_; }

private:
    static gboolean OnIoctl(UMockdevIoctlBase* base, UMockdevIoctlClient* client, gpointer self);
    void Handle(UMockdevIoctlClient* client);
    void Execute(UMockdevIoctlClient* client, UMockdevIoctlData* arg);

    std::shared_ptr<CSimScanner> scanner_;
    std::function<bool()> present_;
    int host_;
    UMockdevIoctlBase* base_;
    int reservedSize_ = 32768;
};
