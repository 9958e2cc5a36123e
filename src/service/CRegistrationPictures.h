#pragma once

#include <vector>

#include "Scanner/adjust/CRegistrationAdjustment.h"
#include "draw/CCanvas.h"

// The registration adjustments' pictures, the same for the adjustment window and for
// hxd118ctl's --picture: the scan the edges came from with the columns searched, the edges
// found and the values written drawn on it.
class CRegistrationPictures {
public:
    // The main window's one-value routine: the preview with its two columns, each column's
    // edge and the averaged edge the value was computed from.
    static CCanvas OfPreview(const CRegistrationAdjustment::Preview& preview);
    // The full routine: each position's front side beside the next (left to right as the
    // routine measured them), with its top and bottom edge and the values computed.
    // Throws std::runtime_error when no sheet was kept.
    static CCanvas OfSheets(const std::vector<CRegistrationAdjustment::Sheet>& sheets);
};
