#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "Scanner/CFlatBetMotor.h"
#include "Scanner/CLED.h"
#include "Scanner/CMainMotor.h"
#include "Scanner/CPickMotor.h"
#include "service/CDconStatusWorker.h"

class CScannerCorvid;

// The Dcon check without its window: the status worker behind the four pictures, the first
// side's red, green and blue LEDs as toggles, a one-sheet preview of the front at a chosen
// resolution and colour mode saved as "PreViewFront.bmp" in the temporary folder, and what
// closing owes the scanner. Everything but the status reads runs on the window's thread,
// except the preview, which the window may also start on a thread of its own (StartPreview).
class CDconCheckLogic {
public:
    struct Resolution {
        const char* name;
        int x;
        int y;
    };
    static constexpr std::array<Resolution, 7> kResolutions = {{{"100dpi", 300, 100},
                                                                {"150dpi", 300, 150},
                                                                {"200dpi", 300, 200},
                                                                {"240dpi", 300, 240},
                                                                {"300dpi", 300, 300},
                                                                {"400dpi", 600, 400},
                                                                {"600dpi", 600, 600}}};
    struct ColourMode {
        const char* name;
        int samplesPerPixel;
    };
    // In the order of a sorted list: "Color" comes first.
    static constexpr std::array<ColourMode, 2> kColourModes = {{{"Color", 3}, {"Gray", 1}}};

    static constexpr const char* kPreviewFile = "PreViewFront.bmp";
    // Reads of data type 84h at closing, at most.
    static constexpr int kDrainLimit = 100;

    // The image size of an A4 sheet (210 x 297 mm) at a resolution.
    struct Size {
        int width;
        int length;
    };
    static Size PreviewSize(int xResolution, int yResolution);

    // Switches the LEDs off and starts the status worker.
    explicit CDconCheckLogic(CScannerCorvid& scanner);
    // Closes when Close has not run, then the LED object and the motors go in this order:
    // LEDs off, flatbed stop, pickup stop (the main motor never ran and sends nothing).
    ~CDconCheckLogic();
    CDconCheckLogic(const CDconCheckLogic&) = delete;
    CDconCheckLogic& operator=(const CDconCheckLogic&) = delete;

    // The status word the worker last read (bit 31 stop, 30 start, 29 power key, 1 the
    // registration sensor).
    std::uint32_t Status() const { return worker_.Status(); }
    CDconStatusWorker& Worker() { return worker_; }

    // "&R", "&G", "&B": answers whether the button now shows pressed. A colour that was on is
    // cleared; one that was off is set, and the first side takes part from then on; either
    // way the pattern is sent. Command errors are dropped.
    bool ToggleLed(CLED::Colour colour);
    const CLED& Leds() const { return led_; }

    // The preview, run here on the calling thread. Answers the text of a command error of
    // the set-up, the adjustment or the scan; nullopt when it ran (a preview that could not
    // be saved is not reported). A failure leaves the preview busy for good, as the window
    // keeps "&Start" disabled after it.
    std::optional<std::string> RunPreview(std::size_t resolution, std::size_t colourMode);
    // The same on a thread of its own; false when a preview is busy or the thread could not
    // start. The window polls PreviewRunning and takes the outcome with TakePreviewError.
    bool StartPreview(std::size_t resolution, std::size_t colourMode);
    bool PreviewRunning() const { return previewRunning_.load(); }
    // Whether "&Start" may be used: no preview runs and none failed.
    bool PreviewAvailable() const { return !previewBusy_.load(); }
    // The error of the last preview started with StartPreview, once, after it ended.
    std::optional<std::string> TakePreviewError();
    // Where the preview is saved; empty when the temporary folder cannot be made.
    std::filesystem::path PreviewPath() const;

    // Closing: waits for a running preview, stops the worker (at most 10 s), then reads data
    // type 84h until an all-zero reply, a command error or 100 reads. Only the first call acts.
    void Close();

private:
    void JoinPreview();

    CScannerCorvid& scanner_;
    // Destroyed in reverse order: the LEDs first, then flatbed, pickup and main motor.
    CMainMotor mainMotor_;
    CPickMotor pickMotor_;
    CFlatBetMotor flatBetMotor_;
    CLED led_;
    CDconStatusWorker worker_;
    std::atomic<bool> previewBusy_{false};
    std::atomic<bool> previewRunning_{false};
    std::thread previewThread_;
    std::mutex previewMutex_;
    std::optional<std::string> previewError_;
    bool closed_ = false;
};
