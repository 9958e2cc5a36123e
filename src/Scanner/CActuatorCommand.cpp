/*
 * Both senders issue one data-out command and differ only in what they swallow: Send drops a
 * CCmdError and lets any other exception through, while SendQuietly drops every exception.
 */
#include "Scanner/CActuatorCommand.h"

#include "Scanner/CScanner.h"
#include "commands/IssueCommand.h"
#include "device/CCmdError.h"

void CActuatorCommand::Send(CScanner& scanner, const CCommandBlock& command,
                            const CMsgBuffer& data) {
    try {
        commands::IssueOut(scanner, command, data);
    } catch (const CCmdError&) {
    }
}

void CActuatorCommand::SendQuietly(CScanner& scanner, const CCommandBlock& command,
                                   const CMsgBuffer& data) noexcept {
    try {
        commands::IssueOut(scanner, command, data);
    } catch (...) {
    }
}
