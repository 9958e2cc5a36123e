#include "qa/CFactoryRegistrationStep.h"

#include <cstdio>

#include "Scanner/CScannerCorvid.h"
#include "Scanner/adjust/CRegistrationAdjustment.h"
#include "base/Translate.h"
#include "device/CCmdError.h"
#include "scan/CImage.h"

CFactoryRegistrationStep::Device CFactoryRegistrationStep::On(CScannerCorvid& scanner) {
    Device device;
    device.readValue = [&scanner] { return scanner.ReadRegistrationValue(); };
    device.writeValue = [&scanner](std::int16_t value) { scanner.WriteRegistrationValue(value); };
    device.previewEdges = [&scanner] { return CRegistrationAdjustment(scanner).PreviewEdges(); };
    device.wait = [&scanner](int milliseconds) {
        scanner.WaitClock().SleepFor(std::chrono::milliseconds(milliseconds));
    };
    device.secondScan = [&scanner] {
        try {
            scanner.Acquisition().ScanSheet(0, 0, 2480, 3507, 600, 600, true, false);
        } catch (int) {
            throw CCmdError(TranslateText("Not enough memory."));
        }
    };
    return device;
}

CFactoryRegistrationStep::Outcome CFactoryRegistrationStep::Measure(const Device& device) {
    const std::int16_t previous = device.readValue();
    device.writeValue(kStartValue);
    const std::array<int, 2> edges = device.previewEdges();
    Outcome outcome;
    // A column that found no edge reads 0. Averaged with the other column it would give half
    // the true edge, a value that may fall inside the limits and be written as if it were
    // good, misplacing every later scan. So one missing edge counts as no sheet at all: e = 0
    // gives r = -24, below the lower limit, and the operator reads "No document is set..."
    // while the value in force is written back.
    outcome.edge = edges[0] == 0 || edges[1] == 0 ? 0 : (edges[0] + edges[1]) / 2;
    outcome.position = outcome.edge * 600 / 300;
    outcome.value = outcome.position + kStartValue;
    outcome.mm = Millimetres(outcome.value);
    if (WithinLimits(outcome.value)) {
        device.writeValue(static_cast<std::int16_t>(outcome.value));
        outcome.written = true;
    } else {
        outcome.upper = outcome.value > kLimit;
        device.writeValue(previous);
    }
    return outcome;
}

void CFactoryRegistrationStep::Settle(const Device& device) {
    device.wait(kSettleMs);
    device.secondScan();
}

std::string CFactoryRegistrationStep::Message(
    const Outcome& outcome, const std::function<std::string(const char*)>& translate) {
    char value[64];
    std::snprintf(value, sizeof value, ":%.2lfmm", outcome.mm);
    return translate(outcome.upper ? kUpperText : kLowerText) + value;
}
