/*
 * Serves one simulated scanner as a still-image device. LockDevice and UnLockDevice take and give
 * back the scanner's lock and record it in locked_. Escape sends each control code either to Run,
 * which turns a decoded pass-through record into one simulator exchange, or to the record helpers
 * that read and check option and status words. The destructor gives back a lock still held, so
 * dropping the device leaves the scanner unlocked.
 */
#include "sim/CSimStiDevice.h"

CSimStiDevice::CSimStiDevice(std::shared_ptr<CSimScanner> scanner,
                             CSimStillImageSystem::Sleep sleep)
    : scanner_(std::move(scanner)), sleep_(std::move(sleep)) {}

CSimStiDevice::~CSimStiDevice() {
    // On a device that never locked, or already unlocked, this does nothing and returns false.
    UnLockDevice();
}

bool CSimStiDevice::LockDevice(std::chrono::milliseconds timeout) {
    // A second lock is not counted, so a single UnLockDevice frees it.
    if (locked_) {
        return true;
    }
    // A queue of processes taking turns keeps moving, so the wait starts again whenever the
    // holder changes; one holder that keeps the scanner longer than the simulator's lock
    // wait makes it busy. The caller's timeout bounds the whole wait.
    long holder = scanner_->LockHolder();
    std::chrono::milliseconds sinceChange{0};
    // With the 50 ms retry and a 200 ms timeout, tries come at waited 0, 50, 100, 150 and 200, and
    // the fifth failure ends the loop because 200 >= 200. A zero timeout tries once and never
    // sleeps.
    for (std::chrono::milliseconds waited{0};; waited += kLockRetry, sinceChange += kLockRetry) {
        if (scanner_->TryLock()) {
            locked_ = true;
            return true;
        }
        // The holder is compared before the limit check, so a change seen in this round resets
        // sinceChange before it can end the wait.
        if (const long now = scanner_->LockHolder(); now != holder) {
            holder = now;
            sinceChange = std::chrono::milliseconds{0};
        }
        if (waited >= timeout || sinceChange >= scanner_->LockWait()) {
            return false;
        }
        sleep_(kLockRetry);
    }
}

bool CSimStiDevice::UnLockDevice() {
    if (!locked_) {
        return false;
    }
    locked_ = false;
    scanner_->Unlock();
    return true;
}

bool CSimStiDevice::Run(const sti_record::PassThroughCall& call) {
    SimExchange exchange;
    exchange.cdb = call.cdb;
    switch (call.direction) {
        case sti_record::Direction::None:
            exchange.direction = SimDirection::None;
            break;
        case sti_record::Direction::In:
            exchange.direction = SimDirection::In;
            exchange.dataIn = call.dataIn;
            break;
        case sti_record::Direction::Out:
            exchange.direction = SimDirection::Out;
            exchange.dataOut = call.dataOut;
            break;
    }
    const SimResult result = scanner_->Execute(exchange);
    // Both flags must hold, so a scanner off the bus fails even when its answer is good.
    return result.connected && result.good;
}

bool CSimStiDevice::Escape(std::uint32_t code, void* in, std::uint32_t inSize, void* out,
                           std::uint32_t outSize, std::uint32_t* returned) {
    switch (code) {
        case sti_record::kControlPassThrough:
            return sti_record::ServePassThrough(
                in, inSize, out, outSize, returned,
                [this](const sti_record::PassThroughCall& call) { return Run(call); });
        case sti_record::kControlReadOption:
            return sti_record::ServeControlRead(kOptionValue, in, inSize, out, outSize, returned);
        case sti_record::kControlWriteOption:
            // The written value is only decoded to check the record and is not kept.
            return sti_record::DecodeControlWrite(in, inSize).has_value();
        case sti_record::kControlStatusWord:
            return sti_record::ServeControlRead(scanner_->SensorState(), in, inSize, out, outSize,
                                                returned);
        default:
            return false;
    }
}
