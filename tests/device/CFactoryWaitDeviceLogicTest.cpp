/*
 * Checks CFactoryWaitDeviceLogic, which judges from a device interface name whether an arrival may
 * be the wanted scanner. It also asks a presence callback with the wanted names. OnArrival logs
 * the name first, then "Vendor is Norvel" when the vendor matches, then a third line when the
 * product is also listed. With an empty product list every arrival passes after logging only its
 * name.
 */
#include "device/CFactoryWaitDeviceLogic.h"

#include <gtest/gtest.h>

namespace {

TEST(CFactoryWaitDeviceLogic, ArrivalsAreFilteredByVendorAndProduct) {
    struct Case {
        const char* what;
        std::string name;
        std::vector<std::uint16_t> products;
        bool check;
        std::vector<std::string> log;
    };
    // Vendor and product are read from the VID_ and PID_ fields of the name, and the lower-case
    // form below is read too. Both 2E6A and 2E6B count as the vendor here.
    const std::string known = "\\\\?\\USB#VID_2E6A&PID_0118#5&1#{6BDD1FC6}";
    const Case cases[] = {
        {"known device",
         known,
         {0x0118},
         true,
         {known + "\n", "Vendor is Norvel\n", "A known device may be connected.\n"}},
        {"lower case name",
         "\\\\?\\usb#vid_2e6b&pid_0118#x",
         {0x0118},
         true,
         {"\\\\?\\usb#vid_2e6b&pid_0118#x\n", "Vendor is Norvel\n",
          "A known device may be connected.\n"}},
        {"maker's other product",
         "\\\\?\\USB#VID_2E6A&PID_0200#x",
         {0x0118},
         false,
         {"\\\\?\\USB#VID_2E6A&PID_0200#x\n", "Vendor is Norvel\n"}},
        {"second listed product",
         "\\\\?\\USB#VID_2E6A&PID_0200#x",
         {0x0118, 0x0200},
         true,
         {"\\\\?\\USB#VID_2E6A&PID_0200#x\n", "Vendor is Norvel\n",
          "A known device may be connected.\n"}},
        {"other vendor",
         "\\\\?\\USB#VID_046D&PID_0118#x",
         {0x0118},
         false,
         {"\\\\?\\USB#VID_046D&PID_0118#x\n"}},
        {"no product list: any arrival",
         "\\\\?\\USB#VID_046D&PID_C52B#x",
         {},
         true,
         {"\\\\?\\USB#VID_046D&PID_C52B#x\n"}},
    };
    // The log lines end in "\n" and are compared in full and in order, so the log shows exactly
    // how far each check got.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> log;
        CFactoryWaitDeviceLogic wait(
            {"STI\\NORVEL HXD-118 USB"}, c.products, [](const auto&) { return true; },
            [&](const std::string& line) { log.push_back(line); });
        EXPECT_EQ(wait.OnArrival(c.name), c.check);
        EXPECT_EQ(log, c.log);
    }
}

TEST(CFactoryWaitDeviceLogic, PresenceCheckAsksWithTheGivenNames) {
    std::vector<std::string> asked;
    bool present = false;
    // Here the log callback is left out.
    CFactoryWaitDeviceLogic wait({"STI\\NORVEL HXD-118 USB"}, {0x0118},
                                 [&](const std::vector<std::string>& names) {
                                     asked = names;
                                     return present;
                                 });
    // CheckPresent passes on exactly what the callback returns, and the callback receives the
    // wanted names as given.
    EXPECT_FALSE(wait.CheckPresent());
    EXPECT_EQ(asked, std::vector<std::string>{"STI\\NORVEL HXD-118 USB"});
    present = true;
    EXPECT_TRUE(wait.CheckPresent());
}

}  // namespace
