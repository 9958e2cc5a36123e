/*
 * Answers the usbdevfs ioctls that libusb sends to the mock USB node, through a umockdev ioctl
 * base. Control URBs are served at once from the standard requests or the port's vendor request.
 * Bulk OUT URBs go to CUsbBulkScannerPort::Out. Bulk IN URBs take the port's next queued transfer,
 * or wait in waiting_ until one appears. Finished URBs sit in completed_ until their own client
 * reaps them, and each reap and each OUT first retries the waiting INs in order. While present_
 * says the scanner is away, every ioctl fails with ENODEV.
 */
#include "CUsbfsScannerHandler.h"
#include "IoctlDataRef.h"

#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <optional>

#include "base/LittleEndian.h"

namespace {

// The setup packet that precedes the data stage in a control URB's buffer.
constexpr std::size_t kSetupSize = 8;
// bmRequestType of the vendor request to the device, with and without the IN direction bit.
constexpr std::uint8_t kVendorDeviceIn = 0xC0;
constexpr std::uint8_t kVendorDeviceOut = 0x40;
constexpr std::uint8_t kControlRequest = 1;
constexpr unsigned kEndpointIn = 0x80;
// Type bits of bmRequestType; zero marks a standard request.
constexpr std::uint8_t kRequestTypeMask = 0x60;
constexpr std::uint8_t kStandardRequest = 0x00;

}  // namespace

// One submitted URB: its resolved struct (synced back to libusb when reaped) and buffer.
struct CUsbfsScannerHandler::Urb {
    // Reaping and discarding match URBs on this client, and OnVanished drops its URBs by it.
    const UMockdevIoctlClient* client = nullptr;
    IoctlDataRef urb;
    IoctlDataRef buffer;

    // Finish writes status and actual_length into the resolved struct in place; buffer.data stays
    // null for URBs with no buffer.
    usbdevfs_urb& Fields() const { return *reinterpret_cast<usbdevfs_urb*>(urb.data->data); }
    void Finish(int status, int actualLength) const {
        Fields().status = status;
        Fields().actual_length = actualLength;
    }
};

CUsbfsScannerHandler::CUsbfsScannerHandler(std::shared_ptr<CUsbBulkScannerPort> port,
                                           std::function<bool()> present)
    : port_(std::move(port)), present_(std::move(present)), base_(umockdev_ioctl_base_new()) {
    // Both handlers get this object as user data, so the destructor can disconnect them by that
    // pointer before releasing the base.
    g_signal_connect(base_, "handle-ioctl", G_CALLBACK(OnIoctl), this);
    g_signal_connect(base_, "client-vanished", G_CALLBACK(OnVanished), this);
}

CUsbfsScannerHandler::~CUsbfsScannerHandler() {
    g_signal_handlers_disconnect_by_data(base_, this);
    g_object_unref(base_);
}

int CUsbfsScannerHandler::ClearHaltCount(std::uint8_t endpoint) const {
    std::lock_guard lock(mutex_);
    // Any endpoint other than bulk IN is counted as OUT.
    return endpoint == CUsbBulkScannerPort::kBulkIn ? clearHaltIn_ : clearHaltOut_;
}

gboolean CUsbfsScannerHandler::OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client,
                                       gpointer self) {
    return static_cast<CUsbfsScannerHandler*>(self)->Handle(client) ? TRUE : FALSE;
}

void CUsbfsScannerHandler::OnVanished(UMockdevIoctlBase*, UMockdevIoctlClient* client,
                                      gpointer self) {
    auto& handler = *static_cast<CUsbfsScannerHandler*>(self);
    std::lock_guard lock(handler.mutex_);
    // A vanished client's URBs are dropped unreaped, so no other client can reap them.
    const auto owned = [client](const auto& urb) { return urb->client == client; };
    handler.waiting_.remove_if(owned);
    handler.completed_.remove_if(owned);
}

bool CUsbfsScannerHandler::Handle(UMockdevIoctlClient* client) {
    const unsigned long request = umockdev_ioctl_client_get_request(client);
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    // Once the scanner is away, every ioctl fails, including reaps of URBs submitted earlier.
    if (!present_()) {
        umockdev_ioctl_client_complete(client, -1, ENODEV);
        return true;
    }
    switch (request) {
        case USBDEVFS_GET_CAPABILITIES: {
            IoctlDataRef caps(umockdev_ioctl_data_resolve(arg, 0, sizeof(std::uint32_t), nullptr));
            // What a current kernel on an xHCI controller reports; with scatter-gather libusb
            // sends each transfer as one URB, so a short answer ends exactly that transfer.
            const std::uint32_t value = USBDEVFS_CAP_BULK_SCATTER_GATHER |
                                        USBDEVFS_CAP_NO_PACKET_SIZE_LIM |
                                        USBDEVFS_CAP_BULK_CONTINUATION | USBDEVFS_CAP_ZERO_PACKET |
                                        USBDEVFS_CAP_REAP_AFTER_DISCONNECT;
            std::memcpy(caps.data->data, &value, sizeof value);
            umockdev_ioctl_client_complete(client, 0, 0);
            return true;
        }
        case USBDEVFS_GETDRIVER:
            umockdev_ioctl_client_complete(client, -1, ENODATA);  // no kernel driver bound
            return true;
        // These succeed without changing anything: the device has one configuration and one
        // interface.
        case USBDEVFS_CLAIMINTERFACE:
        case USBDEVFS_RELEASEINTERFACE:
        case USBDEVFS_DISCONNECT_CLAIM:
        case USBDEVFS_SETINTERFACE:
        case USBDEVFS_SETCONFIGURATION:
        case USBDEVFS_RESETEP:
            umockdev_ioctl_client_complete(client, 0, 0);
            return true;
        case USBDEVFS_CLEAR_HALT: {
            // Counted before the port clears it, so tests can see how often the host cleared each
            // endpoint.
            IoctlDataRef endpoint(umockdev_ioctl_data_resolve(arg, 0, sizeof(unsigned), nullptr));
            unsigned value = 0;
            std::memcpy(&value, endpoint.data->data, sizeof value);
            {
                std::lock_guard lock(mutex_);
                ++(value == CUsbBulkScannerPort::kBulkIn ? clearHaltIn_ : clearHaltOut_);
            }
            port_->ClearHalt(static_cast<std::uint8_t>(value));
            umockdev_ioctl_client_complete(client, 0, 0);
            return true;
        }
        case USBDEVFS_SUBMITURB:
            Submit(client, arg);
            return true;
        case USBDEVFS_REAPURB:
        case USBDEVFS_REAPURBNDELAY:
            Reap(client, arg);
            return true;
        case USBDEVFS_DISCARDURB:
            Discard(client, arg);
            return true;
        default:
            umockdev_ioctl_client_complete(client, -1, ENOTTY);
            return true;
    }
}

void CUsbfsScannerHandler::SetStandardRequests(
    std::shared_ptr<const CUsbStandardRequests> standard) {
    // Set under the mutex because Control reads standard_ under it from the worker thread; until
    // it is set, standard requests stall.
    std::lock_guard lock(mutex_);
    standard_ = std::move(standard);
}

// Setup fields are read little-endian; room is what the buffer leaves for the data stage. A
// nullopt result means the request is stalled.
std::optional<int> CUsbfsScannerHandler::Control(Byte* buffer, int length) {
    const std::uint8_t requestType = buffer[0];
    const std::uint8_t request = buffer[1];
    const std::uint16_t value = GetLe16(buffer + 2);
    const std::uint16_t index = GetLe16(buffer + 4);
    const std::uint16_t wanted = GetLe16(buffer + 6);
    const int room = length - static_cast<int>(kSetupSize);
    if ((requestType & kRequestTypeMask) == kStandardRequest) {
        if (!standard_) {
            return std::nullopt;
        }
        if (requestType & kEndpointIn) {
            const auto answer = standard_->In(requestType, request, value, index, wanted);
            // An answer longer than the room is stalled, not cut; In has already limited it to
            // wLength.
            if (!answer || static_cast<int>(answer->size()) > room) {
                return std::nullopt;
            }
            std::copy(answer->begin(), answer->end(), buffer + kSetupSize);
            return static_cast<int>(answer->size());
        }
        std::optional<std::uint8_t> cleared;
        // A standard OUT request with a data stage is stalled. A cleared bulk endpoint resets the
        // port, as the clear-halt ioctl does.
        if (wanted != 0 || !standard_->Out(requestType, request, value, index, cleared)) {
            return std::nullopt;
        }
        if (cleared) {
            port_->ClearHalt(*cleared);
        }
        return 0;
    }
    // Vendor read: the 32-bit answer for the code in wValue, written after the setup packet. It
    // needs wLength and room of at least 4, e.g. a 12-byte URB with wLength 4.
    if (request == kControlRequest && requestType == kVendorDeviceIn && wanted >= 4 && room >= 4) {
        if (const std::optional<std::uint32_t> answer = port_->ControlRead(value)) {
            PutLe32(buffer + kSetupSize, *answer);
            return 4;
        }
        return std::nullopt;
    }
    // Vendor writes report their whole data stage as moved and leave the port untouched.
    if (request == kControlRequest && requestType == kVendorDeviceOut) {
        return wanted;
    }
    return std::nullopt;  // a request the firmware does not know
}

void CUsbfsScannerHandler::Submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    auto urb = std::make_unique<Urb>();
    urb->client = client;
    // The struct is resolved first because its buffer_length says how much of the buffer to
    // resolve.
    urb->urb.data = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
    const usbdevfs_urb& fields = urb->Fields();
    const int length = fields.buffer_length;
    if (length > 0) {
        urb->buffer.data = umockdev_ioctl_data_resolve(
            urb->urb.data, offsetof(usbdevfs_urb, buffer), static_cast<gsize>(length), nullptr);
    }
    Byte* buffer = urb->buffer.data != nullptr ? urb->buffer.data->data : nullptr;

    std::lock_guard lock(mutex_);
    if (fields.type == USBDEVFS_URB_TYPE_CONTROL) {
        if (length < static_cast<int>(kSetupSize)) {
            umockdev_ioctl_client_complete(client, -1, EINVAL);
            return;
        }
        const std::optional<int> moved = Control(buffer, length);
        // Control URBs finish at once, with the data stage length on success or -EPIPE otherwise.
        urb->Finish(moved ? 0 : -EPIPE, moved.value_or(0));  // a stall otherwise
        completed_.push_back(std::move(urb));
    } else if (fields.type == USBDEVFS_URB_TYPE_BULK && (fields.endpoint & kEndpointIn)) {
        if (!ServeIn(*urb)) {
            waiting_.push_back(std::move(urb));
        } else {
            completed_.push_back(std::move(urb));
        }
    } else if (fields.type == USBDEVFS_URB_TYPE_BULK) {
        // A write to another endpoint, or one the halted port refuses, finishes as a stall; an
        // accepted write reports its full length.
        const bool accepted = fields.endpoint == CUsbBulkScannerPort::kBulkOut &&
                              port_->Out(std::span<const Byte>(buffer, buffer ? length : 0));
        urb->Finish(accepted ? 0 : -EPIPE, accepted ? length : 0);
        completed_.push_back(std::move(urb));
        // The write may have run a command, so waiting IN URBs are offered its answer at once.
        ServeWaiting();
    } else {
        umockdev_ioctl_client_complete(client, -1, EINVAL);
        return;
    }
    // The submit ioctl itself succeeds once the URB is queued; its outcome is returned by the
    // reap.
    umockdev_ioctl_client_complete(client, 0, 0);
}

bool CUsbfsScannerHandler::ServeIn(Urb& urb) {
    // A bulk IN URB for any endpoint but bulk IN finishes at once as a stall.
    if (urb.Fields().endpoint != CUsbBulkScannerPort::kBulkIn) {
        urb.Finish(-EPIPE, 0);
        return true;
    }
    const int length = urb.Fields().buffer_length;
    // A negative buffer length asks the port for zero bytes.
    CUsbBulkScannerPort::InAnswer answer = port_->In(static_cast<std::size_t>(std::max(length, 0)));
    switch (answer.kind) {
        case CUsbBulkScannerPort::InAnswer::Kind::Nothing:
            return false;
        case CUsbBulkScannerPort::InAnswer::Kind::Stall:
            urb.Finish(-EPIPE, 0);
            return true;
        case CUsbBulkScannerPort::InAnswer::Kind::Data:
            if (!answer.bytes.empty()) {
                std::memcpy(urb.buffer.data->data, answer.bytes.data(), answer.bytes.size());
            }
            urb.Finish(0, static_cast<int>(answer.bytes.size()));
            return true;
    }
    return false;
}

void CUsbfsScannerHandler::ServeWaiting() {
    // Served strictly in submission order: the first URB that gets nothing stops the loop, so
    // later ones cannot overtake it.
    while (!waiting_.empty() && ServeIn(*waiting_.front())) {
        completed_.push_back(std::move(waiting_.front()));
        waiting_.pop_front();
    }
}

void CUsbfsScannerHandler::Reap(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    std::unique_ptr<Urb> urb;
    {
        std::lock_guard lock(mutex_);
        // Serving here lets a reap pick up data queued since the last submit, such as held data
        // released by a discard.
        ServeWaiting();
        // Only the calling client's URBs are reaped, oldest first.
        const auto own =
            std::find_if(completed_.begin(), completed_.end(),
                         [client](const auto& done) { return done->client == client; });
        if (own != completed_.end()) {
            urb = std::move(*own);
            completed_.erase(own);
        }
    }
    if (!urb) {
        // EAGAIN when nothing of this client has finished yet.
        umockdev_ioctl_client_complete(client, -1, EAGAIN);
        return;
    }
    // The client's pointer argument is set to the URB's address in its own memory, which is how
    // libusb finds its transfer.
    IoctlDataRef pointer(umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), nullptr));
    umockdev_ioctl_data_set_ptr(pointer.data, 0, urb->urb.data);
    umockdev_ioctl_client_complete(client, 0, 0);
}

void CUsbfsScannerHandler::Discard(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    gulong address = 0;
    // The argument is the URB's address in the client's memory, matched against client_addr of
    // that client's waiting URBs.
    std::memcpy(&address, arg->data, sizeof address);
    bool found = false;
    {
        std::lock_guard lock(mutex_);
        const auto match = std::find_if(waiting_.begin(), waiting_.end(), [&](const auto& urb) {
            return urb->client == client && urb->urb.data->client_addr == address;
        });
        // A discarded URB finishes with -ENOENT and must still be reaped.
        if (match != waiting_.end()) {
            (*match)->Finish(-ENOENT, 0);
            completed_.push_back(std::move(*match));
            waiting_.erase(match);
            found = true;
        }
    }
    // HostGaveUp runs after the handler's mutex is released; the held data it releases is served
    // by the next reap.
    if (found) {
        port_->HostGaveUp();
    }
    // Only waiting URBs can be discarded; a finished or unknown URB gives EINVAL.
    umockdev_ioctl_client_complete(client, found ? 0 : -1, found ? 0 : EINVAL);
}
