/*
 * Sends the main motor's start and stop commands; the base flags are changed first, so Running and
 * the control bits follow the request even when the command is refused.
 */
#include "Scanner/CMainMotor.h"

#include "Scanner/CActuatorCommand.h"
#include "commands/Commands.h"

CMainMotor::CMainMotor(CScanner& scanner) : CMotor(true), scanner_(scanner) {}

CMainMotor::~CMainMotor() {
    // A motor that is stopped or was never started sends nothing here.
    if (Running()) {
        CActuatorCommand::SendQuietly(scanner_, commands::MainMotor(),
                                      commands::MotorStopPayload());
    }
}

void CMainMotor::Start() {
    CMotor::Start();
    CActuatorCommand::Send(scanner_, commands::MainMotor(),
                           commands::MotorRunPayload(speed_, ControlA(), ControlB()));
}

void CMainMotor::Stop() {
    CMotor::Stop();
    CActuatorCommand::Send(scanner_, commands::MainMotor(), commands::MotorStopPayload());
}
