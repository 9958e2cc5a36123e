#include "service/CCountersLogic.h"

#include "Scanner/CScanner.h"
#include "commands/CServiceData.h"
#include "device/CCmdError.h"

CCountersLogic::CCountersLogic(CScanner& scanner) : scanner_(scanner) {}

void CCountersLogic::Open() {
    CServiceData page;
    try {
        scanner_.ReadServiceData(page);
    } catch (const CCmdError&) {
        // Nothing depends on this read; a scanner that cannot answer shows 0 below.
    }
}

std::string CCountersLogic::TotalCountText() {
    std::int32_t shown = 0;
    if (!scanner_.IsBootMode()) {
        try {
            // The box is signed: a count past 2147483647 shows as a negative number.
            shown = static_cast<std::int32_t>(scanner_.ReadTotalCount());
        } catch (const CCmdError&) {
            shown = 0;
        }
    }
    return std::to_string(shown);
}

void CCountersLogic::SetTotalCount(std::string_view boxText) {
    SetField(CServiceData::kTotalCountOffset, boxText);
}

void CCountersLogic::SetSecondCounter(std::string_view boxText) {
    SetField(CServiceData::kSecondCounterOffset, boxText);
}

void CCountersLogic::SetField(std::size_t offset, std::string_view boxText) {
    try {
        CServiceData page;
        scanner_.ReadServiceData(page);
        if (const auto value = ParseUnsigned(boxText)) {
            page.Set32(offset, *value);
        }
        // The page goes back even when the box did not parse, exactly as it was read.
        scanner_.WriteServiceData(page);
    } catch (const CCmdError&) {
        // A failed set is silent in this window.
    }
}

std::optional<std::uint32_t> CCountersLogic::ParseUnsigned(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > 0xFFFFFFFFull) {
            return std::nullopt;
        }
    }
    return static_cast<std::uint32_t>(value);
}
