#include "Scanner/CScannerCorvid.h"

#include "commands/CCDB_AdjustData.h"
#include "commands/CCDB_DefineScanMode.h"
#include "commands/CCDB_DefineScanModeData.h"
#include "commands/CCDB_Scan.h"
#include "commands/CCDB_SetWindow.h"
#include "commands/CCDB_SetWindowData.h"
#include "commands/IssueCommand.h"

CScannerCorvid::CScannerCorvid(std::unique_ptr<CCommandObject> stillImage,
                               std::unique_ptr<CCommandObject> aspi)
    : CScanner(std::move(stillImage), std::move(aspi)),
      engine_(*this, &ProgressQueue()),
      acquisition_(*this) {}

CScannerCorvid::~CScannerCorvid() = default;

void CScannerCorvid::DefineScanMode() {
    commands::IssueOut(*this, CCDB_DefineScanMode(CCDB_DefineScanModeData::kSize),
                       CCDB_DefineScanModeData(*this));
}

void CScannerCorvid::SetWindow(int side) {
    commands::IssueOut(*this, CCDB_SetWindow(), CCDB_SetWindowData(*this, static_cast<Byte>(side)));
}

void CScannerCorvid::SendAdjustmentData() {
    commands::IssueOut(*this, CCDB_AdjustData::SendBlock(), CCDB_AdjustData(*this));
}

void CScannerCorvid::Scan() {
    const CPageData identifiers = CCDB_Scan::WindowIdentifiers(acquisitionMode, duplex != 0);
    commands::IssueOut(*this, CCDB_Scan(static_cast<Byte>(identifiers.Size())), identifiers);
}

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
    if (xResolution == 300) {
        return baseWidth - lostAt300;
    }
    if (xResolution == 600) {
        return baseWidth - 2 * lostAt300;
    }
    return baseWidth;
}
