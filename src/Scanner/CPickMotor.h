#pragma once

#include <cstdint>

#include "Scanner/CMotor.h"

class CScanner;

// The pickup motor that takes a sheet off the tray. Its owner sets the speed before starting
// it. Going away it always sends the stop, running or not, so a pick never outlives its
// owner. A command error of a start or stop is dropped: the caller learns nothing of it.
class CPickMotor : public CMotor {
public:
    explicit CPickMotor(CScanner& scanner);
    ~CPickMotor() override;

    // Sends the pickup motor start with the speed and both control bits.
    void Start() override;
    // Sends the pickup motor stop.
    void Stop() override;

    void SetSpeed(std::uint16_t speed) { speed_ = speed; }
    std::uint16_t Speed() const { return speed_; }

private:
    CScanner& scanner_;
    // Set by the owner before a start; 0 (standing) until then.
    std::uint16_t speed_ = 0;
};
