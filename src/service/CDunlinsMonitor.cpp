#include "service/CDunlinsMonitor.h"

#include <algorithm>
#include <system_error>

#include "Scanner/CScannerCorvid.h"
#include "Scanner/adjust/CSensorAdjustment.h"
#include "base/CProfileStore.h"
#include "device/CCmdError.h"
#include "service/CLedValueFile.h"

namespace {

constexpr int kLineOrder = 16;
constexpr Byte kFeedToPlate = 5;
constexpr Byte kEject = 4;

}  // namespace

CDunlinsMonitor::CDunlinsMonitor(CScannerCorvid& scanner, const CProfileStore* profile,
                                 std::filesystem::path tempFolder)
    : scanner_(scanner),
      tempFolder_(std::move(tempFolder)),
      ugoke_(profile != nullptr ? profile->GetInt(kSection, "Ugoke", 0) : 0) {
    std::lock_guard lock(windowLock_);
    scanner_.workingLeds[tagSETTING::kFront] = scanner_.adjustedLeds[tagSETTING::kFront];
    scanner_.workingLeds[tagSETTING::kBack] = scanner_.adjustedLeds[tagSETTING::kBack];
    values_ = CDunlinsValues::FromRecord(scanner_.Record());
    published_ = values_;
}

CDunlinsMonitor::~CDunlinsMonitor() {
    Stop();
    std::lock_guard lock(windowLock_);
    ApplyValuesLocked();
}

CDunlinsMonitor::Selection CDunlinsMonitor::Open(bool sensorMonitorLevel) {
    std::lock_guard lock(windowLock_);
    const int current = scanner_.xResolution;
    if (std::find(kResolutions.begin(), kResolutions.end(), current) == kResolutions.end()) {
        scanner_.xResolution = kFallbackResolution;
    }
    scanner_.dataOrder = kLineOrder;
    requestedResolution_ = scanner_.xResolution;
    scanner_.duplex = 1;
    requestedSamples_ = scanner_.samplesPerPixel;
    requestedMode_ = kLitMode;
    DecideShadingLocked();
    if (sensorMonitorLevel) {
        requestedSamples_ = 3;
        requestedResolution_ = kSensorMonitorResolution;
    }
    return {requestedResolution_, requestedSamples_};
}

void CDunlinsMonitor::ValuesChanged() {
    std::lock_guard lock(publishedLock_);
    published_ = values_;
    publishedPending_ = true;
}

bool CDunlinsMonitor::Start() {
    if (worker_.joinable()) {
        return true;
    }
    readRequest_.Reset();
    stop_ = false;
    try {
        worker_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void CDunlinsMonitor::Stop() {
    if (!worker_.joinable()) {
        return;
    }
    stop_ = true;
    readRequest_.Set();
    // The read in flight is a few commands that the transport ends within its own time
    // limits; the worker uses this object and the scanner, so it is waited for.
    worker_.join();
    readRequest_.Reset();
    stop_ = false;
}

void CDunlinsMonitor::Run() {
    readRequest_.Set();
    {
        std::lock_guard lock(windowLock_);
        scanner_.acquisitionMode = requestedMode_;
    }
    for (;;) {
        readRequest_.Wait();
        if (stop_) {
            return;
        }
        Strip strip;
        {
            std::lock_guard lock(windowLock_);
            ApplyRequestsLocked();
            ReadStripLocked(strip);
        }
        Hand(std::move(strip));
    }
}

void CDunlinsMonitor::ReadStripLocked(Strip& strip) {
    ApplyValuesLocked();
    strip.samplesPerPixel = scanner_.samplesPerPixel;
    strip.dataOrder = scanner_.dataOrder;
    try {
        if (ugoke_ != 0) {
            scanner_.Acquisition().ScanReferenceStrip(strip.buffer);
        } else {
            scanner_.Acquisition().ReadEightLineStrip(strip.buffer);
        }
    } catch (...) {
        // A failed read shows nothing new; the monitor goes on with the next one. Anything
        // else thrown on the way (memory) is treated alike rather than ending the process.
        strip.buffer = CSumBuf();
    }
}

void CDunlinsMonitor::Hand(Strip strip) {
    {
        std::lock_guard lock(stripLock_);
        monitorBuffer_ = std::move(strip);
    }
    linesReady_.fetch_add(1);
}

bool CDunlinsMonitor::TakeStrip(Strip& strip) {
    if (linesReady_.load() == 0) {
        return false;
    }
    linesReady_.fetch_sub(1);
    {
        std::lock_guard lock(stripLock_);
        strip = monitorBuffer_;
    }
    readRequest_.Set();
    return true;
}

void CDunlinsMonitor::ApplyRequestsLocked() {
    const int resolution = requestedResolution_;
    const int samples = requestedSamples_;
    const int mode = requestedMode_;
    if (resolution != scanner_.xResolution || samples != scanner_.samplesPerPixel ||
        mode != scanner_.acquisitionMode) {
        scanner_.ApplyItem(CSetting::kItemXResolution, resolution);
        scanner_.ApplyItem(CSetting::kItemSamplesPerPixel, samples);
        scanner_.ApplyItem(CSetting::kItemAcquisitionMode, mode);
        DecideShadingLocked();
    }
}

void CDunlinsMonitor::ApplyValuesLocked() {
    std::lock_guard lock(publishedLock_);
    if (publishedPending_) {
        published_.StoreInto(scanner_.Record());
        publishedPending_ = false;
    }
}

void CDunlinsMonitor::ReloadValuesLocked() {
    values_ = CDunlinsValues::FromRecord(scanner_.Record());
    std::lock_guard lock(publishedLock_);
    published_ = values_;
    publishedPending_ = false;
}

void CDunlinsMonitor::DecideShadingLocked() {
    // The strips are trimmed to the sensor's usable columns, which is what the black levels
    // and coefficients of a bit adjustment at this format hold per side and plane. The
    // settings' width is the untrimmed one after every strip read and cannot tell.
    const CSumBuf& black = scanner_.BlackLevels();
    const CSumBuf& coefficients = scanner_.ShadingCoefficients();
    const std::size_t sides = scanner_.duplex != 0 ? 2 : 1;
    const auto width = static_cast<std::size_t>(std::max(scanner_.MaxWidth(), 0));
    const std::size_t columns = width * scanner_.samplesPerPixel * sides;
    shadingAvailable_ = columns != 0 && coefficients.Columns() == columns &&
                        black.Columns() == coefficients.Columns();
}

bool CDunlinsMonitor::SetShading(bool on) {
    if (on && !shadingAvailable_) {
        shadingOn_ = false;
        return false;
    }
    shadingOn_ = on;
    return true;
}

CDunlinsStripView CDunlinsMonitor::ViewOf(const Strip& strip) const {
    if (!shadingOn_ || !shadingAvailable_ || strip.buffer.Empty()) {
        return CDunlinsStripView::FromStrip(strip.buffer, strip.samplesPerPixel, strip.dataOrder);
    }
    CSumBuf corrected = strip.buffer;
    // Only bit adjustments write these, and none runs while this window is open.
    const CSumBuf& black = scanner_.BlackLevels();
    const CSumBuf& coefficients = scanner_.ShadingCoefficients();
    // Never past the end of any of the three, whatever format the strip was read in.
    const std::size_t count =
        std::min({corrected.Columns(), black.Columns(), coefficients.Columns()});
    CSensorAdjustment::ShadingCorrection(corrected.Values().data(), black.Values().data(),
                                         coefficients.Values().data(), count);
    return CDunlinsStripView::FromStrip(corrected, strip.samplesPerPixel, strip.dataOrder);
}

void CDunlinsMonitor::SetLed() {
    std::lock_guard lock(windowLock_);
    ApplyValuesLocked();
    tagSETTING& s = scanner_.Record();
    std::copy_n(s.gains[tagSETTING::kWorkingGroup], tagSETTING::kGroupBytes,
                s.gains[tagSETTING::kAdjustedGroup]);
    std::copy_n(s.offsets[tagSETTING::kWorkingGroup], tagSETTING::kGroupBytes,
                s.offsets[tagSETTING::kAdjustedGroup]);
    s.adjustedLeds[tagSETTING::kFront] = s.workingLeds[tagSETTING::kFront];
    s.adjustedLeds[tagSETTING::kBack] = s.workingLeds[tagSETTING::kBack];
}

bool CDunlinsMonitor::GetLed() {
    std::lock_guard lock(windowLock_);
    try {
        scanner_.ReadAdjustmentData();
    } catch (const CCmdError&) {
        return false;
    }
    ReloadValuesLocked();
    return true;
}

std::optional<std::string> CDunlinsMonitor::SaveToFlash() {
    std::lock_guard lock(windowLock_);
    ApplyValuesLocked();
    try {
        scanner_.SaveColourModeValues();
    } catch (const CCmdError& error) {
        return error.Text();
    }
    return std::nullopt;
}

void CDunlinsMonitor::Feed() {
    std::lock_guard lock(windowLock_);
    scanner_.TryObjectPosition(kFeedToPlate);
}

void CDunlinsMonitor::PaperOut() {
    std::lock_guard lock(windowLock_);
    scanner_.TryObjectPosition(kEject);
}

std::optional<CDunlinsMonitor::Strip> CDunlinsMonitor::ReadStripForFile() {
    std::lock_guard lock(windowLock_);
    ApplyValuesLocked();
    scanner_.acquisitionMode = kLitMode;
    Strip strip;
    strip.samplesPerPixel = scanner_.samplesPerPixel;
    strip.dataOrder = scanner_.dataOrder;
    try {
        scanner_.Acquisition().ReadEightLineStrip(strip.buffer);
    } catch (const CCmdError&) {
        return std::nullopt;
    }
    return strip;
}

std::optional<std::string> CDunlinsMonitor::SaveLedFile() {
    if (tempFolder_.empty()) {
        return std::string("There is no temporary folder to keep the LED values in.");
    }
    return CLedValueFile::Write(tempFolder_, values_);
}

bool CDunlinsMonitor::ReadLedFile() {
    if (tempFolder_.empty() || !CLedValueFile::Read(tempFolder_, values_)) {
        return false;
    }
    ValuesChanged();
    std::lock_guard lock(windowLock_);
    ApplyValuesLocked();
    try {
        scanner_.SendAdjustmentData();
    } catch (const CCmdError&) {
        // The values stay set; they go out with the next read.
    }
    return true;
}

std::optional<CDunlinsMonitor::Strip> CDunlinsMonitor::LightAdjust() {
    // The whole adjustment holds the lock: a strip read of the worker between two of its
    // reference reads would change the window and mode under it and hand it the wrong data.
    std::lock_guard lock(windowLock_);
    ApplyValuesLocked();
    Strip strip;
    try {
        scanner_.ApplyItem(CSetting::kItemSamplesPerPixel, requestedSamples_);
        scanner_.SetResolution(static_cast<std::uint16_t>(requestedResolution_.load()));
        scanner_.ApplyItem(CSetting::kItemAcquisitionMode, requestedMode_);
        DecideShadingLocked();
        scanner_.AdjustLampAnapro(true);
        strip.samplesPerPixel = scanner_.samplesPerPixel;
        strip.dataOrder = scanner_.dataOrder;
        scanner_.Acquisition().ReadEightLineStrip(strip.buffer);
        Hand(strip);
        scanner_.ReadAdjustmentData();
        ReloadValuesLocked();
    } catch (const CCmdError&) {
        // The adjusted values that were set stay set; the copy follows them.
        ReloadValuesLocked();
        return std::nullopt;
    }
    return strip;
}
