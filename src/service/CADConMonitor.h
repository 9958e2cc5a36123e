#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/CMsgBuffer.h"

class CProfileStore;
class CScanner;

// The AD converter monitor: the 16 converter channels as running averages over the newest
// "Chata Count" samples (1..30), and the scanner's double-feed adjustment mode, which the
// monitor switches off again when it closes.
class CADConMonitor {
public:
    static constexpr std::string_view kSection = "AD Converter Monitor";
    static constexpr int kChannels = 16;
    static constexpr int kMinAverage = 1;
    static constexpr int kMaxAverage = 30;

    CADConMonitor(CScanner& scanner, CProfileStore& profile);

    // Reads "Chata Count".
    void Open();
    int AverageCount() const { return averageCount_; }
    // The field's number whenever its text changes; the window puts the previous count back
    // into a field the user left outside 1..30 (see IsValidAverage).
    void SetAverageCount(int count) { averageCount_ = count; }
    static bool IsValidAverage(int count) { return count >= kMinAverage && count <= kMaxAverage; }

    // One timer tick: reads the status and recomputes the averages. A command error is
    // dropped and the texts stay as they were. False when nothing could be shown yet.
    bool Tick();
    // Adds one sample of 16 bytes (what Tick does with a status read).
    void AddSample(const CMsgBuffer& sample);
    // Channel c's average as "%02Xh"; empty before the first sample.
    const std::string& ChannelText(int channel) const { return texts_.at(channel); }

    // "DFD Adj": switches the mode to the opposite of the flag. True when the scanner took
    // it (the flag then changed); a command error is dropped and nothing changes.
    bool ToggleDoubleFeedAdjust();
    bool DoubleFeedAdjustOn() const { return doubleFeedAdjust_; }

    // The window goes away: saves "Chata Count" if it changed, and switches the mode off
    // when this window switched it on.
    void Close();

private:
    void SetDoubleFeedAdjustMode(bool on);

    CScanner& scanner_;
    CProfileStore& profile_;
    int averageCount_ = kMinAverage;
    int loadedAverageCount_ = kMinAverage;
    CMsgBuffer samples_;
    std::array<std::string, kChannels> texts_;
    bool doubleFeedAdjust_ = false;
};
