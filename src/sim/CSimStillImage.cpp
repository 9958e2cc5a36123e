/*
 * Lists and opens the simulated scanners it shares with CSimStillImageSystem. It names them
 * through that class's static helpers, so a name from GetDeviceList is exactly what CreateDevice
 * looks for.
 */
#include "sim/CSimStillImage.h"

#include "sim/CSimStiDevice.h"

CSimStillImage::CSimStillImage(std::vector<std::shared_ptr<CSimScanner>> scanners,
                               CSimStillImageSystem::Sleep sleep)
    : scanners_(std::move(scanners)), sleep_(std::move(sleep)) {}

bool CSimStillImage::GetDeviceList(std::vector<StiDeviceInformation>& devices) {
    devices.clear();
    for (std::size_t i = 0; i < scanners_.size(); ++i) {
        if (scanners_[i]->Present()) {
            devices.push_back({CSimStillImageSystem::InternalName(*scanners_[i]),
                               CSimStillImageSystem::LocalName(i)});
        }
    }
    return true;
}

std::unique_ptr<IStiDevice> CSimStillImage::CreateDevice(const std::string& internalName) {
    for (const auto& scanner : scanners_) {
        if (scanner->Present() && CSimStillImageSystem::InternalName(*scanner) == internalName) {
            return std::make_unique<CSimStiDevice>(scanner, sleep_);
        }
    }
    // An unknown name, or a scanner off the bus, gives no device.
    return nullptr;
}
