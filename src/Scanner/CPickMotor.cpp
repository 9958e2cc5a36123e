#include "Scanner/CPickMotor.h"

#include "Scanner/CActuatorCommand.h"
#include "commands/Commands.h"

CPickMotor::CPickMotor(CScanner& scanner) : CMotor(true), scanner_(scanner) {}

CPickMotor::~CPickMotor() {
    // Running or not: the motor is left standing whatever was asked of it before.
    CActuatorCommand::SendQuietly(scanner_, commands::PickMotor(), commands::MotorStopPayload());
}

void CPickMotor::Start() {
    CMotor::Start();
    CActuatorCommand::Send(scanner_, commands::PickMotor(),
                           commands::MotorRunPayload(speed_, ControlA(), ControlB()));
}

void CPickMotor::Stop() {
    CMotor::Stop();
    CActuatorCommand::Send(scanner_, commands::PickMotor(), commands::MotorStopPayload());
}
