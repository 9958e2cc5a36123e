#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class CScannerCorvid;
class CToolIniFile;

// The work behind the adjustment window: one worker thread that runs either a given
// callback or the operations the window's flags select, in a fixed order, while the window
// stays modal and polls. The worker only posts texts (the scanner's status queue, its notice
// queue) and keeps a command error's text; the window takes and shows them.
class CAdjustmentLogic {
public:
    // The operations, in the order the worker runs them. The paper is put in a known place
    // first (OBJECT POSITION 0, then 4 with the option flag).
    struct Flags {
        bool connectCheck = false;       // flag 1
        bool connectCheckAgain = false;  // flag 2: the same check once more
        bool doubleFeed = false;
        bool registration = false;
        bool dokotai = false;
        bool clearCounters = false;
        bool scaleRate = false;
        bool option = false;
    };
    using Callback = std::function<void(CScannerCorvid&)>;

    static constexpr int kCompleted = 1;
    static constexpr int kFailed = 2;

    CAdjustmentLogic(CScannerCorvid& scanner, Flags flags, Callback callback = {});
    // Waits for the worker.
    ~CAdjustmentLogic();
    CAdjustmentLogic(const CAdjustmentLogic&) = delete;
    CAdjustmentLogic& operator=(const CAdjustmentLogic&) = delete;

    // The tool INI's values for the scale rate adjustment; null (the default) for its own
    // defaults. Not owned; it must outlive the run.
    void SetToolIni(const CToolIniFile* toolIni) { toolIni_ = toolIni; }
    // 0: no sheet number (no prefix).
    void SetSheetNumber(int number) { sheetNumber_ = number; }
    int SheetNumber() const { return sheetNumber_; }

    // Empties the scanner's status and notice queues of what an earlier run left, then
    // starts the worker; false (and Failed) when the thread cannot be created.
    bool Start();
    // The worker's body on the calling thread.
    void Run();
    bool Finished() const { return finished_.load(std::memory_order_acquire); }
    // Waits for the worker.
    void Wait();
    // Valid once Finished: kCompleted, or kFailed after an error.
    int Result() const { return result_; }
    // The error that ended the run, to show in a message box; valid once Finished.
    const std::optional<std::string>& ErrorText() const { return errorText_; }

    // Takes every text the run posted to the status queue since the last call, in order.
    std::vector<std::string> TakeProgressTexts();
    // Takes the messages the run raised for the user (message boxes), in order.
    std::vector<std::string> TakeNotices();

    // A status text as the window shows it: after "No.%d\n\n" when a sheet number is set.
    std::string Shown(const std::string& text) const;
    // The caption of a notice's message box: the connect check names the light error, every
    // other message has none of its own.
    static std::string NoticeCaption(const std::string& notice);

    static constexpr const char* kCheckSensorConnected = "Check Sensor Connected...";
    static constexpr const char* kDokotaiStart = "Dokotai Adjustment ...";
    static constexpr const char* kDokotaiDone = "Dokotai Adjustment Completed";

private:
    void RunFlagged();
    void Post(const std::string& text);

    CScannerCorvid& scanner_;
    Flags flags_;
    Callback callback_;
    const CToolIniFile* toolIni_ = nullptr;
    int sheetNumber_ = 0;
    std::thread worker_;
    std::atomic<bool> finished_{false};
    int result_ = kFailed;
    std::optional<std::string> errorText_;
};
