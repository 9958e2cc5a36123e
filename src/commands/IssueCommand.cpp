/*
 * Sends a built block over a CCommandObject with the data phase the block announces. Each call
 * first checks that it matches the block's direction; Issue, IssueIn and IssueOut then pass to the
 * transport's NoData, DataIn and DataOut.
 */
#include "commands/IssueCommand.h"

#include <stdexcept>
#include <string>

#include "device/CCommandObject.h"

namespace commands {

namespace {

// Throws std::invalid_argument naming the call, so a mismatch stops before the transport is
// touched.
void RequireDirection(const CCommandBlock& cdb, DataDirection wanted, const char* call) {
    if (cdb.Direction() != wanted) {
        throw std::invalid_argument(std::string(call) +
                                    " used for a block with a different data phase");
    }
}

}  // namespace

void Issue(CCommandObject& transport, const CCommandBlock& cdb) {
    RequireDirection(cdb, DataDirection::None, "Issue");
    transport.NoData(cdb);
}

void IssueIn(CCommandObject& transport, const CCommandBlock& cdb, CMsgBuffer& data) {
    RequireDirection(cdb, DataDirection::In, "IssueIn");
    // Emptying the buffer first, then sizing it to DataLength, gives DataIn a buffer of exactly
    // the announced length whatever it held before.
    data.SetSize(0);
    data.SetSize(cdb.DataLength());
    transport.DataIn(cdb, data);
}

CMsgBuffer IssueIn(CCommandObject& transport, const CCommandBlock& cdb) {
    CMsgBuffer data;
    IssueIn(transport, cdb, data);
    return data;
}

void IssueOut(CCommandObject& transport, const CCommandBlock& cdb, const CMsgBuffer& data) {
    RequireDirection(cdb, DataDirection::Out, "IssueOut");
    // The sizes must match exactly; a shorter or a longer buffer throws before anything is sent.
    if (data.Size() != cdb.DataLength()) {
        throw std::invalid_argument("IssueOut given " + std::to_string(data.Size()) +
                                    " bytes for a block that announces " +
                                    std::to_string(cdb.DataLength()));
    }
    transport.DataOut(cdb, data);
}

}  // namespace commands
