/*
 * Finds a wanted SCSI device through an ASPI manager and carries commands to it as request blocks.
 * Open loads the manager once through the loader, checks its support word, and then walks the
 * positions, issuing TEST UNIT READY and INQUIRY through the same NoData and DataIn paths that
 * later serve every command. Execute fills an execute-command block for the current hostAdapter_
 * and target_, hands it to the manager under busy_, and waits on a completion event when the
 * manager reports it pending. The block's status bytes decide between a return value and a
 * CCmdError. Rescan uses the adapter count that Open stored.
 */
#include "device/CScsi.h"
#include "base/LittleEndian.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "device/AddressWord.h"
#include "device/AspiRequestBlock.h"
#include "device/CCmdError.h"
#include "device/CCompletionEvent.h"

namespace {

constexpr std::size_t kInquiryLength = 36;
constexpr std::size_t kIdentificationOffset = 8;
constexpr Byte kSupportCompleted = 1;
// Operating-system code for a data phase without a buffer.
constexpr std::uint32_t kScsiErrorInvalidParameter = 87;

}  // namespace

CScsi::CScsi(ManagerLoader loader) : loader_(std::move(loader)) {}

CScsi::~CScsi() {
    Close();
}

bool CScsi::Open() {
    if (!manager_) {
        manager_ = loader_ ? loader_() : nullptr;
        if (!manager_) {
            return false;
        }
    }
    // The support word carries a status in bits 8 to 15 and the adapter count in the low byte. For
    // example, 0x0102 means completed with two adapters.
    const std::uint32_t support = manager_->GetASPI32SupportInfo();
    if (((support >> 8) & 0xFF) != kSupportCompleted) {
        return false;
    }
    adapterCount_ = static_cast<int>(support & 0xFF);

    // Wanted names are read by index until the first empty one, so a gap in the numbering ends the
    // list.
    std::vector<std::string> wanted;
    for (int i = 0;; ++i) {
        std::string name = WantedDeviceName(i);
        if (name.empty()) {
            break;
        }
        wanted.push_back(std::move(name));
    }

    const CCDB testUnitReady{0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    const CCDB inquiry{0x12, 0x00, 0x00, 0x00, static_cast<Byte>(kInquiryLength), 0x00};
    // The walk does not depend on the adapter count: every position is probed.
    for (hostAdapter_ = 0; hostAdapter_ < kPositionsPerAxis; ++hostAdapter_) {
        for (target_ = 0; target_ < kPositionsPerAxis; ++target_) {
            try {
                NoData(testUnitReady);
            } catch (const CCmdError&) {
                // A device that is not ready (a unit attention, say) still tells who it is.
            }
            std::array<Byte, kInquiryLength> data{};
            try {
                DataIn(inquiry, data.data(), data.size());
            } catch (const CCmdError&) {
                continue;
            }
            if (const std::string* name = MatchingName(data, wanted)) {
                // Only the part after "ASPI\" becomes the device name.
                SetDeviceName(name->substr(std::strlen(kNamePrefix)));
                return true;
            }
        }
    }
    // Reached after all 49 positions fail, so a failed walk leaves no position. The manager stays
    // loaded.
    hostAdapter_ = -1;
    target_ = -1;
    return false;
}

const std::string* CScsi::MatchingName(const std::array<Byte, 36>& inquiry,
                                       const std::vector<std::string>& wanted) const {
    const std::string_view prefix = kNamePrefix;
    // 36 minus 8 leaves 28 identification bytes. A name whose rest is longer than that can never
    // match.
    const std::size_t available = inquiry.size() - kIdentificationOffset;
    for (const std::string& name : wanted) {
        if (name.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        const std::size_t restLength = name.size() - prefix.size();
        if (restLength > available) {
            continue;
        }
        // Only the rest's own length is compared, so it is a prefix test. For example, "ASPI\ACME"
        // matches any identification whose bytes 8 to 11 are "ACME".
        if (std::memcmp(name.data() + prefix.size(), inquiry.data() + kIdentificationOffset,
                        restLength) == 0) {
            return &name;
        }
    }
    return nullptr;
}

void CScsi::Close() {
    // Dropping the manager means the next Open runs the loader again.
    manager_.reset();
    hostAdapter_ = -1;
    target_ = -1;
    adapterCount_ = 0;
}

int CScsi::DataIn(const CCDB& cdb, Byte* data, std::size_t length) {
    return Execute(aspi::kFlagDataIn, cdb, data, length);
}

int CScsi::DataOut(const CCDB& cdb, const Byte* data, std::size_t length) {
    // The manager only reads an outgoing buffer.
    return Execute(aspi::kFlagDataOut, cdb, const_cast<Byte*>(data), length);
}

int CScsi::NoData(const CCDB& cdb) {
    return Execute(aspi::kFlagDataIn, cdb, nullptr, 0);
}

int CScsi::Execute(Byte directionFlag, const CCDB& cdb, Byte* data, std::size_t length) {
    // Refused before any block is built. A zero length with a null buffer is allowed, as NoData
    // sends.
    if (length > 0 && data == nullptr) {
        throw CCmdError::FromCode(kScsiErrorInvalidParameter);
    }
    std::array<Byte, aspi::kExecuteBlockSize> block{};
    // The data length field in the block is 32 bits wide, and the CDB must fit the block's CDB
    // area.
    if (cdb.Size() > aspi::kMaxCdbLength || length > std::numeric_limits<std::uint32_t>::max()) {
        // No room in the block: the host refuses it as an invalid command block.
        block[aspi::kStatusOffset] = aspi::kStatusError;
        // These are the fixed-format sense layout positions: response code at byte 0, sense key at
        // byte 2, additional sense code at byte 12.
        block[aspi::kSenseAreaOffset] = 0x70;
        block[aspi::kSenseAreaOffset + 2] = 0x05;
        block[aspi::kSenseAreaOffset + 12] = 0x24;
        throw CCmdError::FromRequestBlock(block);
    }
    CCompletionEvent completion;
    // Both scoped words live until Execute returns, so they cover the whole wait below.
    const address_word::Scoped dataWord(length > 0 ? data : nullptr);
    const address_word::Scoped eventWord(&completion);
    block[aspi::kCommandCodeOffset] = aspi::kExecuteScsiCommand;
    block[aspi::kHostAdapterOffset] = static_cast<Byte>(hostAdapter_);
    block[aspi::kFlagsOffset] = directionFlag | aspi::kFlagEventNotify;
    block[aspi::kTargetOffset] = static_cast<Byte>(target_);
    block[aspi::kLunOffset] = 0;
    PutLe32(block.data() + aspi::kDataLengthOffset, static_cast<std::uint32_t>(length));
    PutLe32(block.data() + aspi::kDataAddressOffset, dataWord.Word());
    block[aspi::kSenseLengthOffset] = aspi::kSenseLength;
    block[aspi::kCdbLengthOffset] = static_cast<Byte>(cdb.Size());
    PutLe32(block.data() + aspi::kEventOffset, eventWord.Word());
    std::copy(cdb.Bytes().begin(), cdb.Bytes().end(), block.begin() + aspi::kCdbOffset);

    if (!manager_) {
        // Nothing loaded: the block goes nowhere and fails untouched.
        throw CCmdError::FromRequestBlock(block);
    }
    {
        // The lock is held through the wait, so a second thread's request is not sent until this
        // block has completed.
        std::lock_guard busy(busy_);
        if (manager_->SendASPI32Command(block.data()) == aspi::kStatusPending) {
            completion.Wait();
        }
    }
    // Success needs both the block status and the host adapter status. A completed block with a
    // nonzero adapter status still throws.
    if (block[aspi::kStatusOffset] == aspi::kStatusCompleted &&
        block[aspi::kHostAdapterStatusOffset] == 0) {
        // For example, target 3 gives 3 × 256 + 1 = 769.
        return target_ * 256 + 1;
    }
    throw CCmdError::FromRequestBlock(block);
}

void CScsi::Rescan() {
    if (!manager_ || adapterCount_ == 0) {
        return;
    }
    int answered = 0;
    // Adapter ids are one byte wide: the walk ends after 255 even if fewer answer than counted.
    for (int adapter = 0; adapter <= 0xFF && answered < adapterCount_; ++adapter) {
        std::array<Byte, aspi::kHostAdapterInquirySize> inquiry{};
        inquiry[aspi::kCommandCodeOffset] = aspi::kHostAdapterInquiry;
        inquiry[aspi::kHostAdapterOffset] = static_cast<Byte>(adapter);
        manager_->SendASPI32Command(inquiry.data());
        if (inquiry[aspi::kStatusOffset] != aspi::kStatusCompleted) {
            continue;
        }
        std::array<Byte, aspi::kRescanBlockSize> rescan{};
        rescan[aspi::kCommandCodeOffset] = aspi::kRescanBus;
        rescan[aspi::kHostAdapterOffset] = static_cast<Byte>(adapter);
        // The rescan's own result is not checked. The adapter is counted as answered once its
        // inquiry completed.
        manager_->SendASPI32Command(rescan.data());
        ++answered;
    }
}
