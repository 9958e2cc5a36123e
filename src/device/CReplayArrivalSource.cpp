/*
 * Turns the shared trace's arrival points into arrival events: each point the trace reports yields
 * one interface name, and every other poll yields none.
 */
#include "device/CReplayArrivalSource.h"

#include <cstdio>

#include "device/NorvelUsbIds.h"

CReplayArrivalSource::CReplayArrivalSource(std::shared_ptr<CReplayTrace> trace)
    : trace_(std::move(trace)) {}

std::vector<std::string> CReplayArrivalSource::TakeArrivals() {
    if (!trace_->TakeArrival()) {
        return {};
    }
    return {InterfaceName()};
}

std::string CReplayArrivalSource::InterfaceName() {
    char vendor[8];
    char product[8];
    // Each id is written as four zero-padded upper-case hex digits; eight bytes leave room for the
    // terminator.
    std::snprintf(vendor, sizeof vendor, "%04X", unsigned{norvel_usb::kVendorIds[0]});
    std::snprintf(product, sizeof product, "%04X", unsigned{norvel_usb::kHxd118ProductId});
    return norvel_usb::InterfaceName(vendor, product, "REPLAY");
}
