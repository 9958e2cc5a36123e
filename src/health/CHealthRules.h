#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "health/CHealthAttribute.h"
#include "health/CHealthErrorCode.h"
#include "health/CHealthLedDrive.h"
#include "health/CHealthLineProfile.h"

class CIniFile;

// How each measured value becomes an attribute: its limits, its state and what to do. Kept
// apart from the reads so that the rules are tested on values alone, and so that they are
// the tool's own judgement of wear (the simulated scanner knows nothing of them).
namespace CHealthRules {

// Percent of the highest drive still left to the LED loop: watch below 15 %, service
// below 5 % (the lamp can no longer make up for much more loss).
constexpr double kLedWatchPercent = 15;
constexpr double kLedServicePercent = 5;
CHealthAttribute LedHeadroom(const CHealthLedDrive& led);

// The white the adjusted values reach (dark removed, brightest part of the line), in
// percent of its target: a colour healthy 80..120 and watched to 65 and 135; gray healthy
// 65..135 and watched to 39 and 161.
CHealthAttribute WhiteLevel(const CHealthLineProfile& line);
// The mean black level (counts) and its spread across the columns (counts).
CHealthAttribute BlackLevel(const CHealthLineProfile& line);
CHealthAttribute BlackNoise(const CHealthLineProfile& line);

// The columns' response relative to their neighbourhood (the white above black divided by
// its running median over kUniformityWindow columns), in percent: the shaded white of a
// line. A dead pixel or a weak segment is a dip far below 100.
constexpr int kUniformityWindow = 33;
std::vector<double> RelativeResponse(const std::vector<double>& white,
                                     const std::vector<double>& black);
// The weakest column of a side over its colours: watch below 80 %, service below 50 %. The
// attribute names the column (counted from 0 at the line's start) and its colour.
CHealthAttribute Uniformity(const std::string& side, const std::vector<CHealthLineProfile>& lines);

// One analog register against the range its adjustment may use: watch within a tenth of
// the range of either end, service at an end (the adjustment had nowhere left to go). An
// offset settles at its lowest on a sound unit (its adjustment stops there with the dark
// level already above zero): lowEnd false judges the top end only.
CHealthAttribute Register(const std::string& key, const std::string& name, const std::string& side,
                          const std::string& colour, int value, int lowest, int highest,
                          bool lowEnd = true);

// A registration value (600 dpi dots) against the +-limit its adjustment accepts: watch
// beyond 80 % of it, service beyond it.
CHealthAttribute Registration(const std::string& key, const std::string& name, int value,
                              int limit);
// The scale rate (32768 = 100 %) against +-limitPercent: watch beyond 80 % of it.
CHealthAttribute ScaleRate(const std::string& key, const std::string& name, std::uint16_t value,
                           int limitPercent);

// Hardware error codes (the diagnostic results the scanner object names).
bool IsHardwareCode(const std::string& code);
// The records summed up by code, most frequent first (then newest first). The scanner
// returns its records newest first; a record with an empty code is an empty slot.
std::vector<CHealthErrorCode> ErrorCodes(const std::vector<std::string>& times,
                                         const std::vector<std::string>& codes);
// One attribute per code: a hardware error needs service, another code seen
// kErrorWatchCount times or more is to be watched.
constexpr int kErrorWatchCount = 10;
std::vector<CHealthAttribute> ErrorAttributes(const std::vector<CHealthErrorCode>& codes);

// The site's service intervals, "name = sheets" in the section, against the total count:
// watch from 90 % of an interval, service once it is reached. A value that is not a
// positive number is reported unknown, naming the key.
std::vector<CHealthAttribute> ServiceIntervals(const CIniFile& toolIni, const std::string& section,
                                               std::uint32_t totalCount);

// A component's firmware version against the expected one: watch when it differs; healthy
// and not compared when no version is expected.
CHealthAttribute Firmware(const std::string& device, const std::string& version,
                          const std::string& expected);

}  // namespace CHealthRules
