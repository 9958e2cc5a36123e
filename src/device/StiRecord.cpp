/*
 * Builds and decodes the records that carry a command block or a 32-bit value through a
 * still-image driver's control function. The transport side picks a layout once with
 * DetectRecordLayout and shapes each Escape call to it. The driver side tells the layout from the
 * call shape alone, mainly from whether the input size is 0. Both sides share the status block,
 * whose first word is 1 only on success.
 */
#include "device/StiRecord.h"

#include <sys/utsname.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "device/AddressWord.h"

namespace sti_record {

namespace {

// A uname failure counts as 32-bit; otherwise machine names containing 64, or s390x, count as
// 64-bit.
bool SystemIs64Bit() {
    utsname name{};
    if (uname(&name) != 0) {
        return false;
    }
    const std::string machine = name.machine;
    return machine.find("64") != std::string::npos || machine == "s390x";
}

bool ValidDirection(std::uint32_t direction) {
    return direction <= static_cast<std::uint32_t>(Direction::Out);
}

// Zeroes all 68 bytes so that only the first word carries information; a failure leaves it 0.
void WriteStatus(Byte* status, bool good) {
    std::fill_n(status, kStatusBlockSize, Byte{0});
    PutLe32(status, good ? kStatusGood : 0);
}

bool ServeNative(void* in, std::uint32_t* returned, const PassThroughHandler& handler) {
    if (in == nullptr) {
        return false;
    }
    const Byte* record = static_cast<const Byte*>(in);
    const std::uint32_t direction = GetLe32(record);
    const std::uint16_t cdbLength = GetLe16(record + 14);
    const std::uint32_t length = GetLe32(record + 16);
    void* data = address_word::Resolve(GetLe32(record + 20));
    Byte* status = static_cast<Byte*>(address_word::Resolve(GetLe32(record + 24)));
    // The status block must resolve because the result is written there; the data address is
    // checked only when a transfer is expected.
    if (!ValidDirection(direction) || cdbLength > kMaxCdbLength || status == nullptr) {
        return false;
    }
    PassThroughCall call;
    call.direction = static_cast<Direction>(direction);
    call.cdb = std::span<const Byte>(record + 4, cdbLength);
    // A data word of 0 is accepted for no data or zero length; otherwise it must resolve, and its
    // length comes from the record alone.
    if (call.direction != Direction::None && length > 0) {
        if (data == nullptr) {
            return false;
        }
        if (call.direction == Direction::In) {
            call.dataIn = std::span<Byte>(static_cast<Byte*>(data), length);
        } else {
            call.dataOut = std::span<const Byte>(static_cast<const Byte*>(data), length);
        }
    }
    WriteStatus(status, handler(call));
    // Nothing is copied into an output buffer natively, since the driver wrote straight into the
    // caller's status and data buffers.
    if (returned != nullptr) {
        *returned = 0;
    }
    return true;
}

bool ServeSystem64(void* in, std::uint32_t inSize, void* out, std::uint32_t outSize,
                   std::uint32_t* returned, const PassThroughHandler& handler) {
    if (in == nullptr || inSize < kSystem64MinRecordSize || out == nullptr ||
        outSize < kSystem64MinOutputSize) {
        return false;
    }
    const Byte* record = static_cast<const Byte*>(in);
    Byte* output = static_cast<Byte*>(out);
    const std::uint32_t direction = GetLe32(record);
    const std::uint16_t cdbLength = GetLe16(record + 14);
    // Data length sits at offset 20 in this layout; offset 16 stays 0.
    const std::uint64_t length = GetLe32(record + 20);
    if (!ValidDirection(direction) || cdbLength > kMaxCdbLength) {
        return false;
    }
    PassThroughCall call;
    call.direction = static_cast<Direction>(direction);
    call.cdb = std::span<const Byte>(record + 4, cdbLength);
    if (call.direction == Direction::In) {
        // The receive area follows the status block in the output: for a length of 100, outSize
        // must be at least 168.
        if (kStatusBlockSize + length > outSize) {
            return false;
        }
        call.dataIn = std::span<Byte>(output + kStatusBlockSize, length);
    } else if (call.direction == Direction::Out) {
        // Outgoing data follows the 24-byte header; a 28-byte record has room for up to 4 bytes of
        // it.
        if (kSystem64HeaderSize + length > inSize) {
            return false;
        }
        call.dataOut = std::span<const Byte>(record + kSystem64HeaderSize, length);
    }
    WriteStatus(output, handler(call));
    if (returned != nullptr) {
        *returned = outSize;
    }
    return true;
}

}  // namespace

Layout DetectRecordLayout() {
    // Computed once per process; a 64-bit process, or a 32-bit process on a 64-bit system, gets
    // System64.
    static const Layout layout =
        (sizeof(void*) > 4 || SystemIs64Bit()) ? Layout::System64 : Layout::Native;
    return layout;
}

std::vector<std::size_t> ReceiveMarkOffsets(std::size_t n) {
    std::vector<std::size_t> offsets;
    if (n < kMarkedReceiveMinimum) {
        return offsets;
    }
    offsets.push_back(0);
    // Example: n = 1024 gives offsets 0, 256 and 1023, because at 768 the sum 768 + 256 is no
    // longer below 1024; n = 512 gives only 0 and 511.
    for (std::size_t offset = 256; offset + 256 < n; offset += 512) {
        offsets.push_back(offset);
    }
    offsets.push_back(n - 1);
    return offsets;
}

bool PassThrough(IStiDevice& device, Layout layout, Direction direction, std::span<const Byte> cdb,
                 Byte* data, std::uint32_t length) {
    if (cdb.size() > kMaxCdbLength) {
        return false;
    }
    if (direction == Direction::None) {
        length = 0;
    }
    std::uint32_t returned = 0;
    if (layout == Layout::Native) {
        std::array<Byte, kNativeRecordSize> record{};
        std::array<Byte, kStatusBlockSize> status{};
        // Both address-word objects stay alive across the Escape call below; a zero length passes
        // nullptr instead of the data buffer.
        const address_word::Scoped dataWord(length > 0 ? data : nullptr);
        const address_word::Scoped statusWord(status.data());
        PutLe32(record.data(), static_cast<std::uint32_t>(direction));
        std::copy(cdb.begin(), cdb.end(), record.begin() + 4);
        PutLe16(record.data() + 14, static_cast<std::uint16_t>(cdb.size()));
        PutLe32(record.data() + 16, length);
        PutLe32(record.data() + 20, dataWord.Word());
        PutLe32(record.data() + 24, statusWord.Word());
        const bool called =
            device.Escape(kControlPassThrough, record.data(), 0, nullptr, 0, &returned);
        // Success needs both the driver accepting the call and the status word the driver wrote
        // being 1.
        return called && GetLe32(status.data()) == kStatusGood;
    }

    // Example: data out of 2 bytes gives a 28-byte record with the data at bytes 24 and 25; data
    // out of 100 bytes gives 124.
    const std::size_t recordSize = (direction == Direction::Out && length > 4)
                                       ? std::size_t{length} + kSystem64HeaderSize
                                       : kSystem64MinRecordSize;
    std::vector<Byte> record(recordSize, 0);
    PutLe32(record.data(), static_cast<std::uint32_t>(direction));
    std::copy(cdb.begin(), cdb.end(), record.begin() + 4);
    PutLe16(record.data() + 14, static_cast<std::uint16_t>(cdb.size()));
    PutLe32(record.data() + 20, length);
    if (direction == Direction::Out && length > 0) {
        std::memcpy(record.data() + kSystem64HeaderSize, data, length);
    }

    const std::size_t received = direction == Direction::In ? length : 0;
    // At least 72 bytes even with nothing to receive; data in of 512 bytes makes 580, with marks
    // at receive offsets 0 and 511.
    std::vector<Byte> output(std::max(kStatusBlockSize + received, kSystem64MinOutputSize), 0);
    for (const std::size_t offset : ReceiveMarkOffsets(received)) {
        output[kStatusBlockSize + offset] = kReceiveMark;
    }
    const bool called =
        device.Escape(kControlPassThrough, record.data(), static_cast<std::uint32_t>(record.size()),
                      output.data(), static_cast<std::uint32_t>(output.size()), &returned);
    // Received bytes are copied back whether or not the call succeeded.
    if (received > 0) {
        std::memcpy(data, output.data() + kStatusBlockSize, received);
    }
    return called && GetLe32(output.data()) == kStatusGood;
}

std::optional<std::uint32_t> ReadControlValue(IStiDevice& device, Layout layout,
                                              std::uint32_t code) {
    std::uint32_t returned = 0;
    // Natively the driver writes into value through the input pointer, the shape ServeControlRead
    // answers with memcpy.
    if (layout == Layout::Native) {
        std::uint32_t value = 0;
        if (!device.Escape(code, &value, 0, nullptr, 0, &returned)) {
            return std::nullopt;
        }
        return value;
    }
    std::array<Byte, 4> output{};
    if (!device.Escape(code, nullptr, 0, output.data(), output.size(), &returned)) {
        return std::nullopt;
    }
    return GetLe32(output.data());
}

bool WriteControlValue(IStiDevice& device, Layout layout, std::uint32_t code, std::uint32_t value) {
    std::uint32_t returned = 0;
    if (layout == Layout::Native) {
        // The value itself stands in place of the input pointer.
        void* carried = reinterpret_cast<void*>(static_cast<std::uintptr_t>(value));
        return device.Escape(code, carried, 0, nullptr, 0, &returned);
    }
    std::array<Byte, 4> input{};
    PutLe32(input.data(), value);
    // Here the value travels as 4 little-endian bytes of input, which DecodeControlWrite reads
    // back.
    return device.Escape(code, input.data(), input.size(), nullptr, 0, &returned);
}

bool ServePassThrough(void* in, std::uint32_t inSize, void* out, std::uint32_t outSize,
                      std::uint32_t* returned, const PassThroughHandler& handler) {
    if (inSize == 0) {
        return ServeNative(in, returned, handler);
    }
    return ServeSystem64(in, inSize, out, outSize, returned, handler);
}

bool ServeControlRead(std::uint32_t value, void* in, std::uint32_t inSize, void* out,
                      std::uint32_t outSize, std::uint32_t* returned) {
    // Both sizes 0 and a variable address mark the native read; the value is copied in host byte
    // order, unlike the little-endian output below.
    if (inSize == 0 && outSize == 0 && in != nullptr) {
        std::memcpy(in, &value, sizeof value);
        if (returned != nullptr) {
            *returned = 0;
        }
        return true;
    }
    if (out == nullptr || outSize < 4) {
        return false;
    }
    PutLe32(static_cast<Byte*>(out), value);
    if (returned != nullptr) {
        *returned = 4;
    }
    return true;
}

std::optional<std::uint32_t> DecodeControlWrite(void* in, std::uint32_t inSize) {
    if (inSize == 0) {
        // Natively the pointer itself is the value, truncated to 32 bits; a null pointer reads as
        // 0.
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(in));
    }
    if (in == nullptr || inSize < 4) {
        return std::nullopt;
    }
    return GetLe32(static_cast<const Byte*>(in));
}

}  // namespace sti_record
