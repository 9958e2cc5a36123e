/*
 * Runs one procedure on a worker thread. The result and error text are written before the release
 * store of finished_, so a caller that sees Finished true through its acquire load also sees them
 * complete.
 */
#include "app/CWaitTask.h"

#include <system_error>

#include "device/CCmdError.h"

CWaitTask::CWaitTask(Procedure procedure) : procedure_(std::move(procedure)) {}

// Joining here keeps the captured this valid until the worker's lambda has returned.
CWaitTask::~CWaitTask() {
    Wait();
}

bool CWaitTask::Start() {
    try {
        worker_ = std::thread([this] {
            try {
                result_ = procedure_();
            } catch (const CCmdError& error) {
                errorText_ = error.Text();
                result_ = -1;
            }
            finished_.store(true, std::memory_order_release);
        });
    } catch (const std::system_error&) {
        result_ = -1;
        finished_.store(true, std::memory_order_release);
        return false;
    }
    return true;
}

int CWaitTask::Wait() {
    if (worker_.joinable()) {
        worker_.join();
    }
    return result_;
}

bool CWaitTask::BlinkStep() {
    static std::atomic<unsigned> counter{0};
    const unsigned value = counter.fetch_add(1, std::memory_order_relaxed) + 1;
    // Counter values 1, 2 and 3 show the text and 4 hides it, so the text shows on three steps in
    // four.
    return (value & 3u) != 0;
}
