/*
 * Measures where a chart sheet's image starts and ends and turns those edges into registration
 * values for the scanner. Run picks a chart sheet, runs the finishing quick adjustment and writes
 * starting values through CRegistrationData. It then scans one duplex sheet per position, reads
 * two columns of each side, finds the edges with CEdgeSearch, converts them with Compute, checks
 * them against the profile's limit and writes the results. The preview routine instead writes a
 * fixed start value and scans one 300 dpi gray side through ScanPreview. It then averages the top
 * edges of two columns and writes the clamped value from PreviewValue.
 */
#include "Scanner/adjust/CRegistrationAdjustment.h"

#include <memory>
#include <vector>

#include "Scanner/CScannerCorvid.h"
#include "Scanner/adjust/CEdgeSearch.h"
#include "Scanner/adjust/CQuickAdjustment.h"
#include "Scanner/adjust/CRegistrationData.h"
#include "base/Translate.h"
#include "device/CCmdError.h"
#include "scan/CImage.h"

namespace {

// Threshold, margin and span are handed unchanged to every CEdgeSearch call in this file, for the
// front, back and preview searches alike.
constexpr int kThreshold = 20;
constexpr int kMargin = 2;
constexpr int kSpan = 2;
// The registration value written before the preview scan; PreviewValue adds it back, so its result
// is this start plus the edge measured in 600 dpi lines.
constexpr int kPreviewStart = -24;
// The largest magnitude PreviewValue returns; results beyond it on either side are clamped to plus
// or minus this.
constexpr int kPreviewLimit = 18;

// One measuring position: the acquisition mode used on an HXD-118 with the registration flag, the
// two front and two back columns as fractions front[i]/parts of the scanner's maximum width, and
// the debug file names. For example, kLeft on a width of 4400 reads the front at columns 200 and
// 1800.
struct PositionPlan {
    int acquisitionMode;
    int front[2];  // in 22nds of the usable width (single: sixths)
    int back[2];
    int parts;
    const char* frontImage;
    const char* backImage;
    const char* leftText;
    const char* rightText;
};

// Three positions are taken left, centre, right: index 3, 2, 1.
constexpr PositionPlan kLeft{248,
                             {1, 9},
                             {17, 18},
                             22,
                             "DebugAdjustLeft.bmp",
                             "DebugAdjustLeftBack.bmp",
                             "DebugAdjustLeftL.txt",
                             "DebugAdjustLeftR.txt"};
constexpr PositionPlan kCentre{247,
                               {4, 18},
                               {10, 12},
                               22,
                               "DebugAdjustCenter.bmp",
                               "DebugAdjustCenterBack.bmp",
                               "DebugAdjustCenterL.txt",
                               "DebugAdjustCenterR.txt"};
constexpr PositionPlan kRight{246,
                              {13, 21},
                              {4, 5},
                              22,
                              "DebugAdjustRight.bmp",
                              "DebugAdjustRightBack.bmp",
                              "DebugAdjustRightL.txt",
                              "DebugAdjustRightR.txt"};
// Used for a one-position run and, for the debug file names only, whenever the run has one
// position or lacks the registration flag.
constexpr PositionPlan kSingle{0,
                               {1, 5},
                               {1, 5},
                               6,
                               "DebugAdjust.bmp",
                               "DebugAdjustBack.bmp",
                               "DebugAdjustL.txt",
                               "DebugAdjustR.txt"};

// Copies column x of the image into a byte vector through ColumnProfile; an image that is not
// 8-bit with one sample per pixel is refused with the same memory error as a failed profile.
std::vector<std::uint8_t> Column(const CImage& image, int x) {
    std::vector<std::uint8_t> profile;
    if (image.bitsPerSample != 8 || image.samplesPerPixel != 1 ||
        !image.ColumnProfile(profile, x)) {
        throw CCmdError(TranslateText("Not enough memory."));
    }
    return profile;
}

// Wraps the vector's bytes by pointer without copying them, so the vector must outlive every
// search that uses the returned line.
CEdgeSearch::Line LineOf(const std::vector<std::uint8_t>& profile, int polarity) {
    return {profile.data(), profile.size(), polarity};
}

}  // namespace

// Scales each edge to 600 dpi separately with integer division, then measures on and off from the
// limit. Example at 300 dpi with limit 60, top 20, bottom 25 and back bottom 22: on = 60 - 40 =
// 20, off = 60 - 50 = 10, fbOffset = 50 - 44 = 6.
CRegistrationAdjustment::Values CRegistrationAdjustment::Compute(int top, int bottom,
                                                                 int backBottom, int yResolution,
                                                                 int limit) {
    Values v;
    v.top = top;
    v.bottom = bottom;
    v.backBottom = backBottom;
    // A zero or negative resolution is taken as 1 so the divisions below cannot divide by zero.
    const int y = yResolution > 0 ? yResolution : 1;
    v.on = limit - top * 600 / y;
    v.off = limit - bottom * 600 / y;
    v.fbOffset = bottom * 600 / y - backBottom * 600 / y;
    return v;
}

// Example: edge 20 gives 40 - 24 = 16; edge 25 gives 26, clamped to 18; edge 0 gives -24, clamped
// to -18.
int CRegistrationAdjustment::PreviewValue(int edge) {
    const int r = edge * 600 / 300 + kPreviewStart;
    // r is an int, so the comparisons with 18.89 pass exactly -18 to 18 through unchanged.
    if (r > 18.89) {
        return kPreviewLimit;
    }
    if (r < -18.89) {
        return -kPreviewLimit;
    }
    return r;
}

// Matched as a substring anywhere in the identification text.
bool CRegistrationAdjustment::IsHxd118() const {
    return s_.IdentificationText().find("HXD-118") != std::string::npos;
}

CRegistrationAdjustment::Values CRegistrationAdjustment::RegistrationAdjustment() {
    return Run(true, IsHxd118() ? 3 : 1);
}

CRegistrationAdjustment::Values CRegistrationAdjustment::Run(bool registration, int positions) {
    if (registration) {
        ProgressOnly("Regist Adjustment");
        Log("Regist Adjustment\r\n");
        // With the registration flag a wrong count is an error; without it, any count other than 3
        // quietly becomes 1.
        if (positions != 1 && positions != 3) {
            Log("nRegistAdjustmentCnt is invalid: %d\n", positions);
            throw CCmdError::FromCode(160);
        }
    } else {
        ProgressOnly("DFD Adjustment");
        Log("DFD Adjustment\r\n");
        positions = positions == 3 ? 3 : 1;
    }
    PickChartSheet(
        [this] {
            s_.length = s_.MaxLength();
            s_.scanModeFlag = 0;
            s_.additionalModeFlag = 1;
        },
        false);
    // The adjustment data is sent and the finishing quick adjustment run before any registration
    // data is touched, so every sheet below is scanned after both.
    s_.SendAdjustmentData();
    CQuickAdjustment(s_).Run(CQuickAdjustment::Variant::kFinishing);

    // The limit bounds both the starting values and the accepted on and off values; the debug
    // flag, 0 by default, turns on the bitmaps, column dumps and the notice below.
    const int limit = s_.ProfileSettings().Int("Resist Max");
    const bool debug = ProfileInt("DebugRegistAdjust", 0) != 0;
    CRegistrationData data(s_);
    // The current values are read first and every position is then set to {limit, -limit}, so each
    // sheet below is scanned from the same known start.
    if (registration) {
        if (positions == 3) {
            data.ReadThree();
            CRegistrationData::Three start;
            const CRegistrationData::Position p{static_cast<std::int16_t>(limit),
                                                static_cast<std::int16_t>(-limit)};
            start.left = start.centre = start.right = p;
            data.WriteThree(start);
        } else {
            data.ReadSingle();
            data.WriteSingle(
                {{static_cast<std::int16_t>(limit), static_cast<std::int16_t>(-limit)}, 0});
        }
    }

    s_.fullLength = 1;
    const bool hxd = IsHxd118();
    // Indexed by position number 1 to 3; element 0 is never filled.
    Values measured[4];
    const CEdgeSearch search([this](const std::string& line) { LogText(line); });
    // Counts down, so three positions run left (3), centre (2), right (1), and position 1 is
    // always the last one measured and the one returned.
    for (int position = positions; position >= 1; --position) {
        const PositionPlan& plan = positions == 1 ? kSingle
                                                  : (position == 3   ? kLeft
                                                     : position == 2 ? kCentre
                                                                     : kRight);
        // The plan's acquisition mode is used only with the registration flag on an HXD-118;
        // otherwise every sheet scans in mode 0.
        s_.acquisitionMode = registration && hxd ? plan.acquisitionMode : 0;
        CImage front;
        CImage back;
        s_.Acquisition().ScanDuplexSheet(front, back, true);
        // Column positions truncate: with a width of 4400 the centre plan reads the front at 800
        // and 3600 and the back at 2000 and 2400.
        const int k = s_.MaxWidth();
        const auto frontLeft = Column(front, k * plan.front[0] / plan.parts);
        const auto frontRight = Column(front, k * plan.front[1] / plan.parts);
        const auto backLeft = Column(back, k * plan.back[0] / plan.parts);
        const auto backRight = Column(back, k * plan.back[1] / plan.parts);
        // A one-position or non-registration run writes under the plain debug names, so each later
        // sheet overwrites the files of the one before.
        const bool single = positions == 1 || !registration;
        if (debug) {
            WriteDebugBitmap(front, single ? kSingle.frontImage : plan.frontImage);
            WriteDebugBitmap(back, single ? kSingle.backImage : plan.backImage);
            WriteDebugText(frontLeft, single ? kSingle.leftText : plan.leftText);
            WriteDebugText(frontRight, single ? kSingle.rightText : plan.rightText);
        }
        // Both front columns go into each search: the top edge with polarity 0, the bottom edge
        // with polarity 1; the back's bottom edge is searched with polarity 0.
        const int top =
            search.TopEdge(LineOf(frontLeft, 0), LineOf(frontRight, 0), kThreshold, kMargin, kSpan);
        const int bottom = search.BottomEdge(LineOf(frontLeft, 1), LineOf(frontRight, 1),
                                             kThreshold, kMargin, kSpan);
        const int backBottom = search.BottomEdge(LineOf(backLeft, 0), LineOf(backRight, 0),
                                                 kThreshold, kMargin, kSpan);
        const Values v = Compute(top, bottom, backBottom, s_.yResolution, limit);
        if (debug) {
            Notice(adjust::Format(
                "On Regist dot %d dot\n\t\t\t\t\t\t   Off Regsit dot: %2d dot\n\t\t\t\t\t\t   "
                "MaxRegist: %d dot\n\t\t\t\t\t\t   Resolution: %d dpi\n\t\t\t\t\t\t   Set On "
                "Regist : %.d dot\n\t\t\t\t\t\t   Set Off Regist : %d dot\n\t\t\t\t\t\t   Set FB "
                "Offset : %d dot\n\t\t\t\t\t\t   Set On Regist : %.03f mm\n\t\t\t\t\t\t   Set Off "
                "Regist : %.03f mm\n\t\t\t\t\t\t   Set FBOffset : %.03f mm\n\t\t\t\t\t\t   "
                "[HKEY_Current_USER/Software/\n\t\t\t\t\t\t   "
                "Norvel/Corvid-ServiceTool/\n\t\t\t\t\t\t   "
                "HXD118Tool/Scanner/DebugRegistAdjust]\n\t\t\t\t\t\t   DebugAdjust.bmp and "
                "DebugAdjustC.txt is saved in temp folder.\n",
                top, bottom, limit, 600, v.on, v.off, v.fbOffset, v.on * 25.4 / 600,
                v.off * 25.4 / 600, v.fbOffset * 25.4 / 600));
        }
        // Without the registration flag the sheet only carries the double-feed
        // measurement; its edges are not held against the registration limits.
        if (registration) {
            // The accepted range is -limit to limit inclusive; on is checked first, so when both
            // are out only the on error is thrown, and no measured value is written, leaving the
            // starting values in the scanner.
            if (v.on > limit || v.on < -limit) {
                throw CCmdError(TranslateText(kOnError));
            }
            if (v.off > limit || v.off < -limit) {
                throw CCmdError(TranslateText(kOffError));
            }
        }
        Progress("Saving Regist Data...");
        if (registration) {
            // What was measured and what goes to the scanner, for the technician to see (the
            // log keeps its own lines).
            const char* name = positions == 1  ? "Regist"
                               : position == 3 ? "Left"
                               : position == 2 ? "Center"
                                               : "Right";
            ProgressOnly(
                adjust::Format("%s: top %d, bottom %d, back bottom %d lines; on %d, off %d, "
                               "FB offset %d dots (%.3f, %.3f, %.3f mm)",
                               name, top, bottom, backBottom, v.on, v.off, v.fbOffset,
                               v.on * 25.4 / 600, v.off * 25.4 / 600, v.fbOffset * 25.4 / 600));
        }
        measured[position] = v;
        // The front is moved into the shared image only here, after its columns and debug bitmap
        // were taken from it.
        if (keepSheets_ && registration) {
            const char* name = positions == 1  ? "Regist"
                               : position == 3 ? "Left"
                               : position == 2 ? "Center"
                                               : "Right";
            sheets_.push_back({name,
                               std::make_shared<const CImage>(std::move(front)),
                               {k * plan.front[0] / plan.parts, k * plan.front[1] / plan.parts},
                               v});
        }
    }
    // Puts the acquisition mode back to 0 once every position has been measured.
    s_.acquisitionMode = 0;
    // The values are relative to the starting values written above; without the
    // registration flag none were written, and writing would move the registration by the
    // scanner's current values.
    if (registration) {
        // A position is stored as {off, -on}, the same layout as the starting {limit, -limit}.
        const auto pos = [](const Values& v) {
            return CRegistrationData::Position{static_cast<std::int16_t>(v.off),
                                               static_cast<std::int16_t>(-v.on)};
        };
        if (positions == 3) {
            CRegistrationData::Three three;
            three.left = pos(measured[3]);
            three.centre = pos(measured[2]);
            three.right = pos(measured[1]);
            // The stored FB offset is the integer mean of the three positions, truncated toward
            // zero: 6, 7 and 9 give 7.
            three.fbOffset = static_cast<std::int16_t>(
                (measured[2].fbOffset + measured[1].fbOffset + measured[3].fbOffset) / 3);
            data.WriteThree(three);
        } else {
            data.WriteSingle({pos(measured[1]), static_cast<std::int16_t>(measured[1].fbOffset)});
        }
    }
    // For three positions this is the right-hand sheet.
    return measured[1];
}

// The value in force is saved before kPreviewStart is written, so it can be put back when no edge
// is found.
CRegistrationAdjustment::Preview CRegistrationAdjustment::PreviewRegistration() {
    CRegistrationData data(s_);
    const std::int16_t before = data.ReadValue();
    data.WriteValue(kPreviewStart);

    Preview result;
    result.file = TempFolder() / "PreViewFront.bmp";
    const PreviewScan scan = ScanPreview();
    const std::array<int, 2>& edges = scan.edges;
    result.sheet = scan.sheet;
    result.columns = scan.columns;
    result.columnEdges = scan.edges;
    // An edge missing in either column would halve the average and move the registration
    // by a wrong amount; the value that was in force stays.
    if (edges[0] == 0 || edges[1] == 0) {
        data.WriteValue(before);
        throw CCmdError(TranslateText(kNoEdge));
    }
    // Example: edges 20 and 23 average to 21 by integer division, and PreviewValue gives 42 - 24 =
    // 18.
    result.edge = (edges[0] + edges[1]) / 2;
    result.value = PreviewValue(result.edge);
    data.WriteValue(static_cast<std::int16_t>(result.value));
    return result;
}

std::array<int, 2> CRegistrationAdjustment::PreviewEdges() {
    return ScanPreview().edges;
}

CRegistrationAdjustment::PreviewScan CRegistrationAdjustment::ScanPreview() {
    // Every setting the preview depends on is forced here, so it scans one side in 8-bit gray at
    // 300 dpi whatever an earlier routine left.
    s_.duplex = 0;
    s_.xResolution = 300;
    s_.yResolution = 300;
    s_.bitsPerSample = 8;
    s_.samplesPerPixel = 1;
    s_.imageComposition = 2;
    s_.furtherValues[0] = s_.furtherValues[1] = 128;
    s_.SetWidth(2480);
    CQuickAdjustment(s_).Run(CQuickAdjustment::Variant::kPlain);

    std::unique_ptr<CImage> image;
    try {
        // 2480 by 3507 lines at 300 dpi is an A4 page; ScanSheet reports a failed allocation by
        // throwing an int, turned here into the usual translated error.
        image = s_.Acquisition().ScanSheet(0, 0, 2480, 3507, 300, 300, true, false);
    } catch (int) {
        throw CCmdError(TranslateText("Not enough memory."));
    }
    // The bitmap is written on every preview, not only with the debug flag, and
    // PreviewRegistration names this same file in its result.
    WriteDebugBitmap(*image, "PreViewFront.bmp");

    const int w = s_.MaxWidth();
    std::vector<std::uint8_t> profiles[2];
    // Columns at 4/22 and 18/22 of the scanner's maximum width, truncated; a width of 2480 gives
    // 450 and 2029.
    const int columns[2] = {w * 4 / 22, w * 18 / 22};
    for (int i = 0; i < 2; ++i) {
        // A column that cannot be read is reported and then searched as an empty line rather than
        // stopping the preview.
        if (!image->ColumnProfile(profiles[i], columns[i])) {
            Notice("Not enough memory");
            profiles[i].clear();
        }
    }
    const CEdgeSearch search([this](const std::string& line) { LogText(line); });
    PreviewScan scan;
    scan.columns = {columns[0], columns[1]};
    scan.edges = {search.TopEdge(LineOf(profiles[0], 0), kThreshold, kMargin, kSpan),
                  search.TopEdge(LineOf(profiles[1], 0), kThreshold, kMargin, kSpan)};
    scan.sheet = std::move(image);
    return scan;
}
