/*
 * Turns trace records and the trace header into one-line JSON texts and reads them back, checking
 * every field. Encode writes the text by hand in a fixed key order. Its data phases are written as
 * hex when small and as a base64 frame object with its unpacked size when large. Decode parses
 * with nlohmann, and the typed field readers turn every missing or mistyped key into a
 * runtime_error that names the key. Data charges each data phase against the caller's dataRoom
 * before unpacking, so an oversized claim throws CTraceDataLimit instead of allocating. Header
 * lines are told apart from call lines by the "hxd118trace" key, which Decode refuses and
 * DecodeHeader requires.
 */
#include "device/CTraceLine.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "device/CTraceDataLimit.h"
#include "device/TraceData.h"

namespace {

using Call = CTraceRecord::Call;
using nlohmann::json;

// This one table serves both CallName and ParseCall, so the written and the accepted call names
// cannot drift apart.
constexpr std::pair<Call, const char*> kCallNames[] = {
    {Call::Open, "open"},       {Call::Close, "close"},
    {Call::Rescan, "rescan"},   {Call::StatusWord, "statusword"},
    {Call::Present, "present"}, {Call::In, "in"},
    {Call::Out, "out"},         {Call::None, "none"},
};

// ---- Writing --------------------------------------------------------------------------

void AppendKey(std::string& out, const char* key) {
    // Every key after the first goes through this, which is why Encode opens with "seq" written
    // directly.
    out += ",\"";
    out += key;
    out += "\":";
}

void AppendData(std::string& out, std::span<const Byte> bytes,
                CTraceLine::Packing packing = CTraceLine::Packing::Compressed) {
    // Data at or under kPlainDataLimit is written as a hex string of twice its length. Longer data
    // becomes an object.
    if (bytes.size() <= CTraceLine::kPlainDataLimit) {
        out += '"';
        trace_data::AppendHex(out, bytes);
        out += '"';
        return;
    }
    // The object's key is "zstd" for both packings. A stored frame differs only in what
    // trace_data::Store put in it.
    const std::span<const Byte> frame = packing == CTraceLine::Packing::Stored
                                            ? trace_data::Store(bytes)
                                            : trace_data::Compress(bytes);
    // Room for the base64 and for the rest of the line, so that the long line is not moved.
    out.reserve(out.size() + (frame.size() + 2) / 3 * 4 + 1024);
    // "size" records the unpacked length, which Data checks the unpacked result against.
    out += "{\"zstd\":\"";
    trace_data::AppendBase64(out, frame);
    out += "\",\"size\":";
    out += std::to_string(bytes.size());
    out += '}';
}

// Milliseconds with up to three decimals and no trailing zeros.
std::string Milliseconds(double ms) {
    // NaN, infinities and negative values are written as 0.
    if (!std::isfinite(ms) || ms < 0) {
        ms = 0;
    }
    char text[48];
    std::snprintf(text, sizeof text, "%.3f", ms);
    std::string s = text;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

// ---- Reading --------------------------------------------------------------------------

[[noreturn]] void Fail(const std::string& why) {
    throw std::runtime_error(why);
}

json Parse(std::string_view line) {
    try {
        // A valid JSON array or number is still refused, because every trace line must be an
        // object.
        json value = json::parse(line);
        if (!value.is_object()) {
            Fail("the line is not a JSON object");
        }
        return value;
    } catch (const json::exception& error) {
        // Not only syntax: a number too large for any type is refused as out of range.
        // nlohmann's text starts with its own exception id, which says nothing to a reader.
        std::string what = error.what();
        // For example, "[json.exception.parse_error.101] parse error..." keeps only the text after
        // "] ".
        if (const auto end = what.find("] ");
            what.rfind("[json.exception", 0) == 0 && end != std::string::npos) {
            what.erase(0, end + 2);
        }
        Fail("the line is not JSON: " + what);
    }
}

const json& RequiredField(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) {
        Fail(std::string("\"") + key + "\" is missing");
    }
    return *found;
}

std::string String(const json& object, const char* key) {
    const json& value = RequiredField(object, key);
    if (!value.is_string()) {
        Fail(std::string("\"") + key + "\" is not a string");
    }
    // Copies the string. StringRef below returns a reference instead.
    return value.get<std::string>();
}

// The string itself, for a long one (compressed data) that need not be copied.
const std::string& StringRef(const json& object, const char* key) {
    const json& value = RequiredField(object, key);
    if (!value.is_string()) {
        Fail(std::string("\"") + key + "\" is not a string");
    }
    return value.get_ref<const std::string&>();
}

std::uint64_t Unsigned(const json& object, const char* key) {
    const json& value = RequiredField(object, key);
    // Negative numbers and fractions are both refused here. nlohmann keeps non-negative integers
    // as unsigned.
    if (!value.is_number_unsigned()) {
        Fail(std::string("\"") + key + "\" is not a whole number of 0 or more");
    }
    return value.get<std::uint64_t>();
}

std::int64_t Integer(const json& object, const char* key) {
    const json& value = RequiredField(object, key);
    // A non-negative value within int64 is taken from its unsigned form first. An unsigned value
    // above int64's maximum, such as 2^63, falls through to the failure below.
    if (value.is_number_unsigned() &&
        value.get<std::uint64_t>() <= std::uint64_t{std::numeric_limits<std::int64_t>::max()}) {
        return static_cast<std::int64_t>(value.get<std::uint64_t>());
    }
    if (!value.is_number_integer() || value.is_number_unsigned()) {
        Fail(std::string("\"") + key + "\" is not a whole number");
    }
    return value.get<std::int64_t>();
}

bool Boolean(const json& object, const char* key) {
    const json& value = RequiredField(object, key);
    if (!value.is_boolean()) {
        Fail(std::string("\"") + key + "\" is not true or false");
    }
    return value.get<bool>();
}

// Takes `size` bytes of what the line's data may still hold.
void Take(std::size_t& room, std::uint64_t size, const std::string& name) {
    // For example, with room 100, a size of 40 leaves 60. A later size of 70 then throws, naming
    // both numbers.
    if (size > room) {
        throw CTraceDataLimit(name + " holds " + std::to_string(size) + " bytes, more than the " +
                              std::to_string(room) + " there is room for");
    }
    // Room is reduced before the caller unpacks, so what a line claims is charged even if the data
    // later turns out damaged.
    room -= static_cast<std::size_t>(size);
}

std::vector<Byte> Data(const json& object, const char* key, std::size_t& room) {
    const json& value = RequiredField(object, key);
    const std::string name = std::string("\"") + key + "\"";
    if (value.is_string()) {
        const std::string& hex = value.get_ref<const std::string&>();
        // Half the hex length is charged before parsing. An odd-length or non-hex string still
        // fails afterwards, in ParseHex.
        Take(room, hex.size() / 2, name);
        auto bytes = trace_data::ParseHex(hex);
        if (!bytes) {
            Fail(name + " is not hex bytes");
        }
        return std::move(*bytes);
    }
    if (!value.is_object()) {
        Fail(name + " is neither hex bytes nor compressed data");
    }
    // zstd is what this tool writes; zlib is what traces written before it hold.
    const bool zstd = value.contains("zstd");
    // When neither key is present, the "zstd" lookup fails and reports "zstd" as missing.
    const std::string& encoded =
        zstd || !value.contains("zlib") ? StringRef(value, "zstd") : StringRef(value, "zlib");
    const std::uint64_t size = Unsigned(value, "size");
    // Checked before Take, so a claim that is too large throws this error rather than
    // CTraceDataLimit.
    if (size > std::numeric_limits<std::uint32_t>::max()) {
        Fail(name + " says it holds " + std::to_string(size) +
             " bytes, more than a data phase can");
    }
    Take(room, size, name);
    const auto stream = trace_data::ParseBase64(encoded);
    if (!stream) {
        Fail(name + " holds compressed data that is not base64");
    }
    // The expected size is handed to the unpacker. A stream that unpacks to any other length is
    // reported as damaged.
    auto bytes = zstd ? trace_data::Decompress(*stream, static_cast<std::size_t>(size))
                      : trace_data::Inflate(*stream, static_cast<std::size_t>(size));
    if (!bytes) {
        Fail(name + " holds compressed data that is damaged or not " + std::to_string(size) +
             " bytes long");
    }
    return std::move(*bytes);
}

Call ParseCall(const std::string& name) {
    for (const auto& [call, text] : kCallNames) {
        if (name == text) {
            return call;
        }
    }
    // Fail never returns, so no value follows the loop.
    Fail("\"call\" is \"" + name + "\", not a call this tool knows");
}

void ReadCommand(const json& line, CTraceRecord& record, std::size_t& room) {
    const auto cdb = trace_data::ParseHex(String(line, "cdb"));
    // An empty CDB is refused along with bad hex.
    if (!cdb || cdb->empty()) {
        Fail("\"cdb\" is not a command block in hex");
    }
    record.cdb = std::move(*cdb);
    record.length = static_cast<std::size_t>(Unsigned(line, "length"));
    // A "none" call must claim no data phase. An "in" call's length is only an upper bound for
    // what was received.
    if (record.call == Call::None && record.length != 0) {
        Fail("\"length\" is " + std::to_string(record.length) +
             ", but a call without data has none");
    }
    if (record.call == Call::Out) {
        record.sent = Data(line, "sent", room);
        // An "out" line must carry exactly its length. An "in" line may carry less, down to
        // nothing.
        if (record.sent.size() != record.length) {
            Fail("\"sent\" holds " + std::to_string(record.sent.size()) + " bytes, not the " +
                 std::to_string(record.length) + " of \"length\"");
        }
    }
    const std::string status = String(line, "status");
    if (status == "good") {
        record.good = true;
        record.result = Integer(line, "result");
    } else if (status == "error") {
        record.good = false;
        const json& error = RequiredField(line, "error");
        if (!error.is_object()) {
            Fail("\"error\" is not an object");
        }
        record.errorMessage = String(error, "message");
        record.errorContext = String(error, "context");
        // The error image comes from the same room as the data phases.
        record.errorImage = Data(error, "image", room);
    } else {
        Fail("\"status\" is \"" + status + "\", not \"good\" or \"error\"");
    }
    // On success received data is required. On error it is read only when the line carries it,
    // matching what Encode writes for a short transfer.
    if (record.call == Call::In && (record.good || line.contains("received"))) {
        record.received = Data(line, "received", room);
        if (record.received.size() > record.length) {
            Fail("\"received\" holds " + std::to_string(record.received.size()) +
                 " bytes, more than the " + std::to_string(record.length) + " of \"length\"");
        }
    }
}

}  // namespace

const char* CTraceLine::CallName(Call call) {
    for (const auto& [known, text] : kCallNames) {
        if (call == known) {
            return text;
        }
    }
    // Reached only by a Call value that the table does not hold.
    return "none";
}

std::string CTraceLine::Timestamp(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const auto sinceEpoch = duration_cast<milliseconds>(when.time_since_epoch()).count();
    // Division truncates toward zero, so a time before the epoch leaves a negative remainder that
    // is moved into the seconds. For example, -1 ms gives second -1 and millisecond 999.
    auto seconds = static_cast<std::time_t>(sinceEpoch / 1000);
    auto millis = static_cast<int>(sinceEpoch % 1000);
    if (millis < 0) {
        millis += 1000;
        --seconds;
    }
    std::tm utc{};
    // gmtime_r is the POSIX form, and its result is UTC as the trailing Z states.
    gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
    return text;
}

std::string CTraceLine::Encode(const CTraceRecord& record, Packing packing) {
    std::string out;
    // A line's own text is small; only its data phases make it long.
    out.reserve(192 + 2 * std::min<std::size_t>(record.sent.size() + record.received.size(),
                                                4 * kPlainDataLimit));
    out += "{\"seq\":";
    out += std::to_string(record.seq);
    AppendKey(out, "t");
    trace_data::AppendJsonString(out, record.time);
    AppendKey(out, "transport");
    trace_data::AppendJsonString(out, record.transport);
    AppendKey(out, "call");
    out += '"';
    out += CallName(record.call);
    out += '"';
    switch (record.call) {
        case Call::Open:
            AppendKey(out, "result");
            // Open and Present store their bool as a nonzero or zero result. Decode turns it back
            // into 1 or 0.
            out += record.result != 0 ? "true" : "false";
            AppendKey(out, "device");
            trace_data::AppendJsonString(out, record.device);
            break;
        case Call::Present:
            AppendKey(out, "result");
            out += record.result != 0 ? "true" : "false";
            break;
        case Call::StatusWord:
            AppendKey(out, "result");
            // Written as unsigned 32 bits, which is the range Decode accepts back.
            out += std::to_string(static_cast<std::uint32_t>(record.result));
            break;
        case Call::Close:
        case Call::Rescan:
            break;
        case Call::In:
        case Call::Out:
        case Call::None:
            AppendKey(out, "cdb");
            out += '"';
            trace_data::AppendHex(out, record.cdb);
            out += '"';
            AppendKey(out, "length");
            out += std::to_string(record.length);
            if (record.call == Call::Out) {
                AppendKey(out, "sent");
                AppendData(out, record.sent, packing);
            }
            if (record.good) {
                out += ",\"status\":\"good\"";
                AppendKey(out, "result");
                out += std::to_string(record.result);
                if (record.call == Call::In) {
                    AppendKey(out, "received");
                    AppendData(out, record.received, packing);
                }
            } else {
                out += ",\"status\":\"error\"";
                // What a short transfer delivered is kept: the caller goes on with it.
                if (record.call == Call::In && !record.received.empty()) {
                    AppendKey(out, "received");
                    AppendData(out, record.received, packing);
                }
                out += ",\"error\":{\"message\":";
                trace_data::AppendJsonString(out, record.errorMessage);
                AppendKey(out, "image");
                // The error image always uses the default compressed packing, whatever packing the
                // data phases use.
                AppendData(out, record.errorImage);
                AppendKey(out, "context");
                trace_data::AppendJsonString(out, record.errorContext);
                // The sense bytes as a reader looks for them; the image holds them too.
                if (record.errorImage.size() == 80) {
                    AppendKey(out, "sense");
                    out += '"';
                    trace_data::AppendHex(out,
                                          std::span<const Byte>(record.errorImage).subspan(64, 16));
                    out += '"';
                }
                out += '}';
            }
            break;
    }
    AppendKey(out, "ms");
    out += Milliseconds(record.ms);
    out += '}';
    return out;
}

CTraceRecord CTraceLine::Decode(std::string_view line, std::size_t dataRoom) {
    const json value = Parse(line);
    // A header line is recognised by its key before any call field is read, so the reported error
    // stays specific.
    if (value.contains("hxd118trace")) {
        Fail("the line is a trace header, not a call");
    }
    CTraceRecord record;
    record.seq = Unsigned(value, "seq");
    record.time = String(value, "t");
    record.transport = String(value, "transport");
    record.call = ParseCall(String(value, "call"));
    switch (record.call) {
        case Call::Open:
            // Open and Present must carry a JSON boolean, not a number.
            record.result = Boolean(value, "result") ? 1 : 0;
            record.device = String(value, "device");
            break;
        case Call::Present:
            record.result = Boolean(value, "result") ? 1 : 0;
            break;
        case Call::StatusWord: {
            const std::uint64_t word = Unsigned(value, "result");
            if (word > std::numeric_limits<std::uint32_t>::max()) {
                Fail("\"result\" of statusword is larger than 32 bits");
            }
            record.result = static_cast<std::int64_t>(word);
            break;
        }
        case Call::Close:
        case Call::Rescan:
            break;
        case Call::In:
        case Call::Out:
        case Call::None:
            ReadCommand(value, record, dataRoom);
            break;
    }
    const json& ms = RequiredField(value, "ms");
    // Fractions and integers are both accepted, and only a negative value is refused.
    if (!ms.is_number() || ms.get<double>() < 0) {
        Fail("\"ms\" is not a duration");
    }
    record.ms = ms.get<double>();
    return record;
}

std::string CTraceLine::EncodeHeader(const CTraceHeader& header) {
    std::string out = "{\"hxd118trace\":";
    out += std::to_string(header.format);
    AppendKey(out, "program");
    trace_data::AppendJsonString(out, header.program);
    AppendKey(out, "version");
    trace_data::AppendJsonString(out, header.version);
    AppendKey(out, "revision");
    trace_data::AppendJsonString(out, header.revision);
    AppendKey(out, "started");
    trace_data::AppendJsonString(out, header.started);
    out += '}';
    return out;
}

CTraceHeader CTraceLine::DecodeHeader(std::string_view line) {
    json value;
    try {
        value = Parse(line);
    } catch (const std::runtime_error& error) {
        Fail(std::string("not a trace: ") + error.what());
    }
    if (!value.contains("hxd118trace")) {
        Fail("not a trace: the first line has no \"hxd118trace\"");
    }
    CTraceHeader header;
    const std::uint64_t format = Unsigned(value, "hxd118trace");
    // Only the one format this reader knows is accepted, and there is no range of versions.
    if (format != CTraceHeader::kFormat) {
        Fail("the trace has format " + std::to_string(format) + "; this tool reads format " +
             std::to_string(CTraceHeader::kFormat));
    }
    header.format = CTraceHeader::kFormat;
    header.program = String(value, "program");
    header.version = String(value, "version");
    header.revision = String(value, "revision");
    header.started = String(value, "started");
    return header;
}
