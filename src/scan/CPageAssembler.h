#pragma once

#include "scan/CImage.h"

// Builds a scanned page from its strips as they arrive: each strip's lines are copied once
// to the end of the image (or images) they belong to, and the strip can be freed at once.
// A page never exists twice, and no strip waits for the page to end.
//
// A duplex line holds the front in the left half of every plane and the back in the right
// half; cut into halves, the page comes out as two images of one side each.
//
// A scan asks the scanner for lines of its full width and keeps only the columns the user
// wanted; those are cut out of every strip as it arrives, so that the columns nobody keeps
// never take room in the page.
class CPageAssembler {
public:
    enum class Cut {
        WholeLines,   // one image of the lines as they came
        FrontHalves,  // one image of the left half of every plane
        BothHalves,   // the left halves in Front(), the right halves in Back()
    };

    // keepPixels: the columns of each image (from its left edge) to keep, 0 for all; the
    // images are then that wide, with their lines as long as the scanner's lines of that
    // width would be (whole 16-bit words).
    explicit CPageAssembler(Cut cut = Cut::WholeLines, int keepPixels = 0)
        : cut_(cut), keepPixels_(keepPixels) {}

    // Appends the strip's lines; the first strip gives the format (width, resolutions,
    // samples). Throws std::bad_alloc when the page cannot grow.
    void Add(const CImage& strip);
    // Releases the room reserved for lines that never came.
    void Finish();

    // A strip (possibly of no lines) has arrived.
    bool Started() const { return started_; }
    int Lines() const { return front_.height; }
    CImage& Front() { return front_; }
    CImage& Back() { return back_; }

private:
    void Start(const CImage& strip);
    // Copies `bytes` of every plane of each strip line from `offset` on, as whole lines of
    // the target; what the strip lacks is cleared.
    static void AppendPart(CImage& target, const CImage& strip, int offset, int bytes);

    Cut cut_;
    int keepPixels_;
    bool started_ = false;
    CImage front_;
    CImage back_;
};
