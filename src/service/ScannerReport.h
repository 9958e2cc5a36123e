#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

class CScannerCorvid;

// What the scanner says about itself, as JSON objects with the same keys wherever they are
// shown (hxd118ctl --json and the support bundle), so that a support engineer reads one
// format. Each read throws CCmdError as the scanner object does.
namespace ScannerReport {

// vendor, product, revision, identification, model, boot_mode, serial, total_count,
// device_name, transport, simulated. The serial number and total count are not asked in the
// boot program, and a failed read of either leaves it null rather than failing the rest.
nlohmann::json Identity(CScannerCorvid& scanner, bool simulated);

// {"components": [{device, version}, ...]}: index by index up to 99, ending where the scanner
// has no more components, as the device check window lists them. Unlike the window, a read
// that fails is not the end of the list but a command error naming the index: a partial list
// must not pass for the whole one.
nlohmann::json Components(CScannerCorvid& scanner);

// {"records": [{time, code}, ...]} from the texts the scanner returned.
nlohmann::json ErrorLog(const std::vector<std::string>& times,
                        const std::vector<std::string>& codes);

// off, on, fbOffset, value; with three, also left, centre and right.
nlohmann::json Registration(CScannerCorvid& scanner, bool three);

// scaleRate, userScaleRate (32768 = 100 %).
nlohmann::json ScaleRate(CScannerCorvid& scanner);

}  // namespace ScannerReport
