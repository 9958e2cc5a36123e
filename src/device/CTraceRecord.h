#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/CMsgBuffer.h"

// One call on a transport as a trace keeps it: what was asked, what came back and how long
// it took. A trace line holds exactly one of these (CTraceLine writes and reads them).
struct CTraceRecord {
    enum class Call { Open, Close, Rescan, StatusWord, Present, In, Out, None };

    std::uint64_t seq = 0;  // counts from 1 in the order the calls finished
    std::string time;       // when the call was made, UTC, as written
    std::string transport;  // "sti" or "aspi"
    Call call = Call::None;
    std::vector<Byte> cdb;
    std::size_t length = 0;   // data bytes asked for
    std::vector<Byte> sent;   // Out: all of them
    bool good = true;         // In/Out/None: the call returned instead of throwing
    std::int64_t result = 0;  // the int returned; Open/Present: 0 or 1; StatusWord: the value
    std::string device;       // Open: the name opened, empty when none
    // In: the bytes the call delivered. A transport's result is not a byte count, so after a
    // good call this is the whole buffer; after a short transfer (incorrect length with the
    // residue as information) it is the part before the residue; otherwise empty.
    std::vector<Byte> received;
    // The CCmdError of a failed call: its ready message, its context and its bytes (an
    // 80-byte request block with the sense at 64, a 4-byte system code, or none).
    std::string errorMessage, errorContext;
    std::vector<Byte> errorImage;
    double ms = 0;  // duration
};
