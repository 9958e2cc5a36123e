#include "service/CAdjustmentLogic.h"

#include <exception>
#include <memory>
#include <system_error>

#include "Scanner/CScannerCorvid.h"
#include "base/Translate.h"
#include "device/CCmdError.h"
#include "scan/CMessageString.h"

namespace {

std::vector<std::string> TakeTexts(CMessageQueue& queue) {
    std::vector<std::string> texts;
    while (std::unique_ptr<CMessage> message = queue.Get(false)) {
        if (const auto* text = dynamic_cast<const CMessageString*>(message.get())) {
            texts.push_back(text->Text());
        }
    }
    return texts;
}

}  // namespace

CAdjustmentLogic::CAdjustmentLogic(CScannerCorvid& scanner, Flags flags, Callback callback)
    : scanner_(scanner), flags_(flags), callback_(std::move(callback)) {}

CAdjustmentLogic::~CAdjustmentLogic() {
    Wait();
}

bool CAdjustmentLogic::Start() {
    // Texts of an earlier operation would show as this run's.
    scanner_.ProgressQueue().Empty();
    scanner_.NoticeQueue().Empty();
    try {
        worker_ = std::thread([this] { Run(); });
    } catch (const std::system_error& error) {
        errorText_ = error.what();
        result_ = kFailed;
        finished_.store(true, std::memory_order_release);
        return false;
    }
    return true;
}

void CAdjustmentLogic::Run() {
    try {
        if (callback_) {
            callback_(scanner_);
        } else {
            RunFlagged();
        }
        result_ = kCompleted;
    } catch (const CCmdError& error) {
        errorText_ = error.Text();
        result_ = kFailed;
    } catch (const std::exception& error) {
        // A file the work could not write, or memory: the run failed all the same, and the
        // window must say so rather than end as if it had worked.
        errorText_ = error.what();
        result_ = kFailed;
    }
    finished_.store(true, std::memory_order_release);
}

void CAdjustmentLogic::Wait() {
    if (worker_.joinable()) {
        worker_.join();
    }
}

void CAdjustmentLogic::Post(const std::string& text) {
    scanner_.PostProgressText(text);
}

void CAdjustmentLogic::RunFlagged() {
    scanner_.ObjectPosition(0);
    if (flags_.option) {
        scanner_.ObjectPosition(4);
    }
    for (bool check : {flags_.connectCheck, flags_.connectCheckAgain}) {
        if (check) {
            Post(kCheckSensorConnected);
            scanner_.ConnectCheck();
        }
    }
    if (flags_.doubleFeed) {
        // The ends the user is told about (no paper, cover open, no fit) are not errors:
        // their message explains them and the window closes normally.
        scanner_.DoubleFeedAdjustment();
    }
    if (flags_.registration) {
        scanner_.RegistrationAdjustment();
    }
    if (flags_.dokotai) {
        Post(kDokotaiStart);
        scanner_.DokotaiAdjustment();
        Post(kDokotaiDone);
    }
    if (flags_.clearCounters) {
        scanner_.ClearCounters();
    }
    if (flags_.scaleRate) {
        scanner_.ScaleRateAdjustment(toolIni_);
    }
}

std::vector<std::string> CAdjustmentLogic::TakeProgressTexts() {
    return TakeTexts(scanner_.ProgressQueue());
}

std::vector<std::string> CAdjustmentLogic::TakeNotices() {
    return TakeTexts(scanner_.NoticeQueue());
}

std::string CAdjustmentLogic::Shown(const std::string& text) const {
    if (sheetNumber_ == 0) {
        return text;
    }
    return "No." + std::to_string(sheetNumber_) + "\n\n" + text;
}

std::string CAdjustmentLogic::NoticeCaption(const std::string& notice) {
    if (notice.rfind("FRON MIN : ", 0) == 0 || notice.rfind("BACK MIN : ", 0) == 0) {
        return TranslateText("Sensor Light Error");
    }
    return {};
}
