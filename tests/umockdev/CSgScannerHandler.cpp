/*
 * Emulates the Linux sg driver for one simulated scanner through a umockdev ioctl base. OnIoctl
 * passes each request to Handle, which answers informational and setting requests itself and sends
 * SG_IO on to Execute. Execute maps the caller's sg_io_hdr_t and its buffers, runs the command on
 * the shared CSimScanner, and writes status, sense and residue back. Presence is asked before each
 * command; reservedSize_ is the one setting kept between requests.
 */
#include "CSgScannerHandler.h"
#include "IoctlDataRef.h"

#include <scsi/scsi.h>
#include <scsi/sg.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "sim/CSimScanner.h"

namespace {

constexpr int kSgVersion = 30536;
// SCSI check-condition status; masked_status carries it shifted right by one.
constexpr unsigned char kCheckCondition = 0x02;
// Host status for an unreachable target, and driver status flagging that sense was written.
constexpr unsigned short kDidNoConnect = 0x01;
constexpr unsigned short kDriverSense = 0x08;

}  // namespace

CSgScannerHandler::CSgScannerHandler(std::shared_ptr<CSimScanner> scanner,
                                     std::function<bool()> present, int host)
    : scanner_(std::move(scanner)),
      present_(std::move(present)),
      host_(host),
      base_(umockdev_ioctl_base_new()) {
    // this is the signal's user data, so the destructor disconnects before releasing the base, and
    // no callback can reach a destroyed handler.
    g_signal_connect(base_, "handle-ioctl", G_CALLBACK(OnIoctl), this);
}

CSgScannerHandler::~CSgScannerHandler() {
    g_signal_handlers_disconnect_by_data(base_, this);
    g_object_unref(base_);
}

gboolean CSgScannerHandler::OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client,
                                    gpointer self) {
    static_cast<CSgScannerHandler*>(self)->Handle(client);
    // Returning TRUE marks every request as handled, including those Handle rejects with ENOTTY.
    return TRUE;
}

namespace {

// Writes value into the request's argument and completes it.
template <typename T>
void Answer(UMockdevIoctlClient* client, UMockdevIoctlData* arg, const T& value) {
    // Maps sizeof(T) bytes at the start of the caller's argument, then completes with result 0 and
    // errno 0.
    IoctlDataRef out(umockdev_ioctl_data_resolve(arg, 0, sizeof(T), nullptr));
    std::memcpy(out.data->data, &value, sizeof value);
    umockdev_ioctl_client_complete(client, 0, 0);
}

int ReadInt(UMockdevIoctlData* arg) {
    IoctlDataRef in(umockdev_ioctl_data_resolve(arg, 0, sizeof(int), nullptr));
    int value = 0;
    std::memcpy(&value, in.data->data, sizeof value);
    return value;
}

}  // namespace

void CSgScannerHandler::Handle(UMockdevIoctlClient* client) {
    UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
    switch (umockdev_ioctl_client_get_request(client)) {
        case SG_GET_VERSION_NUM:
            Answer(client, arg, kSgVersion);
            return;
        case SG_GET_SCSI_ID: {
            sg_scsi_id value{};
            value.host_no = host_;
            value.scsi_type = 6;  // scanner
            value.h_cmd_per_lun = 1;
            value.d_queue_depth = 1;
            Answer(client, arg, value);
            return;
        }
        case SCSI_IOCTL_GET_IDLUN: {
            // id, LUN, channel, host in one word, then a number unique to the host adapter.
            const std::array<int, 2> value = {(host_ & 0xFF) << 24, host_ + 1};
            Answer(client, arg, value);
            return;
        }
        case SCSI_IOCTL_GET_BUS_NUMBER:
            Answer(client, arg, host_);
            return;
        case SG_EMULATED_HOST:
        case SG_GET_COMMAND_Q:
        case SG_GET_LOW_DMA:
            Answer(client, arg, 0);
            return;
        case SG_GET_TIMEOUT:
            // The driver answers with the timeout as the return value.
            umockdev_ioctl_client_complete(client, 60 * 100, 0);
            return;
        case SG_GET_RESERVED_SIZE:
            Answer(client, arg, reservedSize_);
            return;
        case SG_SET_RESERVED_SIZE:
            // A negative request is stored as 0, so SG_GET_RESERVED_SIZE never reports a negative
            // size.
            reservedSize_ = std::max(0, ReadInt(arg));
            umockdev_ioctl_client_complete(client, 0, 0);
            return;
        case SG_SET_TIMEOUT:
        case SG_SET_COMMAND_Q:
        case SG_SET_KEEP_ORPHAN:
        case SG_SET_FORCE_PACK_ID:
            umockdev_ioctl_client_complete(client, 0, 0);
            return;
        case SG_IO:
            Execute(client, arg);
            return;
        default:
            // Any other request fails with -1 and ENOTTY.
            umockdev_ioctl_client_complete(client, -1, ENOTTY);
            return;
    }
}

void CSgScannerHandler::Execute(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
    // The CDB, data and sense pointers inside the header are resolved relative to it, each with
    // its length from the header.
    IoctlDataRef header(umockdev_ioctl_data_resolve(arg, 0, sizeof(sg_io_hdr_t), nullptr));
    auto& io = *reinterpret_cast<sg_io_hdr_t*>(header.data->data);
    // Only interface 'S' with a non-empty CDB is accepted; anything else fails with EINVAL.
    if (io.interface_id != 'S' || io.cmd_len == 0) {
        umockdev_ioctl_client_complete(client, -1, EINVAL);
        return;
    }
    IoctlDataRef cdb(
        umockdev_ioctl_data_resolve(header.data, offsetof(sg_io_hdr_t, cmdp), io.cmd_len, nullptr));
    // Data is mapped only with both a length and a direction; zero length or SG_DXFER_NONE runs
    // without data.
    const bool hasData = io.dxfer_len > 0 && io.dxfer_direction != SG_DXFER_NONE;
    IoctlDataRef data(hasData
                          ? umockdev_ioctl_data_resolve(header.data, offsetof(sg_io_hdr_t, dxferp),
                                                        io.dxfer_len, nullptr)
                          : nullptr);
    IoctlDataRef sense(io.mx_sb_len > 0
                           ? umockdev_ioctl_data_resolve(header.data, offsetof(sg_io_hdr_t, sbp),
                                                         io.mx_sb_len, nullptr)
                           : nullptr);

    // Every output field is reset first, so a reused header carries no stale status or residue.
    io.status = 0;
    io.masked_status = 0;
    io.host_status = 0;
    io.driver_status = 0;
    io.sb_len_wr = 0;
    io.resid = 0;
    io.info = 0;
    // Absence is reported in the header, not as an ioctl error: the call returns 0 and the scanner
    // is not asked.
    if (!present_()) {
        io.host_status = kDidNoConnect;
        io.info = SG_INFO_CHECK;
        umockdev_ioctl_client_complete(client, 0, 0);
        return;
    }
    SimExchange exchange;
    exchange.cdb = std::span<const Byte>(cdb.data->data, io.cmd_len);
    if (hasData && io.dxfer_direction == SG_DXFER_TO_DEV) {
        exchange.direction = SimDirection::Out;
        exchange.dataOut = std::span<const Byte>(data.data->data, io.dxfer_len);
    } else if (hasData) {
        exchange.direction = SimDirection::In;
        exchange.dataIn = std::span<Byte>(data.data->data, io.dxfer_len);
    }
    const SimResult result = scanner_->Execute(exchange);
    // A scanner that drops off during the command gets the same host status as an absent one.
    if (!result.connected) {
        io.host_status = kDidNoConnect;
        io.info = SG_INFO_CHECK;
    } else if (!result.good) {
        io.status = kCheckCondition;
        io.masked_status = kCheckCondition >> 1;
        io.driver_status = kDriverSense;
        io.info = SG_INFO_CHECK;
        if (sense.data != nullptr) {
            // Sense is cut to the caller's buffer; for example, mx_sb_len 32 with 14 sense bytes
            // copies 14.
            const std::size_t length = std::min<std::size_t>(io.mx_sb_len, result.sense.size());
            std::memcpy(sense.data->data, result.sense.data(), length);
            io.sb_len_wr = static_cast<unsigned char>(length);
        }
    }
    // Data in only: dxfer_len 36 with 20 transferred gives resid 16, and an overlong count clamps
    // to 0.
    if (exchange.direction == SimDirection::In) {
        io.resid = static_cast<int>(io.dxfer_len -
                                    std::min<std::size_t>(result.transferred, io.dxfer_len));
    }
    umockdev_ioctl_client_complete(client, 0, 0);
}
