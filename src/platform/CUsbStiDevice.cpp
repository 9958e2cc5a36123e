/*
 * Drives one USB scanner through libusb. Create finds a bulk IN and a bulk OUT endpoint on the
 * first interface. LockDevice and UnLockDevice claim and release that interface. Escape sends each
 * control code either to a pass-through or to a vendor control request. A pass-through goes from
 * Run to RunPhases, which makes every transfer through Bulk with the same time-out, and Run calls
 * Resynchronise whenever a phase fails.
 */
#include "platform/CUsbStiDevice.h"
#include "base/LittleEndian.h"

#include <libusb.h>

#include <array>
#include <optional>
#include <thread>

namespace {

constexpr int kInterface = 0;
constexpr std::chrono::milliseconds kClaimRetry{100};

}  // namespace

std::unique_ptr<CUsbStiDevice> CUsbStiDevice::Create(std::shared_ptr<libusb_context> context,
                                                     libusb_device_handle* handle,
                                                     std::chrono::milliseconds transferTimeout) {
    // Only alternate setting 0 is searched, and the first bulk endpoint in each direction is kept.
    // Zero marks a slot as still empty, which works because address 0 is the control endpoint and
    // is never bulk.
    libusb_config_descriptor* config = nullptr;
    std::uint8_t bulkIn = 0;
    std::uint8_t bulkOut = 0;
    if (libusb_get_active_config_descriptor(libusb_get_device(handle), &config) == LIBUSB_SUCCESS) {
        if (config->bNumInterfaces > kInterface &&
            config->interface[kInterface].num_altsetting > 0) {
            const libusb_interface_descriptor& setting =
                config->interface[kInterface].altsetting[0];
            for (int i = 0; i < setting.bNumEndpoints; ++i) {
                const libusb_endpoint_descriptor& endpoint = setting.endpoint[i];
                if ((endpoint.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) !=
                    LIBUSB_TRANSFER_TYPE_BULK) {
                    continue;
                }
                // The direction bit of the address picks the slot: 0x81 goes to bulkIn and 0x02
                // goes to bulkOut.
                std::uint8_t& slot =
                    (endpoint.bEndpointAddress & LIBUSB_ENDPOINT_IN) ? bulkIn : bulkOut;
                if (slot == 0) {
                    slot = endpoint.bEndpointAddress;
                }
            }
        }
        libusb_free_config_descriptor(config);
    }
    // The handle is closed here when either direction is missing, so the caller gives it up
    // whatever the result.
    if (bulkIn == 0 || bulkOut == 0) {
        libusb_close(handle);
        return nullptr;
    }
    return std::unique_ptr<CUsbStiDevice>(
        new CUsbStiDevice(std::move(context), handle, bulkIn, bulkOut, transferTimeout));
}

CUsbStiDevice::CUsbStiDevice(std::shared_ptr<libusb_context> context, libusb_device_handle* handle,
                             std::uint8_t bulkIn, std::uint8_t bulkOut,
                             std::chrono::milliseconds transferTimeout)
    : context_(std::move(context)),
      handle_(handle),
      bulkIn_(bulkIn),
      bulkOut_(bulkOut),
      transferTimeout_(transferTimeout) {}

unsigned CUsbStiDevice::TimeoutMs() const {
    return static_cast<unsigned>(transferTimeout_.count());
}

CUsbStiDevice::~CUsbStiDevice() {
    // Releases the interface if it is still claimed before closing the handle, which this object
    // has owned since Create.
    UnLockDevice();
    libusb_close(handle_);
}

bool CUsbStiDevice::LockDevice(std::chrono::milliseconds timeout) {
    // A second lock on an interface already claimed succeeds without another claim.
    if (claimed_) {
        return true;
    }
    libusb_set_auto_detach_kernel_driver(handle_, 1);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // If the interface stays busy with a timeout of 250 ms, claims are tried at about 0, 100,
        // 200 and 300 ms before false is returned. A zero timeout still makes one attempt.
        const int result = libusb_claim_interface(handle_, kInterface);
        if (result == LIBUSB_SUCCESS) {
            claimed_ = true;
            return true;
        }
        // Only another holder is worth waiting for; anything else will not get better.
        if (result != LIBUSB_ERROR_BUSY || std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kClaimRetry);
    }
}

bool CUsbStiDevice::UnLockDevice() {
    if (!claimed_) {
        return false;
    }
    // The flag is cleared before the release, so the destructor does not try a failed release
    // again.
    claimed_ = false;
    return libusb_release_interface(handle_, kInterface) == LIBUSB_SUCCESS;
}

bool CUsbStiDevice::Bulk(std::uint8_t endpoint, Byte* data, int length, int* transferred) {
    int moved = 0;
    const int result = libusb_bulk_transfer(handle_, endpoint, data, length, &moved, TimeoutMs());
    if (transferred != nullptr) {
        *transferred = moved;
    }
    // An IN transfer may end early on a short packet and still succeed. An OUT transfer succeeds
    // only when every byte was sent.
    return result == LIBUSB_SUCCESS && (endpoint & LIBUSB_ENDPOINT_IN ? true : moved == length);
}

bool CUsbStiDevice::Run(const sti_record::PassThroughCall& call) {
    if (const std::optional<bool> good = RunPhases(call)) {
        return *good;
    }
    // Whatever phase failed, the scanner may still be in the middle of this command (a halted
    // endpoint, data it has yet to send); without this the next command would read its answer.
    Resynchronise();
    return false;
}

void CUsbStiDevice::Resynchronise() {
    libusb_clear_halt(handle_, bulkIn_);
    libusb_clear_halt(handle_, bulkOut_);
}

std::optional<bool> CUsbStiDevice::RunPhases(const sti_record::PassThroughCall& call) {
    // Bytes 0-3 hold the direction, the command block starts at byte 4, bytes 14-15 hold the
    // block's length and bytes 20-23 hold the data length, all little-endian; the other bytes stay
    // zero. For example, a 6-byte block that reads 512 bytes puts 6 at byte 14 and 00 02 00 00 at
    // bytes 20-23.
    std::array<Byte, sti_record::kSystem64HeaderSize> header{};
    const std::size_t length =
        call.direction == sti_record::Direction::In ? call.dataIn.size() : call.dataOut.size();
    PutLe32(header.data(), static_cast<std::uint32_t>(call.direction));
    std::copy(call.cdb.begin(), call.cdb.end(), header.begin() + 4);
    PutLe16(header.data() + 14, static_cast<std::uint16_t>(call.cdb.size()));
    PutLe32(header.data() + 20, static_cast<std::uint32_t>(length));
    if (!Bulk(bulkOut_, header.data(), header.size(), nullptr)) {
        return std::nullopt;
    }
    if (call.direction == sti_record::Direction::Out && !call.dataOut.empty()) {
        if (!Bulk(bulkOut_, const_cast<Byte*>(call.dataOut.data()),
                  static_cast<int>(call.dataOut.size()), nullptr)) {
            return std::nullopt;
        }
    }
    // The size of the incoming buffer is the most the scanner may send. A shorter answer is
    // accepted, and the status read follows.
    if (call.direction == sti_record::Direction::In && !call.dataIn.empty()) {
        int received = 0;
        if (!Bulk(bulkIn_, call.dataIn.data(), static_cast<int>(call.dataIn.size()), &received)) {
            return std::nullopt;
        }
    }
    std::array<Byte, 4> status{};
    int received = 0;
    // The status word must arrive as exactly four bytes. Any other count means the two sides are
    // out of step.
    if (!Bulk(bulkIn_, status.data(), status.size(), &received) || received != 4) {
        return std::nullopt;
    }
    // A completed command that failed leaves both sides in step; only the result is bad.
    return GetLe32(status.data()) == sti_record::kStatusGood;
}

bool CUsbStiDevice::Escape(std::uint32_t code, void* in, std::uint32_t inSize, void* out,
                           std::uint32_t outSize, std::uint32_t* returned) {
    // These request types address a vendor request to the device: IN reads the 4-byte value and
    // OUT writes it.
    constexpr std::uint8_t kVendorIn = unsigned{LIBUSB_ENDPOINT_IN} |
                                       unsigned{LIBUSB_REQUEST_TYPE_VENDOR} |
                                       unsigned{LIBUSB_RECIPIENT_DEVICE};
    constexpr std::uint8_t kVendorOut = unsigned{LIBUSB_ENDPOINT_OUT} |
                                        unsigned{LIBUSB_REQUEST_TYPE_VENDOR} |
                                        unsigned{LIBUSB_RECIPIENT_DEVICE};
    switch (code) {
        case sti_record::kControlPassThrough:
            // ServePassThrough decodes and answers the payload, and calls back into Run for the
            // USB exchange.
            return sti_record::ServePassThrough(
                in, inSize, out, outSize, returned,
                [this](const sti_record::PassThroughCall& call) { return Run(call); });
        case sti_record::kControlReadOption:
        case sti_record::kControlStatusWord: {
            std::array<Byte, 4> value{};
            // The control code travels as the request value with index 0. The read counts only
            // when all four bytes arrive.
            const int result = libusb_control_transfer(handle_, kVendorIn, kControlRequest,
                                                       static_cast<std::uint16_t>(code), 0,
                                                       value.data(), value.size(), TimeoutMs());
            return result == 4 && sti_record::ServeControlRead(GetLe32(value.data()), in, inSize,
                                                               out, outSize, returned);
        }
        case sti_record::kControlWriteOption: {
            // When DecodeControlWrite rejects the payload, nothing is sent to the scanner.
            const auto decoded = sti_record::DecodeControlWrite(in, inSize);
            if (!decoded) {
                return false;
            }
            std::array<Byte, 4> value{};
            PutLe32(value.data(), *decoded);
            return libusb_control_transfer(handle_, kVendorOut, kControlRequest,
                                           static_cast<std::uint16_t>(code), 0, value.data(),
                                           value.size(), TimeoutMs()) == 4;
        }
        default:
            return false;
    }
}
