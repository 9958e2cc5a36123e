/*
 * Answers ASPI request blocks for the simulated scanner. SendASPI32Command sorts by command code
 * and host adapter. Execute checks the exact position and turns the block's CDB and data buffer
 * into a SimExchange for the scanner. It then maps the scanner's result back into the block's
 * status, host adapter status, target status and sense area. SendASPI32Command returns the block's
 * status byte as last written, except for a null block.
 */
#include "sim/CSimAspiManager.h"
#include "base/LittleEndian.h"

#include <algorithm>

#include "device/AddressWord.h"
#include "device/AspiRequestBlock.h"
#include "device/StiRecord.h"

CSimAspiManager::CSimAspiManager(std::shared_ptr<CSimScanner> scanner, int hostAdapter, int target)
    : scanner_(std::move(scanner)),
      hostAdapter_(std::clamp(hostAdapter, 0, 0xFE)),
      target_(std::clamp(target, 0, 0xFF)) {}

std::uint32_t CSimAspiManager::GetASPI32SupportInfo() {
    // The adapter count is one more than the scanner's adapter number; for example, adapter 2
    // reports three adapters, 0 to 2.
    return aspi::SupportInfo(aspi::kStatusCompleted, static_cast<Byte>(hostAdapter_ + 1));
}

std::uint32_t CSimAspiManager::SendASPI32Command(Byte* block) {
    if (block == nullptr) {
        return aspi::kStatusInvalidCommand;
    }
    // Any adapter number up to the scanner's counts as known, so inquiries and rescans on lower
    // adapters complete although only the scanner's own adapter has a device.
    const bool knownAdapter = block[aspi::kHostAdapterOffset] <= hostAdapter_;
    switch (block[aspi::kCommandCodeOffset]) {
        case aspi::kHostAdapterInquiry:
        case aspi::kRescanBus:
            block[aspi::kStatusOffset] =
                knownAdapter ? aspi::kStatusCompleted : aspi::kStatusInvalidHostAdapter;
            break;
        case aspi::kExecuteScsiCommand:
            if (!knownAdapter) {
                block[aspi::kStatusOffset] = aspi::kStatusInvalidHostAdapter;
            } else {
                Execute(block);
            }
            break;
        default:
            block[aspi::kStatusOffset] = aspi::kStatusInvalidCommand;
            break;
    }
    return block[aspi::kStatusOffset];
}

void CSimAspiManager::Execute(Byte* block) {
    // A lower adapter, another target or any nonzero LUN answers no device.
    if (block[aspi::kHostAdapterOffset] != hostAdapter_ || block[aspi::kTargetOffset] != target_ ||
        block[aspi::kLunOffset] != 0) {
        block[aspi::kStatusOffset] = aspi::kStatusNoDevice;
        return;
    }
    // A CDB length above the maximum is cut down to the maximum instead of failing.
    const std::size_t cdbLength =
        std::min<std::size_t>(block[aspi::kCdbLengthOffset], aspi::kMaxCdbLength);
    const std::uint32_t length = GetLe32(block + aspi::kDataLengthOffset);
    // The block holds the buffer as a 32-bit address word, which address_word::Resolve turns back
    // into a pointer.
    Byte* data =
        static_cast<Byte*>(address_word::Resolve(GetLe32(block + aspi::kDataAddressOffset)));
    // A null buffer is accepted only when no data is to move.
    if (length > 0 && data == nullptr) {
        block[aspi::kStatusOffset] = aspi::kStatusInvalidCommand;
        return;
    }
    SimExchange exchange;
    exchange.cdb = std::span<const Byte>(block + aspi::kCdbOffset, cdbLength);
    // The data-out flag picks the direction. With a length of 0 the exchange keeps its default
    // direction and empty spans.
    if (length > 0 && (block[aspi::kFlagsOffset] & aspi::kFlagDataOut)) {
        exchange.direction = SimDirection::Out;
        exchange.dataOut = std::span<const Byte>(data, length);
    } else if (length > 0) {
        exchange.direction = SimDirection::In;
        exchange.dataIn = std::span<Byte>(data, length);
    }
    const SimResult result = scanner_->Execute(exchange);
    if (!result.connected) {
        block[aspi::kStatusOffset] = aspi::kStatusError;
        block[aspi::kHostAdapterStatusOffset] = aspi::kHostAdapterSelectionTimeout;
        return;
    }
    // Copies the smallest of the requested sense length, the scanner's sense and the sense area.
    // For example, a request of 18 bytes with 14 bytes of sense copies 14.
    if (!result.good) {
        const std::size_t senseLength = std::min<std::size_t>(
            {block[aspi::kSenseLengthOffset], result.sense.size(), aspi::kSenseAreaSize});
        std::copy_n(result.sense.begin(), senseLength, block + aspi::kSenseAreaOffset);
        block[aspi::kTargetStatusOffset] = aspi::kTargetCheckCondition;
        block[aspi::kStatusOffset] = aspi::kStatusError;
        return;
    }
    block[aspi::kStatusOffset] = aspi::kStatusCompleted;
}
