#include "device/CSTIIF.h"

#include <atomic>
#include <limits>
#include <vector>

#include "device/CCmdError.h"

namespace {

// REQUEST SENSE, 14 bytes of fixed-format sense.
constexpr std::array<Byte, 6> kRequestSense{0x03, 0x00, 0x00, 0x00, 0x0E, 0x00};
constexpr std::uint32_t kSenseLength = 14;
// The value control code 2 is taken to have when the driver cannot report it.
constexpr std::uint32_t kOptionUnreadable = 2;
constexpr std::uint32_t kOptionOn = 1;
// Operating-system code for a command sent while no device is open (an invalid handle).
constexpr std::uint32_t kErrorInvalidHandle = 6;
// Operating-system code for a data phase without a buffer.
constexpr std::uint32_t kErrorInvalidParameter = 87;

// Set while a sense request runs, so that a failing sense request does not ask for sense again.
std::atomic<bool> senseRequestRunning{false};

std::vector<std::string> WantedNames(const CCommandObject& transport) {
    std::vector<std::string> names;
    for (int i = 0;; ++i) {
        std::string name = transport.WantedDeviceName(i);
        if (name.empty()) {
            return names;
        }
        names.push_back(std::move(name));
    }
}

// The wanted name (one carrying the transport's prefix) that the local name begins with.
const std::string* MatchingName(const std::string& localName,
                                const std::vector<std::string>& wanted) {
    const std::string_view prefix = CSTIIF::kNamePrefix;
    for (const std::string& name : wanted) {
        if (name.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        const std::string_view rest = std::string_view(name).substr(prefix.size());
        if (localName.compare(0, rest.size(), rest) == 0 && localName.size() >= rest.size()) {
            return &name;
        }
    }
    return nullptr;
}

}  // namespace

// The opened device and what belongs to it; touched only on the worker thread once published.
struct CSTIIF::OpenDevice {
    std::unique_ptr<IStiDevice> device;
    std::array<Byte, kSenseAreaSize> senseArea{};
    bool locked = false;
    bool optionFlag = false;
};

CSTIIF::CSTIIF(std::shared_ptr<IStillImageSystem> system, LayoutSelector layout)
    : system_(std::move(system)), layout_(std::move(layout)) {}

CSTIIF::~CSTIIF() {
    Close();
}

std::shared_ptr<CStiWorker> CSTIIF::Worker() const {
    std::lock_guard lock(mutex_);
    return worker_;
}

bool CSTIIF::CreateInterface() {
    std::lock_guard lock(mutex_);
    if (!worker_) {
        worker_ = CStiWorker::Acquire(system_);
    }
    return worker_ != nullptr;
}

void CSTIIF::ReleaseInterface() {
    std::shared_ptr<CStiWorker> released;
    {
        std::lock_guard lock(mutex_);
        released.swap(worker_);
    }
    // Outside the lock: the last reference ends the worker thread and waits for it.
    released.reset();
}

bool CSTIIF::IsOpen() const {
    std::lock_guard lock(mutex_);
    return device_ != nullptr;
}

bool CSTIIF::Locked() const {
    std::lock_guard lock(mutex_);
    return device_ && device_->locked;
}

bool CSTIIF::OptionFlag() const {
    std::lock_guard lock(mutex_);
    return device_ && device_->optionFlag;
}

bool CSTIIF::Open() {
    if (!CreateInterface()) {
        return false;
    }
    if (IsOpen()) {
        return true;
    }
    const std::vector<std::string> wanted = WantedNames(*this);
    const std::shared_ptr<CStiWorker> worker = Worker();
    std::string matchedName;
    std::shared_ptr<OpenDevice> opened = worker->Call([&]() -> std::shared_ptr<OpenDevice> {
        IStillImage& stillImage = worker->StillImage();
        std::vector<StiDeviceInformation> devices;
        if (!stillImage.GetDeviceList(devices)) {
            return nullptr;
        }
        auto device = std::make_shared<OpenDevice>();
        for (const StiDeviceInformation& entry : devices) {
            const std::string* name = MatchingName(entry.localName, wanted);
            if (name == nullptr) {
                continue;
            }
            device->device = stillImage.CreateDevice(entry.internalName);
            if (device->device) {
                matchedName = *name;
                break;
            }
        }
        if (!device->device) {
            return nullptr;
        }
        if (!device->device->LockDevice(kLockTimeout)) {
            return nullptr;
        }
        device->locked = true;
        const sti_record::Layout layout = layout_();
        const std::uint32_t option =
            sti_record::ReadControlValue(*device->device, layout, sti_record::kControlReadOption)
                .value_or(kOptionUnreadable);
        if (option == kOptionOn) {
            device->optionFlag = true;
            if (!sti_record::WriteControlValue(*device->device, layout,
                                               sti_record::kControlWriteOption, kOptionOn)) {
                device->device->UnLockDevice();
                return nullptr;
            }
        }
        return device;
    });
    if (!opened) {
        Close();
        return false;
    }
    std::lock_guard lock(mutex_);
    device_ = std::move(opened);
    SetDeviceName(matchedName);
    return true;
}

void CSTIIF::ReleaseDevice(std::shared_ptr<CStiWorker> worker) {
    std::shared_ptr<OpenDevice> device;
    {
        std::lock_guard lock(mutex_);
        device.swap(device_);
        SetDeviceName({});
    }
    if (device && worker) {
        worker->Call([&device] {
            if (device->locked && device->device) {
                device->device->UnLockDevice();
            }
            device->locked = false;
            device->device.reset();
        });
    }
}

void CSTIIF::Close() {
    ReleaseDevice(Worker());
    ReleaseInterface();
}

int CSTIIF::DataIn(const CCDB& cdb, Byte* data, std::size_t length) {
    return Command(sti_record::Direction::In, cdb, data, length);
}

int CSTIIF::DataOut(const CCDB& cdb, const Byte* data, std::size_t length) {
    // The driver only reads an outgoing buffer.
    return Command(sti_record::Direction::Out, cdb, const_cast<Byte*>(data), length);
}

int CSTIIF::NoData(const CCDB& cdb) {
    return Command(sti_record::Direction::None, cdb, nullptr, 0);
}

std::pair<std::shared_ptr<CStiWorker>, std::shared_ptr<CSTIIF::OpenDevice>> CSTIIF::Current()
    const {
    std::lock_guard lock(mutex_);
    return {worker_, device_};
}

int CSTIIF::Command(sti_record::Direction direction, const CCDB& cdb, Byte* data,
                    std::size_t length) {
    const auto [worker, device] = Current();
    if (!worker || !device) {
        throw CCmdError::FromCode(kErrorInvalidHandle);
    }
    if (length > 0 && data == nullptr) {
        throw CCmdError::FromCode(kErrorInvalidParameter);
    }
    if (cdb.Size() > sti_record::kMaxCdbLength ||
        length > std::numeric_limits<std::uint32_t>::max() - sti_record::kSystem64MinOutputSize) {
        // The record has no room for such a block or length: the host refuses it as an
        // invalid command block rather than sending something truncated.
        const std::array<Byte, 14> invalidCdb{0x70, 0, 0x05, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, 0x24, 0};
        throw CCmdError::FromSense(invalidCdb);
    }
    const sti_record::Layout layout = layout_();
    const auto count = static_cast<std::uint32_t>(length);
    // The command and, when it fails, its sense request run as one request on the worker, so
    // that no other thread's command can come between them and replace the sense. The error
    // travels back as a value and is thrown on the caller's own thread.
    std::optional<CCmdError> failure = worker->Call([&, device = device]() -> std::optional<CCmdError> {
        if (!device->device) {
            return CCmdError::FromCode(kErrorInvalidHandle);
        }
        if (sti_record::PassThrough(*device->device, layout, direction, cdb.Bytes(), data, count)) {
            return std::nullopt;
        }
        if (!senseRequestRunning.exchange(true)) {
            std::array<Byte, kSenseLength> sense{};
            if (sti_record::PassThrough(*device->device, layout, sti_record::Direction::In,
                                        kRequestSense, sense.data(), kSenseLength)) {
                std::copy(sense.begin(), sense.end(), device->senseArea.begin());
            }
            senseRequestRunning = false;
        }
        return CCmdError::FromSense(std::span<const Byte>(device->senseArea.data(), kSenseLength));
    });
    if (failure) {
        throw CCmdError(std::move(*failure));
    }
    return 0;
}

void CSTIIF::Rescan() {
    Close();
    Open();
}

std::uint32_t CSTIIF::StatusWord() {
    const auto [worker, device] = Current();
    if (!worker || !device) {
        return 0;
    }
    const sti_record::Layout layout = layout_();
    return worker->Call([&, device = device]() -> std::uint32_t {
        if (!device->device) {
            return 0;
        }
        return sti_record::ReadControlValue(*device->device, layout, sti_record::kControlStatusWord)
            .value_or(0);
    });
}

bool CSTIIF::WantedDevicePresent() {
    if (IsOpen()) {
        return true;
    }
    // After a close the interface is gone; without it nothing could ever be seen again, so the
    // check creates it as open would.
    if (!CreateInterface()) {
        return false;
    }
    const std::vector<std::string> wanted = WantedNames(*this);
    const std::shared_ptr<CStiWorker> worker = Worker();
    const std::optional<bool> present = worker->Call([&]() -> std::optional<bool> {
        std::vector<StiDeviceInformation> devices;
        if (!worker->StillImage().GetDeviceList(devices)) {
            return std::nullopt;
        }
        for (const StiDeviceInformation& entry : devices) {
            if (MatchingName(entry.localName, wanted) != nullptr) {
                return true;
            }
        }
        return false;
    });
    if (!present) {
        Close();
        return false;
    }
    return *present;
}

bool CSTIIF::OpenIfPresent() {
    return CreateInterface() && Open();
}
