#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

// The work behind a wait window: one procedure on a worker thread while the window stays
// modal and polls Finished on its timer. A command error the procedure raises makes the
// result -1 and its text is kept for the window to show (workers never touch widgets).
class CWaitTask {
public:
    using Procedure = std::function<int()>;

    explicit CWaitTask(Procedure procedure);
    // Waits for the procedure to end.
    ~CWaitTask();
    CWaitTask(const CWaitTask&) = delete;
    CWaitTask& operator=(const CWaitTask&) = delete;

    // Starts the worker; false (result -1) when the thread cannot be created.
    bool Start();
    bool Finished() const { return finished_.load(std::memory_order_acquire); }
    // Waits for the worker and returns the procedure's result.
    int Wait();
    // Valid once Finished.
    int Result() const { return result_; }
    const std::optional<std::string>& ErrorText() const { return errorText_; }

    // Blinking text: one step of the counter all wait windows share every 250 ms; the text
    // shows while (counter & 3) is not 0.
    static bool BlinkStep();

private:
    Procedure procedure_;
    std::thread worker_;
    std::atomic<bool> finished_{false};
    int result_ = -1;
    std::optional<std::string> errorText_;
};
