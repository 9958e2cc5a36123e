#pragma once

#include <cstdint>

#include "Scanner/CMotor.h"

class CScanner;

// The main (transport) motor. Going away it stops the motor only if it was left running.
// A command error of a start or stop is dropped: the caller learns nothing of it.
class CMainMotor : public CMotor {
public:
    explicit CMainMotor(CScanner& scanner);
    ~CMainMotor() override;

    // Sends the main motor start with the speed and both control bits.
    void Start() override;
    // Sends the main motor stop.
    void Stop() override;

    void SetSpeed(std::uint16_t speed) { speed_ = speed; }
    std::uint16_t Speed() const { return speed_; }

private:
    CScanner& scanner_;
    std::uint16_t speed_ = 200;
};
