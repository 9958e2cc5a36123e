/*
 * Runs one adjustment procedure on a worker thread while the calling thread polls every 50 ms.
 * Each poll drains the scanner's progress and notice queues to standard error and moves the step
 * bar. The scanner's log writer counts steps into the atomic done_ from whatever thread logs. The
 * worker's exception is held and rethrown only after the last drain, the bar's removal and the
 * report of the run's folder. Notices are recorded in notices_ and marked shown in the context, so
 * that later error handling does not repeat them.
 */
#include "cli/CCtlAdjustRun.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <memory>
#include <thread>

#include "Scanner/CScannerCorvid.h"
#include "cli/CCtlContext.h"
#include "cli/CCtlProgress.h"
#include "scan/CMessageString.h"

CCtlAdjustRun::CCtlAdjustRun(CCtlContext& context, std::string label, Steps steps)
    : context_(context), label_(std::move(label)), steps_(std::move(steps)) {}

CCtlAdjustRun::~CCtlAdjustRun() = default;

// Empties both queues without waiting (Get(false)). Messages that are not CMessageString are
// dropped unread.
void CCtlAdjustRun::Drain(CScannerCorvid& scanner) {
    for (CMessageQueue* queue : {&scanner.ProgressQueue(), &scanner.NoticeQueue()}) {
        while (std::unique_ptr<CMessage> message = queue->Get(false)) {
            const auto* text = dynamic_cast<const CMessageString*>(message.get());
            if (text == nullptr) {
                continue;
            }
            if (queue == &scanner.NoticeQueue()) {
                if (context_.ProgressMode() == CCtlProgress::Mode::kQuiet) {
                    // In quiet mode there is no bar to speak through, but notices still reach
                    // standard error.
                    context_.Err() << text->Text() << '\n' << std::flush;  // never hidden
                } else {
                    bar_->Say(text->Text());
                }
                notices_.push_back(text->Text());
                // Lets the command's error path see that this text was already printed, so it is
                // not printed twice.
                context_.NoteShown(text->Text());
                continue;
            }
            // A flash write or read reports each kilobyte: on a terminal that is the line's
            // detail, in a log only the first of a series.
            const std::string& progress = text->Text();
            std::string series;
            // Example: "Write Flash : 1" and "Write Flash : 2" both have the series "Write Flash
            // :", so outside a terminal only the first is printed. Text from outside a series has
            // an empty series and is always printed.
            for (const char* flood : {"Write Flash :", "Read Flash :"}) {
                if (progress.starts_with(flood)) {
                    series = flood;
                }
            }
            if (context_.ProgressMode() == CCtlProgress::Mode::kTerminal) {
                bar_->SetDetail(progress);
            } else if (series.empty() || series != lastSeries_) {
                bar_->Say(progress);
            }
            // Updated for every progress text, so text outside a series resets it. A later write
            // then prints its first line again.
            lastSeries_ = series;
        }
    }
}

// The captured context_, steps_ and bar_ are used from this thread, and done_ also from the
// logging thread.
void CCtlAdjustRun::Run(const std::function<void(CScannerCorvid&)>& work) {
    CScannerCorvid& scanner = context_.Scanner();
    // Leftovers from an earlier run are thrown away so that they are not shown as this run's
    // progress.
    scanner.ProgressQueue().Empty();
    scanner.NoticeQueue().Empty();
    scanner.SetLogWriter([this](const std::string& line) {
        for (const std::string& marker : steps_.markers) {
            // A match at position 0 means the line starts with the marker. A line counts at most
            // one step even if several markers match.
            if (line.rfind(marker, 0) == 0) {
                ++done_;
                break;
            }
        }
    });
    // Made before the worker starts, because Drain uses bar_ from the first poll onward.
    bar_ = context_.Progress(label_, "steps");
    std::exception_ptr failure;
    std::atomic<bool> finished{false};
    // Captures locals by reference; join below keeps them alive until the worker is done, and it
    // also makes failure safe to read.
    std::thread worker([&] {
        try {
            work(scanner);
        } catch (...) {
            failure = std::current_exception();
        }
        finished = true;
    });
    // Starting at -1 makes the first poll draw the bar even when no step is done yet.
    int shown = -1;
    while (!finished) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Drain(scanner);
        const int done = done_;
        if (steps_.total > 0 && done != shown) {
            shown = done;
            // The count is clamped, so extra marker lines never push the bar past total; for
            // example, 7 matches with a total of 5 show 5 of 5.
            bar_->Update(static_cast<std::uint64_t>(std::min(done, steps_.total)),
                         static_cast<std::uint64_t>(steps_.total));
        } else {
            // With total 0, or no new step since the last poll, the bar only ticks.
            bar_->Tick();
        }
    }
    worker.join();
    // Catches what the worker reported after the last poll and before it finished.
    Drain(scanner);
    bar_.reset();
    // Removes the writer, which captures this, so later log lines no longer count into this
    // object.
    scanner.SetLogWriter({});
    // The procedures' files (debug pictures and texts, the Dokotai files) lie in a folder of
    // this run's own; the user must be able to find them.
    const std::filesystem::path folder = scanner.Acquisition().TempFolderIfMade();
    std::error_code error;
    // Nothing is reported for a folder that was never made, is empty, or cannot be read; the error
    // code keeps is_empty from throwing.
    if (!folder.empty() && !std::filesystem::is_empty(folder, error) && !error) {
        context_.Err() << "Files of this run: " << folder.string() << '\n' << std::flush;
    }
    if (failure) {
        // Rethrown last, so notices, progress and the folder line are all out before the caller
        // handles the failure.
        std::rethrow_exception(failure);
    }
}
