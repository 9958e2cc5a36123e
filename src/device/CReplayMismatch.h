#pragma once

#include <string>

#include "device/CCmdError.h"

// The tool sent what the replayed trace did not record (or sent on past its end). It is a
// command error so that every place a command can fail stops there, on any thread, without
// taking the process down; it carries a ready message that names the trace line and both
// command blocks. The replay keeps failing every later command with it, and the front ends
// ask the replay at the end of a run, so a caller that swallows it cannot turn the run into
// a success.
class CReplayMismatch : public CCmdError {
public:
    explicit CReplayMismatch(std::string message) : CCmdError(std::move(message)) {}
};
