/*
 * Keeps a sliding window of 16-byte status samples from the scanner and turns it into per-channel
 * hex averages. It also tracks the double-feed adjustment mode so that mode can be switched off on
 * close. Open loads the average count and remembers it, so Close writes it back only when it
 * changed. Each Tick reads one sample and hands it to AddSample.
 */
#include "service/CADConMonitor.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "Scanner/CScanner.h"
#include "base/CProfileStore.h"
#include "commands/Commands.h"
#include "device/CCmdError.h"

CADConMonitor::CADConMonitor(CScanner& scanner, CProfileStore& profile)
    : scanner_(scanner), profile_(profile) {}

void CADConMonitor::Open() {
    averageCount_ = profile_.GetInt(kSection, "Chata Count", kMinAverage);
    loadedAverageCount_ = averageCount_;
}

bool CADConMonitor::Tick() {
    CMsgBuffer sample(kChannels);
    try {
        scanner_.DataIn(commands::ReadStatus(), sample);
    } catch (const CCmdError&) {
        // The next tick tries again; the fields keep their values meanwhile.
        return false;
    }
    AddSample(sample);
    return true;
}

void CADConMonitor::AddSample(const CMsgBuffer& sample) {
    const std::size_t old = samples_.Size();
    samples_.SetSize(old + kChannels);
    std::copy_n(sample.Data(), std::min<std::size_t>(sample.Size(), kChannels),
                samples_.Data() + old);
    // A count outside 1..30 (while the user is still typing) keeps at least the newest sample.
    const std::size_t keep =
        static_cast<std::size_t>(std::max(averageCount_, kMinAverage)) * kChannels;
    // With a count of 3, keep is 48 bytes; the fourth sample makes 64, so the oldest 16 are
    // dropped.
    if (samples_.Size() > keep) {
        const std::size_t drop = samples_.Size() - keep;
        CMsgBuffer kept(std::span<const Byte>(samples_.Data() + drop, keep));
        samples_ = std::move(kept);
    }
    std::vector<Byte> averages;
    samples_.ColumnAverages(kChannels, averages);
    for (int c = 0; c < kChannels; ++c) {
        char text[8];
        std::snprintf(text, sizeof text, "%02Xh", averages[c]);
        texts_[c] = text;
    }
}

bool CADConMonitor::ToggleDoubleFeedAdjust() {
    try {
        SetDoubleFeedAdjustMode(!doubleFeedAdjust_);
    } catch (const CCmdError&) {
        return false;
    }
    // The flag flips only after the scanner accepted the command, so it always matches the last
    // mode sent successfully.
    doubleFeedAdjust_ = !doubleFeedAdjust_;
    return true;
}

void CADConMonitor::Close() {
    if (averageCount_ != loadedAverageCount_) {
        profile_.SetInt(kSection, "Chata Count", averageCount_);
        loadedAverageCount_ = averageCount_;
    }
    if (doubleFeedAdjust_) {
        try {
            SetDoubleFeedAdjustMode(false);
        } catch (const CCmdError&) {
            // Closing goes on; the scanner leaves the mode at its next reset.
        }
        // The flag is cleared even when the command failed, so a later Close does not send it
        // again.
        doubleFeedAdjust_ = false;
    }
}

void CADConMonitor::SetDoubleFeedAdjustMode(bool on) {
    CMsgBuffer mode(1);
    mode[0] = on ? 1 : 0;
    scanner_.DataOut(commands::SetDoubleFeedAdjustMode(), mode);
}
