/*
 * Checks how sti_record builds pass-through and control records for the native and 64-bit system
 * layouts, and how ServePassThrough decodes and rejects them. NativeCapture stands in for a
 * device: it captures the native record during Escape, resolves its 32-bit address words, and
 * writes a status value back through one of them. FakeStiDevice and FakeDeviceState record each
 * escape's buffers and sizes for the 64-bit layout. They also serve calls through a handler, so
 * both layouts can be run end to end against the same driver logic. The tests fix byte offsets in
 * the records. In a native record, direction is at 0, the command block at 4, its length at 14,
 * the data length at 16, the data and status address words at 20 and 24, and zeros at 28 to 31. A
 * 64-bit system record has the data length at 20 and outbound data from 24.
 */
#include "base/LittleEndian.h"
#include "device/StiRecord.h"

#include <gtest/gtest.h>

#include <numeric>

#include "FakeStillImage.h"
#include "device/AddressWord.h"

namespace {

using sti_record::Direction;
using sti_record::Layout;

// A 10-byte command block, so the records below carry block length 10 and fill every command byte.
const std::vector<Byte> kRead10{0x28, 0x00, 0x8C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00};

// Captures a native call's record and resolves its address words while the call runs.
class NativeCapture : public IStiDevice {
public:
    // Locks always succeed, so PassThrough always reaches Escape.
    bool LockDevice(std::chrono::milliseconds) override { return true; }
    bool UnLockDevice() override { return true; }
    // Runs during the PassThrough call, so the address words still refer to live memory when
    // resolved here.
    bool Escape(std::uint32_t code, void* in, std::uint32_t inSize, void* out,
                std::uint32_t outSize, std::uint32_t*) override {
        this->code = code;
        this->inSize = inSize;
        outNull = out == nullptr;
        this->outSize = outSize;
        const Byte* bytes = static_cast<const Byte*>(in);
        // The native layout passes the record with an input size of 0, so the capture relies on
        // the fixed native record size to read it.
        record.assign(bytes, bytes + sti_record::kNativeRecordSize);
        // The address words at 20 and 24 are mapped back to the data buffer and the status word.
        data = address_word::Resolve(GetLe32(bytes + 20));
        status = static_cast<Byte*>(address_word::Resolve(GetLe32(bytes + 24)));
        // The status is written before Escape returns, because PassThrough judges success by it.
        if (status != nullptr) {
            PutLe32(status, statusValue);
        }
        return true;
    }

    // Sizes start at 99, so an expected 0 proves Escape really wrote them.
    std::uint32_t code = 0, inSize = 99, outSize = 99;
    bool outNull = false;
    std::vector<Byte> record;
    void* data = nullptr;
    Byte* status = nullptr;
    // The value 1 counts as success; StatusOtherThanOneIsAFailure sets 2.
    std::uint32_t statusValue = 1;
};

TEST(StiRecordNative, DataInRecordIsByteForByte) {
    NativeCapture device;
    std::vector<Byte> buffer(128);
    ASSERT_TRUE(sti_record::PassThrough(device, Layout::Native, Direction::In, kRead10,
                                        buffer.data(), 128));
    EXPECT_EQ(device.code, 1u);
    EXPECT_EQ(device.inSize, 0u);
    EXPECT_TRUE(device.outNull);
    EXPECT_EQ(device.outSize, 0u);
    // The layout checked is the direction word 1, then the ten command bytes, then the
    // little-endian block length 10 and data length 128.
    const std::vector<Byte> expectedHead{1,    0,    0,    0,  // direction in
                                         0x28, 0x00, 0x8C, 0x00, 0x00, 0x00,
                                         0x00, 0x00, 0x80, 0x00, 10,   0,  // block length
                                         0x80, 0,    0,    0};             // data length 128
    EXPECT_EQ(std::vector<Byte>(device.record.begin(), device.record.begin() + 20), expectedHead);
    EXPECT_EQ(device.data, buffer.data());
    EXPECT_NE(device.status, nullptr);
    EXPECT_EQ(std::vector<Byte>(device.record.begin() + 28, device.record.end()),
              std::vector<Byte>(4, 0));
}

TEST(StiRecordNative, NoDataCarriesNoAddressAndShortBlockLeavesZeros) {
    NativeCapture device;
    const std::vector<Byte> testUnitReady{0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(sti_record::PassThrough(device, Layout::Native, Direction::None, testUnitReady,
                                        nullptr, 0));
    std::vector<Byte> expected(32, 0);
    // With direction None, no command bytes, no data and no data address word, only the block
    // length 6 at offset 14 is left nonzero.
    expected[14] = 6;
    // Only the status word differs from zero at 24..27; everything else is fixed.
    std::vector<Byte> got = device.record;
    EXPECT_NE(GetLe32(got.data() + 24), 0u);
    std::fill(got.begin() + 24, got.begin() + 28, Byte{0});
    EXPECT_EQ(got, expected);
    EXPECT_EQ(device.data, nullptr);
}

TEST(StiRecordNative, StatusOtherThanOneIsAFailure) {
    NativeCapture device;
    device.statusValue = 2;
    EXPECT_FALSE(sti_record::PassThrough(device, Layout::Native, Direction::None,
                                         std::vector<Byte>(6, 0), nullptr, 0));
}

// In the 64-bit layout, data in does not travel by address. The driver writes it into the output
// buffer, 68 bytes after its start.
TEST(StiRecordSystem64, DataInOfOneMegabyteUsesMarkedOutputBuffer) {
    auto state = std::make_shared<FakeDeviceState>();
    FakeStiDevice device(state);
    const std::uint32_t n = 1048576;
    std::vector<Byte> buffer(n);
    ASSERT_TRUE(sti_record::PassThrough(device, Layout::System64, Direction::In, kRead10,
                                        buffer.data(), n));
    const RecordedEscape& call = state->escapes.at(0);
    EXPECT_EQ(call.inSize, 28u);
    // 1048644 is 68 bytes of header room plus the 1048576 data bytes.
    EXPECT_EQ(call.outSize, 1048644u);
    const std::vector<Byte> expectedRecord{1,    0,    0,    0,    0x28, 0x00, 0x8C, 0x00, 0x00,
                                           0x00, 0x00, 0x00, 0x80, 0x00, 10,   0,    0,    0,
                                           0,    0,    0x00, 0x00, 0x10, 0x00,  // 1048576
                                           0,    0,    0,    0};
    EXPECT_EQ(call.input, expectedRecord);
    // Receive area: 62h at 0, n - 1 and 256 + 512k below n - 256; zero elsewhere.
    std::size_t marks = 0;
    for (std::size_t i = 0; i < call.output.size(); ++i) {
        // r wraps around for i below 68 but is only used after the i >= 68 test.
        const std::size_t r = i - 68;
        const bool marked =
            i >= 68 && (r == 0 || r == n - 1 || (r >= 256 && (r - 256) % 512 == 0 && r < n - 256));
        ASSERT_EQ(call.output[i], marked ? 0x62 : 0x00) << "at output offset " << i;
        marks += marked;
    }
    // The marks are 256 + 512k for k from 0 to 2046, since 256 + 512 * 2047 = 1048320 is not below
    // n - 256 = 1048320. Together with offsets 0 and n - 1 that makes 2049.
    EXPECT_EQ(marks, 2u + 2047u);
}

// Data out travels inside the record, so inSize = max(28, 24 + length), e.g. 5 gives 29. Data in
// enlarges only the output, to max(72, 68 + length), e.g. 36 gives 104.
TEST(StiRecordSystem64, RecordAndOutputSizesFollowDirectionAndLength) {
    struct Case {
        Direction direction;
        std::uint32_t length;
        std::uint32_t inSize;
        std::uint32_t outSize;
    };
    const Case cases[] = {
        {Direction::None, 0, 28, 72}, {Direction::Out, 3, 28, 72},    {Direction::Out, 4, 28, 72},
        {Direction::Out, 5, 29, 72},  {Direction::Out, 128, 152, 72}, {Direction::In, 2, 28, 72},
        {Direction::In, 4, 28, 72},   {Direction::In, 36, 28, 104},
    };
    for (const Case& c : cases) {
        auto state = std::make_shared<FakeDeviceState>();
        FakeStiDevice device(state);
        std::vector<Byte> data(c.length);
        // Bytes counting up from 0xA0 make any misplaced or missing copied byte show.
        std::iota(data.begin(), data.end(), Byte{0xA0});
        sti_record::PassThrough(device, Layout::System64, c.direction, kRead10, data.data(),
                                c.length);
        const RecordedEscape& call = state->escapes.at(0);
        SCOPED_TRACE(c.length);
        EXPECT_EQ(call.inSize, c.inSize);
        EXPECT_EQ(call.outSize, c.outSize);
        EXPECT_EQ(GetLe32(call.input.data()), static_cast<std::uint32_t>(c.direction));
        // Offset 16 stays zero in this layout; the data length moved to offset 20.
        EXPECT_EQ(GetLe32(call.input.data() + 16), 0u);
        EXPECT_EQ(GetLe32(call.input.data() + 20), c.direction == Direction::None ? 0u : c.length);
        if (c.direction == Direction::Out) {
            EXPECT_EQ(
                std::vector<Byte>(call.input.begin() + 24, call.input.begin() + 24 + c.length),
                data);
            // A short data-out record is padded with zeros up to 28 bytes.
            for (std::size_t i = 24 + c.length; i < call.input.size(); ++i) {
                EXPECT_EQ(call.input[i], 0);
            }
        }
        // Lengths here are below 512, where no receive marks are set, so the output is all zeros.
        EXPECT_EQ(call.output, std::vector<Byte>(c.outSize, 0));
    }
}

// Below 512 bytes there are no marks. From 512, the first and last offsets are marked, plus every
// 512th from 256 while below size - 256. At 1024 the offset 768 equals 1024 - 256 and is left out;
// at 1025 it is included.
TEST(StiRecordSystem64, ReceiveMarksForSizesAroundTheThreshold) {
    EXPECT_TRUE(sti_record::ReceiveMarkOffsets(511).empty());
    EXPECT_EQ(sti_record::ReceiveMarkOffsets(512), (std::vector<std::size_t>{0, 511}));
    EXPECT_EQ(sti_record::ReceiveMarkOffsets(513), (std::vector<std::size_t>{0, 256, 512}));
    EXPECT_EQ(sti_record::ReceiveMarkOffsets(1024), (std::vector<std::size_t>{0, 256, 1023}));
    EXPECT_EQ(sti_record::ReceiveMarkOffsets(1025), (std::vector<std::size_t>{0, 256, 768, 1024}));
}

// Both layouts carry the same command to a driver that serves it through the decoder.
class BothLayouts : public ::testing::TestWithParam<Layout> {};

TEST_P(BothLayouts, DriverSeesTheCommandAndDataTravelBothWays) {
    auto state = std::make_shared<FakeDeviceState>();
    std::vector<Byte> seenOut;
    // The handler fills data in with i * 3 and keeps what data out brings. It reports failure for
    // opcode 0xEE, so the third call shows a driver failure reaching the caller.
    state->handler = [&](const sti_record::PassThroughCall& call) {
        if (call.direction == Direction::In) {
            for (std::size_t i = 0; i < call.dataIn.size(); ++i) {
                call.dataIn[i] = static_cast<Byte>(i * 3);
            }
        } else if (call.direction == Direction::Out) {
            seenOut.assign(call.dataOut.begin(), call.dataOut.end());
        }
        return call.cdb[0] != 0xEE;
    };
    FakeStiDevice device(state);

    // 700 bytes is past the 512-byte mark threshold, so the System64 receive area is marked before
    // the driver overwrites it.
    std::vector<Byte> in(700);
    ASSERT_TRUE(
        sti_record::PassThrough(device, GetParam(), Direction::In, kRead10, in.data(), 700));
    EXPECT_EQ(in[0], 0);
    // The last byte checks that the whole 700-byte transfer came back, not only a first part.
    EXPECT_EQ(in[699], static_cast<Byte>(699 * 3));
    EXPECT_EQ(state->commands.at(0), kRead10);

    std::vector<Byte> out{1, 2, 3};
    ASSERT_TRUE(
        sti_record::PassThrough(device, GetParam(), Direction::Out, kRead10, out.data(), 3));
    EXPECT_EQ(seenOut, out);

    EXPECT_FALSE(sti_record::PassThrough(device, GetParam(), Direction::None,
                                         std::vector<Byte>{0xEE, 0, 0, 0, 0, 0}, nullptr, 0));
}

TEST_P(BothLayouts, ControlValuesTravelBothWays) {
    auto state = std::make_shared<FakeDeviceState>();
    state->option = 0xCAFE0001;
    FakeStiDevice device(state);
    EXPECT_EQ(sti_record::ReadControlValue(device, GetParam(), 2), 0xCAFE0001u);
    EXPECT_TRUE(sti_record::WriteControlValue(device, GetParam(), 3, 0x01020304));
    EXPECT_EQ(state->writtenOptions, (std::vector<std::uint32_t>{0x01020304}));
    state->option.reset();
    // With no option value set, the read yields no value rather than a stale or zero one.
    EXPECT_EQ(sti_record::ReadControlValue(device, GetParam(), 2), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Layouts, BothLayouts, ::testing::Values(Layout::Native, Layout::System64));

TEST(StiRecordControl, ValueShapesPerLayout) {
    auto state = std::make_shared<FakeDeviceState>();
    FakeStiDevice device(state);
    // The escape code given is used unchanged, as e[0].code shows for 0x8001.
    sti_record::ReadControlValue(device, Layout::Native, 0x8001);
    sti_record::WriteControlValue(device, Layout::Native, 3, 1);
    sti_record::ReadControlValue(device, Layout::System64, 0x8001);
    sti_record::WriteControlValue(device, Layout::System64, 3, 1);
    const auto& e = state->escapes;
    ASSERT_EQ(e.size(), 4u);
    // Native read: the variable's address as input pointer, size 0, no output buffer.
    EXPECT_EQ(e[0].code, 0x8001u);
    EXPECT_NE(e[0].inPointer, nullptr);
    EXPECT_EQ(e[0].inSize, 0u);
    EXPECT_TRUE(e[0].outPointerNull);
    // Native write: the value in place of the input pointer.
    EXPECT_EQ(e[1].inPointer, reinterpret_cast<void*>(1));
    EXPECT_EQ(e[1].inSize, 0u);
    // 64-bit system: a real 4-byte output buffer, or a 4-byte input buffer.
    EXPECT_EQ(e[2].inPointer, nullptr);
    EXPECT_EQ(e[2].outSize, 4u);
    EXPECT_EQ(e[3].inSize, 4u);
    EXPECT_EQ(e[3].input, (std::vector<Byte>{1, 0, 0, 0}));
    EXPECT_TRUE(e[3].outPointerNull);
}

// Each case breaks one rule the decoder checks. The direction must be 0 to 2 and the block at most
// 10 bytes. Data in must fit the output after its 68 bytes, so 5 needs 73 against 72. Data out
// must fit the record after offset 24, so 10 needs 34 against 28. The output must be at least 72
// bytes.
TEST(StiRecordDriver, MalformedRecordsAreRefusedWithoutCallingTheHandler) {
    bool called = false;
    const sti_record::PassThroughHandler handler = [&](const sti_record::PassThroughCall&) {
        called = true;
        return true;
    };
    std::vector<Byte> output(72);
    // Builds the smallest 28-byte 64-bit record, with only direction, block length and data length
    // set.
    auto record64 = [](std::uint32_t direction, std::uint16_t cdbLength, std::uint32_t length) {
        std::vector<Byte> r(28, 0);
        PutLe32(r.data(), direction);
        PutLe16(r.data() + 14, cdbLength);
        PutLe32(r.data() + 20, length);
        return r;
    };
    struct Case {
        const char* what;
        std::vector<Byte> record;
        std::uint32_t outSize;
    };
    const Case cases[] = {
        {"unknown direction", record64(3, 6, 0), 72},
        {"block longer than 10", record64(0, 11, 0), 72},
        {"data in larger than the output", record64(1, 6, 5), 72},
        {"data out larger than the record", record64(2, 6, 10), 72},
        {"output below 72", record64(0, 6, 0), 71},
    };
    for (const Case& c : cases) {
        std::vector<Byte> record = c.record;
        EXPECT_FALSE(sti_record::ServePassThrough(record.data(), record.size(), output.data(),
                                                  c.outSize, nullptr, handler))
            << c.what;
    }
    // A native record whose status address word resolves to nothing.
    std::vector<Byte> native(32, 0);
    // 0xDEAD was never issued as an address word, so it resolves to nothing.
    PutLe32(native.data() + 24, 0xDEAD);
    // The size 0 stands for a native record, as native calls pass it.
    EXPECT_FALSE(sti_record::ServePassThrough(native.data(), 0, nullptr, 0, nullptr, handler));
    // Refusal happens during decoding, before the handler could see any call.
    EXPECT_FALSE(called);
}

}  // namespace

namespace {

TEST(StiRecordLayout, SixtyFourBitProcessesUseTheCopyingLayout) {
    // The native record's 32-bit address words cannot carry a 64-bit process's addresses
    // directly, so such a process always copies.
    if (sizeof(void*) == 8) {
        EXPECT_EQ(sti_record::DetectRecordLayout(), sti_record::Layout::System64);
    }
}

}  // namespace
