#pragma once

#include <chrono>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "device/CTraceHeader.h"
#include "device/CTraceRecord.h"

// The lines of a trace file: JSON Lines, one object per line, UTF-8.
//
//   {"hxd118trace":1,"program":"hxd118ctl","version":"0.1.0","revision":"…","started":"…"}
//   {"seq":1,"t":"…","transport":"sti","call":"in","cdb":"120000003000","length":48,
//    "status":"good","result":0,"received":"…","ms":0.412}
//
// Data (sent, received, an error's image) is uppercase hex up to 64 bytes; longer data is
// {"zstd":"<base64 of one zstd frame>","size":<bytes>}, kept whole. Lines written before zstd
// hold {"zlib":"<base64 of a zlib stream>","size":<bytes>}, which still decode. Encode writes one
// line without its newline; the decoders throw std::runtime_error saying what is wrong.
class CTraceLine {
public:
    static constexpr std::size_t kPlainDataLimit = 64;

    // How a line's long data is packed: searched for repeats (smaller), or stored as it is
    // in the same kind of frame (a copy's cost, for when the processor has no time to spare).
    enum class Packing { Compressed, Stored };

    static std::string Encode(const CTraceRecord& record, Packing packing = Packing::Compressed);
    // dataRoom caps the bytes the line's data (sent, received, an error's image) may hold
    // together once unpacked; more throws CTraceDataLimit before anything is unpacked.
    static CTraceRecord Decode(std::string_view line,
                               std::size_t dataRoom = std::numeric_limits<std::size_t>::max());
    static std::string EncodeHeader(const CTraceHeader& header);
    // Throws for a line that does not start a trace of a format this tool reads.
    static CTraceHeader DecodeHeader(std::string_view line);

    // The name a line gives a call ("open", "statusword", "in", ...).
    static const char* CallName(CTraceRecord::Call call);
    // The time stamps of a trace: UTC with milliseconds, "2026-12-14T01:23:45.678Z".
    static std::string Timestamp(std::chrono::system_clock::time_point when);
};
