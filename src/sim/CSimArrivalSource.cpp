/*
 * Turns the simulated scanner's bus arrival events into interface names queued for the host to
 * collect. The listener appends under the mutex, TakeArrivals empties the queue under the same
 * mutex, and the destructor removes the listener.
 */
#include "sim/CSimArrivalSource.h"

#include <cstdio>
#include <utility>

#include "device/NorvelUsbIds.h"

CSimArrivalSource::CSimArrivalSource(std::shared_ptr<CSimScanner> scanner)
    : scanner_(std::move(scanner)) {
    // Runs on the simulator's bus thread: it only queues.
    listener_ = scanner_->AddBusListener([this](SimBusEvent event) {
        // Other bus events are ignored.
        if (event == SimBusEvent::Arrival) {
            std::lock_guard lock(mutex_);
            arrivals_.push_back(InterfaceName());
        }
    });
}

CSimArrivalSource::~CSimArrivalSource() {
    scanner_->RemoveBusListener(listener_);
}

std::vector<std::string> CSimArrivalSource::TakeArrivals() {
    std::lock_guard lock(mutex_);
    // Swaps in an empty vector, so each arrival is handed out exactly once.
    return std::exchange(arrivals_, {});
}

std::string CSimArrivalSource::InterfaceName() {
    char vendor[8];
    char product[8];
    // Four uppercase hex digits, and the eight-byte buffer leaves room for the terminator.
    std::snprintf(vendor, sizeof vendor, "%04X", unsigned{norvel_usb::kVendorIds[0]});
    std::snprintf(product, sizeof product, "%04X", unsigned{norvel_usb::kHxd118ProductId});
    return norvel_usb::InterfaceName(vendor, product, "SIMULATED");
}
