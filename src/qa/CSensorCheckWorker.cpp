#include "qa/CSensorCheckWorker.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "base/CProfileStore.h"

namespace {

std::int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

CSensorCheckWorker::Settings CSensorCheckWorker::ReadSettings(const CProfileStore& profile,
                                                              std::string_view section) {
    Settings settings;
    settings.monitoringTimeMs = profile.GetInt(section, "MonitoringTime", 10);
    // A negative count would wrap into a threshold that is never passed.
    settings.chataCount = static_cast<std::uint32_t>(
        std::max<std::int32_t>(0, profile.GetInt(section, "ChataCount", 3)));
    return settings;
}

CSensorCheckWorker::CSensorCheckWorker(SensorRead read, Settings settings, Timing timing)
    : read_(std::move(read)), settings_(settings), timing_(std::move(timing)) {
    if (!timing_.nowMs) {
        timing_.nowMs = SteadyMs;
    }
    if (!timing_.sleepMs) {
        timing_.sleepMs = [](std::int64_t ms) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        };
    }
    debounce_.Setup(settings.monitoringTimeMs, settings.chataCount);
}

CSensorCheckWorker::~CSensorCheckWorker() {
    Stop();
}

bool CSensorCheckWorker::Start() {
    if (thread_.joinable()) {
        return true;
    }
    stop_ = false;
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void CSensorCheckWorker::Stop() {
    stop_ = true;
    // The poll in flight is a single command, which the transport ends within its own time
    // limit; the thread uses this object and the scanner, so it is waited for, not left.
    if (thread_.joinable()) {
        thread_.join();
    }
}

void CSensorCheckWorker::Run() {
    while (!stop_) {
        const std::int64_t wait = Step();
        // Long pauses are slept in short pieces, so that closing the window is not held up.
        for (std::int64_t waited = 0; waited < wait && !stop_; waited += kPollIntervalMs) {
            timing_.sleepMs(std::min(kPollIntervalMs, wait - waited));
        }
    }
}

std::int64_t CSensorCheckWorker::Step() {
    switch (phase_.load()) {
        case Phase::Released: {
            const std::uint32_t state = read_();
            raw_ = state;
            released_ = debounce_.Apply(~state, timing_.nowMs());
            if ((released_ & kReleasedMask) == kReleasedMask) {
                phase_ = Phase::Pause;
                return kPhasePauseMs;
            }
            return kPollIntervalMs;
        }
        case Phase::Pause:
            released_ = 0;
            // Phase I followed each input released; phase II follows it operated. Without a
            // fresh start a key released until the pause and pressed at its end would count
            // as held all along, and a short press would pass.
            debounce_.Setup(settings_.monitoringTimeMs, settings_.chataCount);
            phase_ = Phase::Operated;
            return kPollIntervalMs;
        case Phase::Operated: {
            const std::uint32_t state = read_();
            raw_ = state;
            operated_ |= debounce_.Apply(state, timing_.nowMs());
            return kPollIntervalMs;
        }
    }
    return kPollIntervalMs;
}
