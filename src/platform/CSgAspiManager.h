#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "device/IAspiManager.h"

// An ASPI manager over Linux SCSI generic devices (/dev/sg*, SG_IO). Each distinct SCSI host
// becomes a host adapter (numbered from 0 in the order of the host numbers) and each device's
// SCSI id its target; only LUN 0 is reachable. On a machine without SCSI generic devices (or
// without access to them) it reports no adapters, and every request at any position ends with
// "no device".
class CSgAspiManager : public IAspiManager {
public:
    static constexpr unsigned kCommandTimeoutMs = 120000;

    // Looks for devices in folder (the device folder by default).
    explicit CSgAspiManager(std::filesystem::path folder = "/dev");
    ~CSgAspiManager() override;

    std::uint32_t GetASPI32SupportInfo() override;
    std::uint32_t SendASPI32Command(Byte* requestBlock) override;

    int AdapterCount() const;

private:
    struct Device;

    // Opens every sg device again and renumbers the adapters.
    void Enumerate();
    void Execute(Byte* block);

    std::filesystem::path folder_;
    mutable std::mutex mutex_;
    std::map<std::pair<int, int>, std::unique_ptr<Device>> devices_;  // (adapter, target)
    int adapterCount_ = 0;
};
