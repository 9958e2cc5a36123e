// Trace files come from outside (a customer's machine, a bug report): any line must be read or
// refused with a reason, without a crash, a hang or making room for what compressed data
// merely claims. A line that is read must write back into a line that reads the same.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "device/CTraceLine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    try {
        (void)CTraceLine::DecodeHeader(line);
    } catch (const std::runtime_error&) {
    }
    CTraceRecord record;
    try {
        record = CTraceLine::Decode(line);
    } catch (const std::runtime_error&) {
        return 0;
    }
    const CTraceRecord again = CTraceLine::Decode(CTraceLine::Encode(record));
    if (again.cdb != record.cdb || again.sent != record.sent ||
        again.received != record.received || again.errorImage != record.errorImage ||
        again.length != record.length || again.result != record.result) {
        __builtin_trap();
    }
    return 0;
}
