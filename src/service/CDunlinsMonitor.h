#pragma once

#include <array>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "Scanner/adjust/CSumBuf.h"
#include "service/CAutoResetEvent.h"
#include "service/CDunlinsStripView.h"
#include "service/CDunlinsValues.h"

class CProfileStore;
class CScannerCorvid;

// The sensor monitor without its window. A worker thread reads short strips of the image
// sensor over and over; the window's 100 ms timer takes the newest one and lets the worker
// read the next, so the worker is never more than one strip ahead of the display and the
// timer never waits for the scanner. The window's operations (reading and writing the values,
// the LED value file, the light adjustment, paper moves) run on the user-interface thread.
//
// Every use of the scanner object, by the worker or by an operation, holds the window lock,
// so the two threads never send commands or change the scan settings at the same time. The
// working values the scroll bars change live in a copy of the window's own (Values); the
// copy reaches the scan settings under the lock before the next read or operation.
class CDunlinsMonitor {
public:
    static constexpr std::string_view kSection = "Dunlins";
    static constexpr std::array<int, 4> kResolutions = {100, 200, 300, 600};
    // Other resolutions open as this one.
    static constexpr int kFallbackResolution = 200;
    static constexpr int kSensorMonitorResolution = 300;
    static constexpr int kLitMode = 253;
    static constexpr int kDarkMode = 255;

    // A strip as the worker read it, with the format it was read in (an empty buffer: the
    // read failed).
    struct Strip {
        CSumBuf buffer;
        int samplesPerPixel = 1;
        int dataOrder = 16;
    };

    // What the window's lists show after opening.
    struct Selection {
        int resolution = 0;
        int samplesPerPixel = 1;
    };

    // The working LED values start as the adjusted ones. tempFolder holds the LED value file;
    // profile gives "Ugoke" (may be null: 0, the 8-line strip).
    CDunlinsMonitor(CScannerCorvid& scanner, const CProfileStore* profile,
                    std::filesystem::path tempFolder);
    // Stops the worker; the values changed here stay in the scan settings.
    ~CDunlinsMonitor();
    CDunlinsMonitor(const CDunlinsMonitor&) = delete;
    CDunlinsMonitor& operator=(const CDunlinsMonitor&) = delete;

    // Opening: a resolution the lists do not offer becomes 200, line order with both sides,
    // the requests from the scan settings. At the sensor-monitor level the requests become
    // 300 dpi colour.
    Selection Open(bool sensorMonitorLevel);

    // ---- Requests for the next strips (user-interface thread) ---------------------------
    void RequestResolution(int dpi) { requestedResolution_ = dpi; }
    void RequestSamplesPerPixel(int samples) { requestedSamples_ = samples; }
    void RequestDark(bool dark) { requestedMode_ = dark ? kDarkMode : kLitMode; }
    int RequestedResolution() const { return requestedResolution_; }
    int RequestedSamplesPerPixel() const { return requestedSamples_; }
    int RequestedMode() const { return requestedMode_; }
    bool UsesReferenceStrip() const { return ugoke_ != 0; }

    // ---- Working values (user-interface thread) ------------------------------------------
    // The window's copy; the scroll bars write into it and call ValuesChanged.
    CDunlinsValues& Values() { return values_; }
    void ValuesChanged();

    // ---- The worker ----------------------------------------------------------------------
    // False when no thread could be started.
    bool Start();
    // Ends the worker after its read in flight.
    void Stop();
    bool Running() const { return worker_.joinable(); }
    // The timer: takes the newest strip when one is ready and lets the worker read the next.
    bool TakeStrip(Strip& strip);
    int LinesReady() const { return linesReady_.load(); }

    // ---- Shading -------------------------------------------------------------------------
    // The scanner object holds black levels and coefficients for strips of this format.
    bool ShadingAvailable() const { return shadingAvailable_.load(); }
    // False (and shading stays off) when asked to switch on without shading data.
    bool SetShading(bool on);
    bool ShadingOn() const { return shadingOn_; }
    // What the window shows of a strip, shading-corrected when shading is on.
    CDunlinsStripView ViewOf(const Strip& strip) const;

    // ---- Operations (user-interface thread); command errors are dropped unless said ------
    // "Set LED": the working gains, offsets and LED values become the adjusted copies.
    void SetLed();
    // "Get LED": the scanner's adjustment data become the working values (and the copy).
    bool GetLed();
    // "Save To Flash": answers the command error's text.
    std::optional<std::string> SaveToFlash();
    // "Feed" and "Paper Out".
    void Feed();
    void PaperOut();
    // "Save To File..." before the file is chosen: one lit 8-line strip; none after an error.
    std::optional<Strip> ReadStripForFile();
    // "SaveLED": answers why when the file could not be written.
    std::optional<std::string> SaveLedFile();
    // "Read LED": false when there is no file to read (nothing changes then); otherwise the
    // values it names are set and sent to the scanner.
    bool ReadLedFile();
    // "Light Adjust": the quick lamp and analog adjustment at the requested format, then one
    // strip (also handed to the timer) and the values read back. None after an error.
    std::optional<Strip> LightAdjust();

    const std::filesystem::path& TempFolder() const { return tempFolder_; }

private:
    void Run();
    // The following expect the window lock to be held.
    void ApplyRequestsLocked();
    void ApplyValuesLocked();
    void DecideShadingLocked();
    void ReadStripLocked(Strip& strip);
    void ReloadValuesLocked();
    void Hand(Strip strip);

    CScannerCorvid& scanner_;
    const std::filesystem::path tempFolder_;
    const int ugoke_;

    // Held around every use of the scanner object.
    std::mutex windowLock_;

    // The hand-over: the newest strip, guarded by its own lock so that the timer never waits
    // for a read; the count of strips read and not yet taken; the request for the next read.
    std::mutex stripLock_;
    Strip monitorBuffer_;
    std::atomic<int> linesReady_{0};
    CAutoResetEvent readRequest_;
    std::atomic<bool> stop_{false};
    std::thread worker_;

    std::atomic<int> requestedResolution_{0};
    std::atomic<int> requestedSamples_{1};
    std::atomic<int> requestedMode_{kLitMode};

    std::atomic<bool> shadingAvailable_{false};
    bool shadingOn_ = false;

    // The user-interface thread's copy, and what it last published for the scan settings.
    CDunlinsValues values_;
    std::mutex publishedLock_;
    CDunlinsValues published_;
    bool publishedPending_ = false;
};
