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

void CCtlAdjustRun::Drain(CScannerCorvid& scanner) {
    for (CMessageQueue* queue : {&scanner.ProgressQueue(), &scanner.NoticeQueue()}) {
        while (std::unique_ptr<CMessage> message = queue->Get(false)) {
            const auto* text = dynamic_cast<const CMessageString*>(message.get());
            if (text == nullptr) {
                continue;
            }
            if (bar_) {
                bar_->Finish();  // the text goes on its own line, the bar is redrawn below it
            }
            context_.Err() << text->Text() << '\n' << std::flush;
            if (queue == &scanner.NoticeQueue()) {
                notices_.push_back(text->Text());
                context_.NoteShown(text->Text());
            }
        }
    }
}

void CCtlAdjustRun::Run(const std::function<void(CScannerCorvid&)>& work) {
    CScannerCorvid& scanner = context_.Scanner();
    scanner.ProgressQueue().Empty();
    scanner.NoticeQueue().Empty();
    scanner.SetLogWriter([this](const std::string& line) {
        for (const std::string& marker : steps_.markers) {
            if (line.rfind(marker, 0) == 0) {
                ++done_;
                break;
            }
        }
    });
    if (steps_.total > 0) {
        bar_ = context_.Progress(label_, "steps");
    }
    std::exception_ptr failure;
    std::atomic<bool> finished{false};
    std::thread worker([&] {
        try {
            work(scanner);
        } catch (...) {
            failure = std::current_exception();
        }
        finished = true;
    });
    int shown = -1;
    while (!finished) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Drain(scanner);
        const int done = done_;
        if (bar_ && done != shown) {
            shown = done;
            bar_->Update(static_cast<std::uint64_t>(std::min(done, steps_.total)),
                         static_cast<std::uint64_t>(steps_.total));
        }
    }
    worker.join();
    Drain(scanner);
    if (bar_) {
        bar_->Finish();
    }
    scanner.SetLogWriter({});
    // The procedures' files (debug pictures and texts, the Dokotai files) lie in a folder of
    // this run's own; the user must be able to find them.
    const std::filesystem::path folder = scanner.Acquisition().TempFolderIfMade();
    std::error_code error;
    if (!folder.empty() && !std::filesystem::is_empty(folder, error) && !error) {
        context_.Err() << "Files of this run: " << folder.string() << '\n' << std::flush;
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}
