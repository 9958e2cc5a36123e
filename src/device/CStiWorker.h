#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

#include "device/IStillImage.h"
#include "device/IStillImageSystem.h"

// The still-image worker: one thread on which every call into a still-image system runs,
// whichever thread issues it. Because one thread performs them all, calls are serialised
// across the whole process. There is one worker per system; every transport that uses the
// system shares it, and it ends when the last one lets go.
class CStiWorker {
public:
    // The worker of the system, started (and the interface created on it) if no transport
    // holds one yet. nullptr when the system gives no interface; then no worker is left.
    static std::shared_ptr<CStiWorker> Acquire(const std::shared_ptr<IStillImageSystem>& system);

    // Releases the interface on the worker thread, then ends the thread.
    ~CStiWorker();
    CStiWorker(const CStiWorker&) = delete;
    CStiWorker& operator=(const CStiWorker&) = delete;

    // Runs fn on the worker thread and waits for it without a time limit; its result or
    // exception comes back to the caller. Called on the worker thread itself, fn runs at once.
    template <typename Fn>
    std::invoke_result_t<Fn> Call(Fn&& fn) {
        using Result = std::invoke_result_t<Fn>;
        if (std::this_thread::get_id() == thread_.get_id()) {
            return fn();
        }
        auto task = std::make_shared<std::packaged_task<Result()>>(std::forward<Fn>(fn));
        std::future<Result> done = task->get_future();
        Post([task] { (*task)(); });
        return done.get();
    }

    // The interface; use it only inside Call.
    IStillImage& StillImage() { return *stillImage_; }

private:
    CStiWorker();
    void Post(std::function<void()> request);
    void Loop(std::stop_token stop);

    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<std::function<void()>> requests_;
    std::unique_ptr<IStillImage> stillImage_;
    std::jthread thread_;
};
