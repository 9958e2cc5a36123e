#include "device/CStiWorker.h"

#include <map>

namespace {

// Workers by system, so that every transport on one system shares one thread.
struct WorkerRegistry {
    std::mutex mutex;
    std::map<const IStillImageSystem*, std::weak_ptr<CStiWorker>> workers;
};

WorkerRegistry& TheWorkerRegistry() {
    static WorkerRegistry registry;
    return registry;
}

}  // namespace

std::shared_ptr<CStiWorker> CStiWorker::Acquire(const std::shared_ptr<IStillImageSystem>& system) {
    if (!system) {
        return nullptr;
    }
    WorkerRegistry& registry = TheWorkerRegistry();
    std::lock_guard lock(registry.mutex);
    if (auto existing = registry.workers[system.get()].lock()) {
        return existing;
    }
    std::shared_ptr<CStiWorker> worker(new CStiWorker());
    worker->stillImage_ = worker->Call([&system] { return system->CreateInstance(); });
    if (!worker->stillImage_) {
        registry.workers.erase(system.get());
        return nullptr;
    }
    registry.workers[system.get()] = worker;
    return worker;
}

CStiWorker::CStiWorker() {
    // The thread is running its loop once it can take requests: Post only queues, so a
    // request posted before the loop starts simply waits for it.
    thread_ = std::jthread([this](std::stop_token stop) { Loop(stop); });
}

CStiWorker::~CStiWorker() {
    if (stillImage_) {
        Call([this] { stillImage_.reset(); });
    }
    thread_.request_stop();
    thread_.join();
}

void CStiWorker::Post(std::function<void()> request) {
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(std::move(request));
    }
    wake_.notify_one();
}

void CStiWorker::Loop(std::stop_token stop) {
    for (;;) {
        std::function<void()> request;
        {
            std::unique_lock lock(mutex_);
            if (!wake_.wait(lock, stop, [this] { return !requests_.empty(); })) {
                return;
            }
            request = std::move(requests_.front());
            requests_.pop_front();
        }
        request();
    }
}
