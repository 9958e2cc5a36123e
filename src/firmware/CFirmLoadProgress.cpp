/*
 * Folds display-queue messages into the load's progress: long messages add to the written and
 * compared counts or set the total, string messages replace a status text, and an end message
 * clears the running flag.
 */
#include "firmware/CFirmLoadProgress.h"

#include <cstdio>

#include "base/CMessage.h"
#include "firmware/CFirmLoadProcedure.h"
#include "scan/CMessageLong.h"
#include "scan/CMessageString.h"

void CFirmLoadProgress::Apply(const CMessage& message) {
    switch (message.Type()) {
        case CMessage::kLong: {
            const auto& count = static_cast<const CMessageLong&>(message);
            if (count.Item() == CFirmLoadProcedure::kItemWritten) {
                // Written and compared arrive as increments and are summed, while the total is
                // replaced, so the latest total message wins.
                written_ += count.Value();
            } else if (count.Item() == CFirmLoadProcedure::kItemCompared) {
                compared_ += count.Value();
            } else if (count.Item() == CFirmLoadProcedure::kItemTotal) {
                total_ = count.Value();
            }
            break;
        }
        case CMessage::kString: {
            const auto& text = static_cast<const CMessageString&>(message);
            if (text.Item() == CFirmLoadProcedure::kItemCompareText) {
                compareText_ = text.Text();
            } else {
                // Every string item other than the compare text, including unknown ones, sets the
                // loading text.
                loadingText_ = text.Text();
            }
            break;
        }
        case CMessage::kEnd:
            running_ = false;
            break;
        default:
            break;
    }
}

std::string CFirmLoadProgress::CountText(std::int64_t done, std::int64_t total) {
    // 48 bytes fit two 64-bit numbers of at most 20 characters each plus " / ", as in "1024 /
    // 4096".
    char text[48];
    std::snprintf(text, sizeof text, "%lld / %lld", static_cast<long long>(done),
                  static_cast<long long>(total));
    return text;
}
