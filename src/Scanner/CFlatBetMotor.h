#pragma once

#include "Scanner/CMotor.h"

class CScanner;

// The flatbed unit's motor: no speed of its own. Going away it always sends the stop. A
// command error of a start or stop is dropped: the caller learns nothing of it.
class CFlatBetMotor : public CMotor {
public:
    explicit CFlatBetMotor(CScanner& scanner);
    ~CFlatBetMotor() override;

    // Sends the flatbed motor start with both control bits.
    void Start() override;
    // Sends the flatbed motor stop.
    void Stop() override;

private:
    CScanner& scanner_;
};
