#pragma once

#include <cstdint>
#include <string>

class CMessage;

// What the firmware window and hxd118ctl show of a running load, kept from the messages of
// the load's display queue: bytes written and compared against the total, the loading and
// compare status texts, and whether the end has come.
class CFirmLoadProgress {
public:
    // Applies one message of the display queue.
    void Apply(const CMessage& message);

    bool Running() const { return running_; }
    std::int64_t Written() const { return written_; }
    std::int64_t Compared() const { return compared_; }
    std::int64_t Total() const { return total_; }
    const std::string& LoadingText() const { return loadingText_; }
    const std::string& CompareText() const { return compareText_; }

    // "%d / %d": bytes done and the total.
    static std::string CountText(std::int64_t done, std::int64_t total);

private:
    bool running_ = true;
    std::int64_t written_ = 0;
    std::int64_t compared_ = 0;
    std::int64_t total_ = 0;
    std::string loadingText_;
    std::string compareText_;
};
