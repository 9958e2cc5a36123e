/*
 * Serves ASPI request blocks by passing their SCSI commands to Linux SCSI generic nodes.
 * Enumerate, run at construction and on each bus rescan, opens every sg node in the folder, keeps
 * those at channel 0 and LUN 0, and numbers their kernel hosts 0, 1, … in ascending order as ASPI
 * adapters; each adapter and target pair keeps one open descriptor. SendASPI32Command dispatches
 * on the block's command code and writes the status back into the block, and Execute turns one
 * command block into one SG_IO call. mutex_ guards the device map and adapter count, which a
 * rescan replaces whole.
 */
#include "platform/CSgAspiManager.h"
#include "base/LittleEndian.h"

#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <string>

#include "device/AddressWord.h"
#include "device/AspiRequestBlock.h"

namespace {

constexpr unsigned char kCheckCondition = 0x02;  // SCSI status byte

}  // namespace

// Owns one open sg descriptor and closes it when destroyed; it cannot be copied, so the descriptor
// is closed once.
struct CSgAspiManager::Device {
    explicit Device(int fd) : fd(fd) {}
    ~Device() { ::close(fd); }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    int fd;
};

CSgAspiManager::CSgAspiManager(std::filesystem::path folder) : folder_(std::move(folder)) {
    Enumerate();
}

CSgAspiManager::~CSgAspiManager() = default;

int CSgAspiManager::AdapterCount() const {
    std::lock_guard lock(mutex_);
    return adapterCount_;
}

void CSgAspiManager::Enumerate() {
    struct Found {
        int host;
        int target;
        int fd;
    };
    std::vector<Found> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
        const std::string name = entry.path().filename().string();
        // "sg0" and "sg12" pass; "sg", "sga" and "sg1a" do not.
        if (name.size() <= 2 || name.compare(0, 2, "sg") != 0 ||
            !std::all_of(name.begin() + 2, name.end(),
                         [](char c) { return c >= '0' && c <= '9'; })) {
            continue;
        }
        // A node that cannot be opened (no access, busy) is skipped rather than failing the whole
        // list.
        const int fd = ::open(entry.path().c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        sg_scsi_id id{};
        int version = 0;
        // Only a real SCSI generic device answers both; anything else is left alone.
        if (::ioctl(fd, SG_GET_VERSION_NUM, &version) < 0 || ::ioctl(fd, SG_GET_SCSI_ID, &id) < 0 ||
            id.lun != 0 || id.channel != 0) {
            ::close(fd);
            continue;
        }
        found.push_back({id.host_no, id.scsi_id, fd});
    }
    std::set<int> hosts;
    for (const Found& f : found) {
        hosts.insert(f.host);
    }
    std::map<std::pair<int, int>, std::unique_ptr<Device>> devices;
    for (const Found& f : found) {
        // The set is ordered, so an adapter is its host's rank: hosts {2, 5} make host 5 adapter
        // 1.
        const int adapter = static_cast<int>(std::distance(hosts.begin(), hosts.find(f.host)));
        // operator[] makes an empty slot for a new position, so only the first node found at a
        // position is kept.
        auto& slot = devices[{adapter, f.target}];
        if (slot) {
            ::close(f.fd);  // a second sg node of one position adds nothing
        } else {
            slot = std::make_unique<Device>(f.fd);
        }
    }
    std::lock_guard lock(mutex_);
    // The map is built without the lock; replacing it under the lock destroys the old Devices and
    // closes their descriptors, and since Execute holds the lock through its ioctl, no command
    // runs on a descriptor being closed.
    devices_ = std::move(devices);
    // The count goes out as one byte, hence the cap at 255.
    adapterCount_ = static_cast<int>(std::min<std::size_t>(hosts.size(), 0xFF));
}

std::uint32_t CSgAspiManager::GetASPI32SupportInfo() {
    return aspi::SupportInfo(aspi::kStatusCompleted, static_cast<Byte>(AdapterCount()));
}

std::uint32_t CSgAspiManager::SendASPI32Command(Byte* block) {
    // A null block gets InvalidCommand with nothing written.
    if (block == nullptr) {
        return aspi::kStatusInvalidCommand;
    }
    switch (block[aspi::kCommandCodeOffset]) {
        case aspi::kHostAdapterInquiry:
            block[aspi::kStatusOffset] = block[aspi::kHostAdapterOffset] < AdapterCount()
                                             ? aspi::kStatusCompleted
                                             : aspi::kStatusInvalidHostAdapter;
            break;
        case aspi::kRescanBus:
            // Any valid adapter number rescans every adapter, not only that one.
            if (block[aspi::kHostAdapterOffset] < AdapterCount()) {
                Enumerate();
                block[aspi::kStatusOffset] = aspi::kStatusCompleted;
            } else {
                block[aspi::kStatusOffset] = aspi::kStatusInvalidHostAdapter;
            }
            break;
        case aspi::kExecuteScsiCommand:
            Execute(block);
            break;
        default:
            block[aspi::kStatusOffset] = aspi::kStatusInvalidCommand;
            break;
    }
    return block[aspi::kStatusOffset];
}

void CSgAspiManager::Execute(Byte* block) {
    std::lock_guard lock(mutex_);
    // The key is the adapter and target bytes as Enumerate numbered them.
    const auto found = devices_.find({block[aspi::kHostAdapterOffset], block[aspi::kTargetOffset]});
    const std::size_t cdbLength = block[aspi::kCdbLengthOffset];
    // Only LUN 0 devices were kept, so any other LUN is no device.
    if (found == devices_.end() || block[aspi::kLunOffset] != 0) {
        block[aspi::kStatusOffset] = aspi::kStatusNoDevice;
        return;
    }
    if (cdbLength == 0 || cdbLength > aspi::kMaxCdbLength) {
        block[aspi::kStatusOffset] = aspi::kStatusInvalidCommand;
        return;
    }
    // Length and address are 32-bit little-endian words in the block; the address word is turned
    // into a pointer by address_word::Resolve, and a missing buffer with a nonzero length is
    // refused.
    const std::uint32_t length = GetLe32(block + aspi::kDataLengthOffset);
    void* data = address_word::Resolve(GetLe32(block + aspi::kDataAddressOffset));
    if (length > 0 && data == nullptr) {
        block[aspi::kStatusOffset] = aspi::kStatusInvalidCommand;
        return;
    }
    std::array<unsigned char, 32> sense{};
    sg_io_hdr_t io{};
    io.interface_id = 'S';
    io.cmd_len = static_cast<unsigned char>(cdbLength);
    io.cmdp = block + aspi::kCdbOffset;
    io.mx_sb_len = sense.size();
    io.sbp = sense.data();
    io.timeout = kCommandTimeoutMs;
    io.dxfer_len = length;
    io.dxferp = data;
    if (length == 0) {
        io.dxfer_direction = SG_DXFER_NONE;
    } else if (block[aspi::kFlagsOffset] & aspi::kFlagDataOut) {
        io.dxfer_direction = SG_DXFER_TO_DEV;
    } else {
        io.dxfer_direction = SG_DXFER_FROM_DEV;
    }
    // A failed ioctl, the command never reaching the device, is reported as a selection timeout.
    if (::ioctl(found->second->fd, SG_IO, &io) < 0) {
        block[aspi::kStatusOffset] = aspi::kStatusError;
        block[aspi::kHostAdapterStatusOffset] = aspi::kHostAdapterSelectionTimeout;
        return;
    }
    block[aspi::kTargetStatusOffset] = io.status;
    // Every nonzero host status maps to selection timeout alone.
    block[aspi::kHostAdapterStatusOffset] =
        io.host_status == 0 ? 0 : aspi::kHostAdapterSelectionTimeout;
    // The sense copied is the smallest of what the kernel wrote, what the block asks for and the
    // area's size: 18 written against 14 asked copies 14.
    const std::size_t senseLength = std::min<std::size_t>(
        {io.sb_len_wr, block[aspi::kSenseLengthOffset], aspi::kSenseAreaSize});
    std::memcpy(block + aspi::kSenseAreaOffset, sense.data(), senseLength);
    // Masking with 0x7E ignores bits 0 and 7 of the status byte; any sense data written also
    // counts as a check condition.
    const bool checkCondition = (io.status & 0x7E) == kCheckCondition || io.sb_len_wr > 0;
    // The low four bits of driver_status hold the driver's own error; any of them fails the
    // command.
    block[aspi::kStatusOffset] =
        (checkCondition || io.host_status != 0 || (io.driver_status & 0x0F) != 0)
            ? aspi::kStatusError
            : aspi::kStatusCompleted;
}
