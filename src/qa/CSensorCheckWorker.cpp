#include "qa/CSensorCheckWorker.h"

#include <algorithm>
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

CSensorCheckWorker::Shared::Shared(SensorRead readState, Settings settingsGiven, Timing timingGiven)
    : read(std::move(readState)), settings(settingsGiven), timing(std::move(timingGiven)) {
    if (!timing.nowMs) {
        timing.nowMs = SteadyMs;
    }
    if (!timing.sleepMs) {
        timing.sleepMs = [](std::int64_t ms) {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        };
    }
    debounce.Setup(settings.monitoringTimeMs, settings.chataCount);
}

CSensorCheckWorker::CSensorCheckWorker(SensorRead read, Settings settings, Timing timing)
    : shared_(std::make_shared<Shared>(std::move(read), settings, std::move(timing))) {}

CSensorCheckWorker::~CSensorCheckWorker() {
    Stop();
}

bool CSensorCheckWorker::Start() {
    if (thread_.joinable()) {
        return true;
    }
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stop = false;
        shared_->ended = false;
    }
    try {
        thread_ = std::thread(&CSensorCheckWorker::Run, shared_);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

bool CSensorCheckWorker::Stop(std::chrono::milliseconds limit) {
    if (!thread_.joinable()) {
        return true;
    }
    std::unique_lock lock(shared_->mutex);
    shared_->stop = true;
    const bool ended =
        shared_->endedChanged.wait_for(lock, limit, [this] { return shared_->ended; });
    lock.unlock();
    if (ended) {
        thread_.join();
        return true;
    }
    thread_.detach();
    // The thread keeps the old state; the words shown stay as they were, and a new start
    // does not share its stop flag with a thread still finishing.
    auto fresh = std::make_shared<Shared>(shared_->read, shared_->settings, shared_->timing);
    fresh->raw = shared_->raw.load();
    fresh->released = shared_->released.load();
    fresh->operated = shared_->operated.load();
    fresh->phase = shared_->phase.load();
    shared_ = std::move(fresh);
    return false;
}

void CSensorCheckWorker::Run(const std::shared_ptr<Shared>& shared) {
    while (!shared->stop) {
        const std::int64_t wait = shared->Step();
        // Long pauses are slept in short pieces, so that closing the window is not held up.
        for (std::int64_t waited = 0; waited < wait && !shared->stop; waited += kPollIntervalMs) {
            shared->timing.sleepMs(std::min(kPollIntervalMs, wait - waited));
        }
    }
    std::lock_guard lock(shared->mutex);
    shared->ended = true;
    shared->endedChanged.notify_all();
}

std::int64_t CSensorCheckWorker::Step() {
    return shared_->Step();
}

std::int64_t CSensorCheckWorker::Shared::Step() {
    switch (phase.load()) {
        case Phase::Released: {
            const std::uint32_t state = read();
            // A thread left behind by a stop that timed out changes nothing any more.
            if (stop) {
                return kPollIntervalMs;
            }
            raw = state;
            released = debounce.Apply(~state, timing.nowMs());
            if ((released & kReleasedMask) == kReleasedMask) {
                phase = Phase::Pause;
                return kPhasePauseMs;
            }
            return kPollIntervalMs;
        }
        case Phase::Pause:
            released = 0;
            // Phase I followed each input released; phase II follows it operated. Without a
            // fresh start a key released until the pause and pressed at its end would count
            // as held all along, and a short press would pass.
            debounce.Setup(settings.monitoringTimeMs, settings.chataCount);
            phase = Phase::Operated;
            return kPollIntervalMs;
        case Phase::Operated: {
            const std::uint32_t state = read();
            if (stop) {
                return kPollIntervalMs;
            }
            raw = state;
            operated |= debounce.Apply(state, timing.nowMs());
            return kPollIntervalMs;
        }
    }
    return kPollIntervalMs;
}
