#pragma once

#include <functional>
#include <memory>

#include "base/CMsgBuffer.h"

class CCommandObject;

// Reading a scanned page: the image data (data type 00h) in chunks and the 16-byte page
// information (data type 80h). The scanner ends both with a short transfer: the command
// fails with the incorrect-length indicator and the number of bytes it did not send (the
// residue) in the sense information field. That failure is the normal end of a page, so it
// is turned into the page-done result here; every other command error passes to the caller.
namespace commands {

// Receives each chunk of image data and takes ownership of it.
using ImageChunkSink = std::function<void(std::unique_ptr<CMsgBuffer> chunk)>;

// Reads one chunk of the current page into `chunk` (1 048 576 bytes asked for). Answers true
// when the scanner ended the transfer short: `chunk` is then cut by the residue (possibly to
// nothing) and the page is done. Other command errors are thrown. For readers that hand
// each chunk on themselves, e.g. onto a queue between threads.
bool ReadImageChunkWithResidue(CCommandObject& transport, CMsgBuffer& chunk);

// Reads the current page: 1 048 576 bytes per command, each full chunk handed to the sink,
// until a read ends short; that last chunk, cut by the residue (possibly to nothing), is
// handed on too and the function answers true (the page is done). A command error without
// the incorrect-length indicator is thrown after the chunks read so far were handed on; the
// page is then not done. A caller that keeps a page-done flag clears it before the call and
// sets it from the result, so a failed read leaves it clear.
bool ReadImagePage(CCommandObject& transport, const ImageChunkSink& sink);

// Reads the 16-byte page information into `page`. A short answer cuts `page` by the residue
// and answers true (the page is done); a full answer answers false. Other command errors
// are thrown.
bool ReadPageInformationWithResidue(CCommandObject& transport, CMsgBuffer& page);

}  // namespace commands
