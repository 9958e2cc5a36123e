#pragma once

#include "base/CMsgBuffer.h"
#include "commands/CCommandBlock.h"

class CCommandObject;

// Issuing a built command over a transport, with the data phase the block announces.
// A command failure arrives as the transport's CCmdError and passes to the caller. Using a
// block with the wrong call (data in with IssueOut, a buffer of the wrong size for data out)
// is a programming error and throws std::invalid_argument before anything is sent.
namespace commands {

// A block without data phase.
void Issue(CCommandObject& transport, const CCommandBlock& cdb);
// Data in: `data` is resized to the block's length and zero-filled, then received into.
void IssueIn(CCommandObject& transport, const CCommandBlock& cdb, CMsgBuffer& data);
// Data in into a fresh buffer of the block's length.
CMsgBuffer IssueIn(CCommandObject& transport, const CCommandBlock& cdb);
// Data out: `data` must hold exactly the block's length.
void IssueOut(CCommandObject& transport, const CCommandBlock& cdb, const CMsgBuffer& data);

}  // namespace commands
