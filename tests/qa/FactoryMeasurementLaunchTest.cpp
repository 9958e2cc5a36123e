// Starting the measurement application: the argument vector for the capture application,
// refusals that name the file, and a real program started with exactly those arguments.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/CPosixProcessLauncher.h"
#include "qa/CFactoryMeasurementLaunch.h"
#include "support/RecordingLauncher.h"
#include "support/TestPaths.h"

namespace {

// The identification text of an HXD-118: vendor (8), product (16), revision (4).
const std::string kHxd118 = "NORVEL  HXD-118         1.20";
const std::string kOther = "NORVEL  KR7-200         1.00";

struct LaunchRun {
    RecordingLauncher launcher;
    std::string log;
    CFactoryMeasurementLaunch::Outcome Run(const std::string& application,
                                           const std::string& identification,
                                           IProcessLauncher* other = nullptr) {
        return CFactoryMeasurementLaunch::Run(
            CFactoryMeasurementLaunch::LaunchIndex(identification), application, identification,
            other != nullptr ? *other : launcher, [this](const std::string& line) { log += line; });
    }
};

TEST(FactoryMeasurementLaunchTest, CaptureApplicationGetsTheDriverName) {
    LaunchRun run;
    const auto outcome = run.Run("/x/Wrenna3", kHxd118);
    EXPECT_TRUE(outcome.started);
    ASSERT_EQ(run.launcher.calls.size(), 1u);
    EXPECT_EQ(run.launcher.calls[0],
              (std::vector<std::string>{"/x/Wrenna3", "/ISISDriverName:HXD118.pxn"}));
    EXPECT_EQ(run.log, "iIndex = 0IsWrenna(/x/Wrenna3)\nGetISISDriverName Inqury = " + kHxd118 +
                           "\nGetISISDriverName = HXD118.pxn\n");
}

TEST(FactoryMeasurementLaunchTest, ChoiceOfArguments) {
    struct Case {
        const char* application;
        std::string identification;
        std::vector<std::string> arguments;  // empty: nothing started
    };
    const Case cases[] = {
        // Compared without regard to case, at the end of the path only.
        {"/opt/Capture/WRENNA3", kHxd118, {"/opt/Capture/WRENNA3", "/ISISDriverName:HXD118.pxn"}},
        {"/opt/Wrenna3/measure", kHxd118, {"/opt/Wrenna3/measure"}},
        // The name without its extension decides; the program keeps its full name.
        {"/opt/Capture/Wrenna3.AppImage",
         kHxd118,
         {"/opt/Capture/Wrenna3.AppImage", "/ISISDriverName:HXD118.pxn"}},
        {"/opt/Capture/Wrenna3.sh.bak", kHxd118, {"/opt/Capture/Wrenna3.sh.bak"}},
        {"/opt/Capture/NotWrenna3x.sh", kHxd118, {"/opt/Capture/NotWrenna3x.sh"}},
        // A path with blanks and shell characters is one argument, as it is.
        {"/opt/my app;rm -rf ~/$(id)", kHxd118, {"/opt/my app;rm -rf ~/$(id)"}},
        // Too short an identification gives no driver name: the path alone.
        {"/x/Wrenna3", "NORVEL  HXD-118", {"/x/Wrenna3"}},
        // Another model gets no application at all.
        {"/x/Wrenna3", kOther, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.application);
        LaunchRun run;
        const auto outcome = run.Run(c.application, c.identification);
        if (c.arguments.empty()) {
            EXPECT_TRUE(run.launcher.calls.empty());
            EXPECT_EQ(run.log, "");
            EXPECT_FALSE(outcome.started);
            EXPECT_EQ(outcome.message, "");
            continue;
        }
        ASSERT_EQ(run.launcher.calls.size(), 1u);
        EXPECT_EQ(run.launcher.calls[0], c.arguments);
    }
    EXPECT_EQ(CFactoryMeasurementLaunch::DriverName("NORVEL  HX D-1-18       1.20"), "HXD118.pxn");
}

class RealLauncherTest : public ::testing::Test {
protected:
    std::filesystem::path Write(const std::string& name, const std::string& text, mode_t mode) {
        const auto path = folder_.Path() / name;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
        ::chmod(path.c_str(), mode);
        return path;
    }
    TestPaths::ScopedTempDir folder_;
    CPosixProcessLauncher launcher_;
};

TEST_F(RealLauncherTest, RefusesWhatIsNotAnExecutableFileAndSaysWhy) {
    const auto text = Write("notes", "not a program\n", 0644);
    std::filesystem::create_directories(folder_.Path() / "Wrenna3");
    struct Case {
        std::filesystem::path application;
        const char* says;
    };
    const Case cases[] = {
        {folder_.Path() / "missing" / "Wrenna3", "there is no such file"},
        {folder_.Path() / "Wrenna3", "it is not a regular file"},
        {text, "it is not executable"},
        {"", "No measurement application is selected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.application.string());
        LaunchRun run;
        const auto outcome = run.Run(c.application.string(), kHxd118, &launcher_);
        EXPECT_FALSE(outcome.started);
        EXPECT_NE(outcome.message.find(c.says), std::string::npos) << outcome.message;
        EXPECT_NE(outcome.message.find(c.application.string()), std::string::npos)
            << outcome.message;
        EXPECT_NE(run.log.find("Cannot start process"), std::string::npos) << run.log;
    }
}

// A program the operator chooses starts by the name chosen, extension and all; a name stored
// without an extension (as the earlier version kept it) still starts the file of that name.
TEST_F(RealLauncherTest, ChosenProgramStartsByItsFullName) {
    const std::string recorder =
        "#!/bin/sh\n"
        "for a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.argv\"\n";
    struct Case {
        const char* name;
        bool capture;  // gets the driver name argument
    };
    const Case cases[] = {
        {"measure.sh", false},
        {"Wrenna3.AppImage", true},
        {"Wrenna3", true},
        {"line-1.2/measure", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto program = Write(c.name, recorder, 0755);
        const std::string stored = CFactoryMeasurementLaunch::StoredPath(program);
        EXPECT_EQ(stored, program.string());
        LaunchRun run;
        const auto outcome = run.Run(stored, kHxd118, &launcher_);
        EXPECT_TRUE(outcome.started) << outcome.message;
        EXPECT_EQ(outcome.message, "");
        std::ifstream in(program.string() + ".argv");
        std::stringstream seen;
        seen << in.rdbuf();
        EXPECT_EQ(seen.str(),
                  program.string() + "\n" + (c.capture ? "/ISISDriverName:HXD118.pxn\n" : ""));
    }
    // A stored name is never completed with a guessed extension: the file beside it with
    // that stem is not started, and the operator is told which name is missing.
    const auto beside = Write("probe.sh", recorder, 0755);
    LaunchRun run;
    const std::string cut = (folder_.Path() / "probe").string();
    const auto outcome = run.Run(cut, kHxd118, &launcher_);
    EXPECT_FALSE(outcome.started);
    EXPECT_NE(outcome.message.find(cut + " cannot be started: there is no such file"),
              std::string::npos)
        << outcome.message;
    EXPECT_FALSE(std::filesystem::exists(beside.string() + ".argv"));
}

TEST_F(RealLauncherTest, StartsTheProgramWithExactlyItsArgumentsAndWaits) {
    // A folder with a blank and a quote: nothing may read the path as shell text.
    const auto program = Write("my 'apps'/Wrenna3",
                               "#!/bin/sh\n"
                               "for a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done "
                               "> \"$(dirname \"$0\")/argv.txt\"\n"
                               "sleep 0.2\n"
                               "echo done >> \"$(dirname \"$0\")/argv.txt\"\n",
                               0755);
    LaunchRun run;
    const auto outcome = run.Run(program.string(), kHxd118, &launcher_);
    EXPECT_TRUE(outcome.started) << outcome.message;
    std::ifstream in(program.parent_path() / "argv.txt");
    std::stringstream seen;
    seen << in.rdbuf();
    // "done" shows that the launch waited until the program had ended.
    EXPECT_EQ(seen.str(), program.string() + "\n/ISISDriverName:HXD118.pxn\ndone\n");

    const auto failing = Write("fails", "#!/bin/sh\nexit 3\n", 0755);
    const auto result = launcher_.RunAndWait({failing.string()});
    EXPECT_EQ(result.outcome, IProcessLauncher::Outcome::Ended);
    EXPECT_EQ(result.exitStatus, 3);
}

}  // namespace
