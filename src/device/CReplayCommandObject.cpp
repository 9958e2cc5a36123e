/*
 * Adapts the shared replay trace to the transport interface by forwarding every call with this
 * object's transport name, so the trace can check that each call came on the transport it was
 * recorded on. Several such objects may share one trace; the trace itself orders and locks their
 * calls.
 */
#include "device/CReplayCommandObject.h"

CReplayCommandObject::CReplayCommandObject(std::shared_ptr<CReplayTrace> trace,
                                           std::string transport)
    : trace_(std::move(trace)), transport_(std::move(transport)) {}

bool CReplayCommandObject::Open() {
    std::string device;
    const bool opened = trace_->Open(transport_, device);
    // The name is set even on a failed open, when the trace hands back an empty name, so a stale
    // name never outlives a failed open.
    SetDeviceName(std::move(device));
    return opened;
}

void CReplayCommandObject::Close() {
    trace_->Close(transport_);
    SetDeviceName({});
}

int CReplayCommandObject::DataIn(const CCDB& cdb, Byte* data, std::size_t length) {
    return trace_->DataIn(transport_, cdb, data, length);
}

int CReplayCommandObject::DataOut(const CCDB& cdb, const Byte* data, std::size_t length) {
    return trace_->DataOut(transport_, cdb, data, length);
}

int CReplayCommandObject::NoData(const CCDB& cdb) {
    return trace_->NoData(transport_, cdb);
}

void CReplayCommandObject::Rescan() {
    trace_->Rescan(transport_);
}

std::uint32_t CReplayCommandObject::StatusWord() {
    return trace_->StatusWord(transport_);
}

bool CReplayCommandObject::WantedDevicePresent() {
    return trace_->Present(transport_);
}
