// The umockdev tests run under umockdev's preload library, which redirects /sys, /dev, the
// device nodes' ioctls and the uevent socket to the testbed. Started without it (by hand or by
// the test discovery), the program starts itself again with it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

constexpr const char* kPreload = "libumockdev-preload.so.0";

void AppendVariable(const char* name, const std::string& value, char separator) {
    const char* current = std::getenv(name);
    std::string text =
        current != nullptr && *current != '\0' ? std::string(current) + separator + value : value;
    setenv(name, text.c_str(), 1);
}

bool UnderPreload() {
    const char* preload = std::getenv("LD_PRELOAD");
    return preload != nullptr && std::string(preload).find("umockdev-preload") != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
    if (!UnderPreload()) {
        AppendVariable("LD_PRELOAD", kPreload, ' ');
        // Under AddressSanitizer its runtime is no longer the first library loaded.
        AppendVariable("ASAN_OPTIONS", "verify_asan_link_order=0", ':');
        execv("/proc/self/exe", argv);
        perror("cannot restart under umockdev");
        return 1;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
