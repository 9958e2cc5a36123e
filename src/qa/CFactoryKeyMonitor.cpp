#include "qa/CFactoryKeyMonitor.h"

#include <chrono>
#include <system_error>

CFactoryKeyMonitor::CFactoryKeyMonitor(std::mutex& windowLock, Read read, Post post)
    : windowLock_(windowLock), read_(std::move(read)), post_(std::move(post)) {}

CFactoryKeyMonitor::~CFactoryKeyMonitor() {
    Stop();
}

bool CFactoryKeyMonitor::Start() {
    if (worker_.joinable()) {
        return false;
    }
    {
        const std::lock_guard lock(stopMutex_);
        stop_ = false;
    }
    try {
        worker_ = std::thread([this] { Body(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void CFactoryKeyMonitor::Stop() {
    if (!worker_.joinable()) {
        return;
    }
    {
        const std::lock_guard lock(stopMutex_);
        stop_ = true;
    }
    stopChanged_.notify_all();
    worker_.join();
}

bool CFactoryKeyMonitor::Pause() {
    std::unique_lock lock(stopMutex_);
    return !stopChanged_.wait_for(lock, std::chrono::milliseconds(kIntervalMs),
                                  [this] { return stop_; });
}

void CFactoryKeyMonitor::Body() {
    if (!Pause()) {
        return;
    }
    std::int64_t last = -1;
    std::unique_lock window(windowLock_);
    for (;;) {
        {
            const std::lock_guard lock(stopMutex_);
            if (stop_) {
                break;
            }
        }
        std::int64_t value = read_();
        if (value != last && !post_(static_cast<std::uint32_t>(value))) {
            value = -1;
        }
        window.unlock();
        const bool goOn = Pause();
        window.lock();
        last = value;
        if (!goOn) {
            break;
        }
    }
}
