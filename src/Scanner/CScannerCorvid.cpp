/*
 * Builds the scanner object over the base scanner's two command objects and cuts the base maximum
 * width by the columns its sensor type gives up at 300 or 600 dpi.
 */
#include "Scanner/CScannerCorvid.h"

// The engine gets this object as its host and the base progress queue; members are built in
// declaration order, engine_ before acquisition_, after both bases.
CScannerCorvid::CScannerCorvid(std::unique_ptr<CCommandObject> stillImage,
                               std::unique_ptr<CCommandObject> aspi)
    : CScanner(std::move(stillImage), std::move(aspi)),
      engine_(*this, &ProgressQueue()),
      acquisition_(*this) {}

CScannerCorvid::~CScannerCorvid() = default;

std::int32_t CScannerCorvid::MaxWidth() const {
    return CorvidMaxWidth(BaseMaxWidth(), SensorType(), xResolution);
}

std::int32_t CScannerCorvid::CorvidMaxWidth(std::int32_t baseWidth, int sensorType,
                                            int xResolution) {
    // Columns given up at 300 dpi per sensor type, twice as many at 600 dpi; every other
    // resolution keeps the base width.
    int lostAt300 = 0;
    switch (sensorType) {
        case 2:
            lostAt300 = 40;
            break;
        case 3:
            lostAt300 = 0;
            break;
        default:
            lostAt300 = 256;
            break;
    }
    // Example: sensor type 2 with a base of 5104 gives 5064 at 300 dpi and 5024 at 600 dpi; an
    // unlisted type loses 256 and 512.
    if (xResolution == 300) {
        return baseWidth - lostAt300;
    }
    if (xResolution == 600) {
        return baseWidth - 2 * lostAt300;
    }
    return baseWidth;
}
