/*
 * Runs Run on a thread that holds only a shared_ptr to Shared. The thread reads the status every
 * kInterval until stop is set, then marks ended. Start and Stop reach the thread only through
 * Shared's mutex and condition variable.
 */
#include "service/CDconStatusWorker.h"

#include <system_error>

CDconStatusWorker::CDconStatusWorker(SensorRead read) : shared_(std::make_shared<Shared>()) {
    shared_->read = std::move(read);
}

CDconStatusWorker::~CDconStatusWorker() {
    Stop();
}

bool CDconStatusWorker::Start() {
    if (thread_.joinable()) {
        return true;
    }
    {
        std::lock_guard lock(shared_->mutex);
        // Cleared under the lock so that a restart after an earlier Stop does not end at once.
        shared_->stop = false;
        shared_->ended = false;
    }
    try {
        thread_ = std::thread(&CDconStatusWorker::Run, shared_);
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

bool CDconStatusWorker::Stop(std::chrono::milliseconds limit) {
    if (!thread_.joinable()) {
        return true;
    }
    std::unique_lock lock(shared_->mutex);
    shared_->stop = true;
    shared_->wake.notify_all();
    const bool ended = shared_->wake.wait_for(lock, limit, [this] { return shared_->ended; });
    lock.unlock();
    if (ended) {
        thread_.join();
    } else {
        // A read that hangs past the limit ends within the transport's own time-out; the
        // thread holds its shared state, and the scanner object outlives every window.
        thread_.detach();
    }
    return ended;
}

void CDconStatusWorker::Run(const std::shared_ptr<Shared>& shared) {
    std::unique_lock lock(shared->mutex);
    // The wait serves as the sleep between reads and returns early on stop. The read runs unlocked
    // so that Stop can set stop in the meantime.
    while (!shared->wake.wait_for(lock, kInterval, [&] { return shared->stop; })) {
        lock.unlock();
        shared->status = shared->read();
        lock.lock();
    }
    shared->ended = true;
    shared->wake.notify_all();
}
