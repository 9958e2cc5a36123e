/*
 * Table test of ReportUsbArrival. Each case gives an arrival, with a flag marking an interface
 * arrival, a vendor id, and the device or interface class. It also states whether that arrival
 * must be reported.
 */
#include <gtest/gtest.h>

#include "platform/UsbArrivalFilter.h"

namespace {

TEST(UsbArrivalFilter, OnlyTheMakersDevicesAndImageClassArrivalsCount) {
    struct Case {
        UsbArrival arrival;
        bool reported;
        const char* what;
    };
    // Vendor ids match whatever their case, as with "2E6B". Class 06 counts from any maker at
    // device or interface level. The maker's own interface arrival is not reported, since its
    // device arrival already is. A malformed vendor with class 06 still counts by its class, but
    // text that gives neither a vendor nor a class does not.
    const Case cases[] = {
        {{false, "2e6a", "00", ""}, true, "the maker's device"},
        {{false, "2E6B", "ff", ""}, true, "the maker's second vendor id, upper case"},
        {{false, "0781", "00", ""}, false, "a memory stick"},
        {{false, "046d", "00", ""}, false, "a mouse"},
        {{false, "04b8", "06", ""}, true, "another maker's still-image device"},
        {{true, "04b8", "", "06"}, true, "another maker's still-image interface"},
        {{true, "0781", "", "08"}, false, "a mass-storage interface"},
        {{true, "2e6a", "", "06"}, false, "the maker's interface: its device already counted"},
        {{false, "", "", ""}, false, "no ids"},
        {{false, "12e6a", "06", ""}, true, "bad vendor text, image class"},
        {{false, "zz", "0x6", ""}, false, "nonsense"},
    };
    for (const Case& c : cases) {
        // The streamed description names the case that failed.
        EXPECT_EQ(ReportUsbArrival(c.arrival), c.reported) << c.what;
    }
}

}  // namespace
