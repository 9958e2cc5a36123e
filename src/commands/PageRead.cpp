#include "commands/PageRead.h"

#include "commands/Commands.h"
#include "device/CCmdError.h"
#include "device/CCommandObject.h"

namespace commands {

namespace {

// Reads one block into `buffer` (sized to the block's length). Answers true when the
// scanner ended the transfer short; the buffer is then cut to the bytes it sent.
bool ReadUntilShort(CCommandObject& transport, const CCommandBlock& cdb, CMsgBuffer& buffer) {
    buffer.SetSize(0);
    buffer.SetSize(cdb.DataLength());
    try {
        transport.DataIn(cdb, buffer);
        return false;
    } catch (const CCmdError& error) {
        if (!error.HasIncorrectLength()) throw;
        // A residue larger than the request cannot be honoured; nothing arrived then.
        buffer.TrimEnd(error.Information());
        return true;
    }
}

}  // namespace

bool ReadImageChunkWithResidue(CCommandObject& transport, CMsgBuffer& chunk) {
    return ReadUntilShort(transport, ReadImageChunk(kImageChunkSize), chunk);
}

bool ReadImagePage(CCommandObject& transport, const ImageChunkSink& sink) {
    for (;;) {
        auto chunk = std::make_unique<CMsgBuffer>();
        const bool lastChunk = ReadImageChunkWithResidue(transport, *chunk);
        sink(std::move(chunk));
        if (lastChunk) return true;
    }
}

bool ReadPageInformationWithResidue(CCommandObject& transport, CMsgBuffer& page) {
    return ReadUntilShort(transport, ReadPageInformation(), page);
}

}  // namespace commands
