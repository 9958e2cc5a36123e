/*
 * Copies the working gain and offset groups and the front and back working LED sets between a
 * tagSETTING record and the monitor's copy. Equality compares all three, so a copy can be checked
 * against what was published.
 */
#include "service/CDunlinsValues.h"

#include <algorithm>
#include <cstring>

CDunlinsValues CDunlinsValues::FromRecord(const tagSETTING& record) {
    CDunlinsValues values;
    // Only the working group is read, and StoreInto writes only that group, so the record's other
    // groups stay as they were.
    std::copy_n(record.gains[tagSETTING::kWorkingGroup], tagSETTING::kGroupBytes,
                values.gains.begin());
    std::copy_n(record.offsets[tagSETTING::kWorkingGroup], tagSETTING::kGroupBytes,
                values.offsets.begin());
    // Index 0 is the front and 1 the back, the same order StoreInto writes back.
    values.leds = {record.workingLeds[tagSETTING::kFront], record.workingLeds[tagSETTING::kBack]};
    return values;
}

void CDunlinsValues::StoreInto(tagSETTING& record) const {
    std::copy(gains.begin(), gains.end(), record.gains[tagSETTING::kWorkingGroup]);
    std::copy(offsets.begin(), offsets.end(), record.offsets[tagSETTING::kWorkingGroup]);
    record.workingLeds[tagSETTING::kFront] = leds[0];
    record.workingLeds[tagSETTING::kBack] = leds[1];
}

bool CDunlinsValues::operator==(const CDunlinsValues& other) const {
    // tagLEDSET has no padding (seven 16-bit slots), so its bytes compare as its values.
    return gains == other.gains && offsets == other.offsets &&
           std::memcmp(leds.data(), other.leds.data(), sizeof leds) == 0;
}
