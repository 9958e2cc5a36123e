#pragma once

#include <string>
#include <vector>

#include "platform/IProcessLauncher.h"

// A process launcher that starts nothing: it records each argument vector it was given and
// reports a program that ended with status 0.
class RecordingLauncher : public IProcessLauncher {
public:
    Result RunAndWait(const std::vector<std::string>& arguments) override {
        calls.push_back(arguments);
        Result result;
        result.outcome = Outcome::Ended;
        result.exitStatus = 0;
        return result;
    }
    std::vector<std::vector<std::string>> calls;
};
