#include "cli/CCtlOutputFile.h"

#include <stdexcept>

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
    if (!writer_.Commit()) {
        Fail();
    }
}

void CCtlOutputFile::Fail() const {
    throw std::runtime_error(writer_.Error());
}
