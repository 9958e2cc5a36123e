/*
 * Wraps CAtomicFileWriter so that each failed open, write, finish or commit throws
 * std::runtime_error carrying the writer's own error text; Commit also refuses to replace a file
 * once an interrupt was raised.
 */
#include "cli/CCtlOutputFile.h"

#include <stdexcept>

#include "base/CInterruptFlag.h"
#include "cli/CCtlContext.h"

CCtlOutputFile::CCtlOutputFile(std::filesystem::path target)
    : target_(std::move(target)), writer_(target_) {
    if (!writer_.IsOpen()) {
        Fail();
    }
}

void CCtlOutputFile::Write(std::span<const Byte> bytes) {
    if (!writer_.Write(bytes.data(), bytes.size())) {
        Fail();
    }
}

void CCtlOutputFile::Finish() {
    if (!writer_.Finish()) {
        Fail();
    }
}

void CCtlOutputFile::Commit() {
    // A device or pipe has had its bytes already; only a file still to be replaced can stay.
    if (CInterruptFlag::Raised() && !writer_.WritesInPlace()) {
        throw std::runtime_error(CCtlContext::InterruptedText() + "\n" + KeptAsItWas(target_));
    }
    if (!writer_.Commit()) {
        Fail();
    }
}

std::string CCtlOutputFile::KeptAsItWas(const std::filesystem::path& target) {
    std::error_code error;
    // The error_code form does not throw: a path whose existence cannot be checked is reported as
    // "Nothing was written".
    if (std::filesystem::exists(target, error)) {
        return target.string() + " keeps its old content; nothing was written to it.";
    }
    return "Nothing was written at " + target.string() + ".";
}

void CCtlOutputFile::Fail() const {
    throw std::runtime_error(writer_.Error());
}
