#pragma once

// What was last asked of one of the scanner's motors: running or not, and its two control
// bits. The flags follow the requests, not the motor: a command that failed still leaves
// them changed. The base class only keeps the flags; each motor's class sends its commands.
// Actuators belong to one window or procedure and are used from its thread.
class CMotor {
public:
    CMotor() = default;
    virtual ~CMotor() = default;
    CMotor(const CMotor&) = delete;
    CMotor& operator=(const CMotor&) = delete;

    virtual void Start() { running_ = true; }
    virtual void Stop() { running_ = false; }
    virtual void SetControlA() { controlA_ = true; }
    virtual void ClearControlA() { controlA_ = false; }
    virtual void SetControlB() { controlB_ = true; }
    virtual void ClearControlB() { controlB_ = false; }

    bool Running() const { return running_; }
    bool ControlA() const { return controlA_; }
    bool ControlB() const { return controlB_; }

protected:
    // The motors' own classes start with control bit B set.
    explicit CMotor(bool controlB) : controlB_(controlB) {}

private:
    bool running_ = false;
    bool controlA_ = false;
    bool controlB_ = false;
};
