#pragma once

#include "base/CMsgBuffer.h"

class CCommandBlock;
class CScanner;

// Sends one motor or LED command for the actuators. A command error is dropped: a motor or
// LED request that the scanner refused is not the caller's concern, and a stop that failed
// must not keep the next one from being sent.
class CActuatorCommand {
public:
    static void Send(CScanner& scanner, const CCommandBlock& command, const CMsgBuffer& data);
    // For destructors: nothing at all leaves, not even an error of another kind.
    static void SendQuietly(CScanner& scanner, const CCommandBlock& command,
                            const CMsgBuffer& data) noexcept;
};
