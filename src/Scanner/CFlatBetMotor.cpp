#include "Scanner/CFlatBetMotor.h"

#include "Scanner/CActuatorCommand.h"
#include "commands/Commands.h"

CFlatBetMotor::CFlatBetMotor(CScanner& scanner) : CMotor(true), scanner_(scanner) {}

CFlatBetMotor::~CFlatBetMotor() {
    // Running or not: the motor is left standing whatever was asked of it before.
    CActuatorCommand::SendQuietly(scanner_, commands::FlatBedMotor(), commands::MotorStopPayload());
}

void CFlatBetMotor::Start() {
    CMotor::Start();
    CActuatorCommand::Send(scanner_, commands::FlatBedMotor(),
                           commands::FlatBedMotorRunPayload(ControlA(), ControlB()));
}

void CFlatBetMotor::Stop() {
    CMotor::Stop();
    CActuatorCommand::Send(scanner_, commands::FlatBedMotor(), commands::MotorStopPayload());
}
