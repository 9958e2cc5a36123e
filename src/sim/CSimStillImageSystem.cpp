/*
 * Holds the simulated scanners and the wait function and passes both to every still-image instance
 * it creates, so all instances share the same scanners.
 */
#include "sim/CSimStillImageSystem.h"

#include <thread>

#include "sim/CSimStiDevice.h"
#include "sim/CSimStillImage.h"

CSimStillImageSystem::CSimStillImageSystem(std::vector<std::shared_ptr<CSimScanner>> scanners,
                                           Sleep sleep)
    : scanners_(std::move(scanners)), sleep_(std::move(sleep)) {
    // An empty Sleep is replaced by a real thread sleep, so devices always have a wait to call.
    if (!sleep_) {
        sleep_ = [](std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); };
    }
}

std::unique_ptr<IStillImage> CSimStillImageSystem::CreateInstance() {
    return std::make_unique<CSimStillImage>(scanners_, sleep_);
}

std::string CSimStillImageSystem::LocalName(std::size_t index) {
    std::string name = "NORVEL HXD-118 USB";
    // Index 0 gets the bare name, index 1 gets " #2" and index 2 gets " #3".
    if (index > 0) {
        name += " #" + std::to_string(index + 1);
    }
    return name;
}

std::string CSimStillImageSystem::InternalName(const CSimScanner& scanner) {
    return "sim:" + scanner.StateDir().string();
}
