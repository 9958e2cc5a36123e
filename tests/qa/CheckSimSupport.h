#pragma once

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "qa/ICheckStatusSink.h"

// What the checks on the simulated scanner share: a sink that keeps everything and the
// configuration pieces of a unit the checker passes.
namespace check_test {

class KeepingSink : public ICheckStatusSink {
public:
    void StatusText(const std::string& text) override {
        std::lock_guard lock(mutex_);
        texts.push_back(text);
    }
    void Notice(const std::string& text) override {
        std::lock_guard lock(mutex_);
        notices.push_back(text);
    }
    std::vector<std::string> texts;
    std::vector<std::string> notices;

private:
    std::mutex mutex_;
};

// The watched inputs of the sensor check.
inline const int kWatchedBits[] = {31, 30, 29, 28, 27, 25, 2, 1, 0};

// An operator who leaves everything released, then from startMs operates every watched
// input in turn, each held for holdMs.
inline nlohmann::json OperatesEveryInput(long long startMs, long long holdMs,
                                         int leaveOutBit = -1) {
    nlohmann::json steps = nlohmann::json::array();
    long long at = startMs;
    for (int bit : kWatchedBits) {
        if (bit != leaveOutBit) {
            steps.push_back(
                {{"at", at}, {"action", "pressKey"}, {"key", bit}, {"duration", holdMs}});
        }
        at += 150;
    }
    return steps;
}

// Firmware components that all carry one version (the "DFD SUB" one differs and is left out).
inline nlohmann::json ComponentsAt(const std::string& version) {
    return nlohmann::json::array({{{"name", "MAIN"}, {"version", version}},
                                  {{"name", "DFD SUB"}, {"version", "0.52"}},
                                  {{"name", "FPGA"}, {"version", version}}});
}

}  // namespace check_test
