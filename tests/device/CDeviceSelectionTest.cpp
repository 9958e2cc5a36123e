/*
 * Checks how CDeviceSelection reads a device choice from a name or from HXD118_DEVICE, and how
 * Create builds the transports for that choice. Names are exact lower-case words. The replay form
 * needs a trace path after "replay:", and Create rejects a trace that is missing, empty, a folder
 * or not a trace, naming both the reason and the file. For the simulator, Create makes the state
 * folder and returns working still-image and ASPI transports plus an available arrival source. For
 * the real kinds the transports are built, but neither opens on a machine without the scanner.
 */
#include "devicechoice/CDeviceSelection.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "device/CSTIIF.h"
#include "support/TestPaths.h"

namespace {

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
public:
    // Saves the old value before changing it, so the destructor can restore either that value or
    // its absence. A null value unsets the variable for the scope.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Offers one wanted device name at index 0 and an empty string for every other index.
std::string WantedNames(int index) {
    return index == 0 ? std::string("STI\\NORVEL HXD-118 USB") : std::string();
}

TEST(CDeviceSelection, KindsFromNamesAndTheEnvironment) {
    using Kind = CDeviceSelection::Kind;
    EXPECT_EQ(CDeviceSelection::ParseKind("sim"), Kind::Sim);
    EXPECT_EQ(CDeviceSelection::ParseKind("sti"), Kind::Sti);
    EXPECT_EQ(CDeviceSelection::ParseKind("aspi"), Kind::Aspi);
    // Matching is case-sensitive, and an empty name is no kind at all.
    EXPECT_EQ(CDeviceSelection::ParseKind("SIM"), std::nullopt);
    EXPECT_EQ(CDeviceSelection::ParseKind(""), std::nullopt);
    // For the three plain kinds, KindName and ParseKind undo each other.
    for (Kind kind : {Kind::Sim, Kind::Sti, Kind::Aspi}) {
        EXPECT_EQ(CDeviceSelection::ParseKind(CDeviceSelection::KindName(kind)), kind);
    }
    {
        ScopedEnv env("HXD118_DEVICE", nullptr);
        // An unset variable and an empty one both fall back to the still-image kind.
        EXPECT_EQ(CDeviceSelection::KindFromEnvironment(), Kind::Sti);
    }
    {
        ScopedEnv env("HXD118_DEVICE", "");
        EXPECT_EQ(CDeviceSelection::KindFromEnvironment(), Kind::Sti);
    }
    {
        ScopedEnv env("HXD118_DEVICE", "sim");
        EXPECT_EQ(CDeviceSelection::KindFromEnvironment(), Kind::Sim);
    }
    {
        // An unknown value throws std::invalid_argument. Its text names the variable, so the user
        // can tell where the bad value came from.
        ScopedEnv env("HXD118_DEVICE", "usb");
        try {
            CDeviceSelection::KindFromEnvironment();
            FAIL() << "accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_NE(std::string(error.what()).find("HXD118_DEVICE"), std::string::npos);
        }
    }
}

TEST(CDeviceSelection, TheReplayFormNamesItsTraceFile) {
    using Kind = CDeviceSelection::Kind;
    struct Case {
        const char* name;
        std::optional<Kind> kind;
        const char* file;
    };
    // Only the first colon splits, so "/var/tmp/a:b.trace" keeps its own colon. The prefix is
    // case-sensitive, and "replay" with an empty file is no device.
    const Case cases[] = {
        {"replay:field.trace", Kind::Replay, "field.trace"},
        {"replay:/var/tmp/a:b.trace", Kind::Replay, "/var/tmp/a:b.trace"},
        {"replay:", std::nullopt, ""},
        {"replay", std::nullopt, ""},
        {"Replay:x", std::nullopt, ""},
        {"sim", Kind::Sim, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto device = CDeviceSelection::ParseDevice(c.name);
        ASSERT_EQ(device.has_value(), c.kind.has_value());
        if (device) {
            EXPECT_EQ(device->kind, *c.kind);
            EXPECT_EQ(device->replayFile, std::filesystem::path(c.file));
        }
    }
    // The plain names keep their meaning: the replay form needs its file.
    EXPECT_EQ(CDeviceSelection::ParseKind("replay"), std::nullopt);
    EXPECT_EQ(CDeviceSelection::ParseKind("replay:x"), std::nullopt);

    ScopedEnv env("HXD118_DEVICE", "replay:/var/tmp/field.trace");
    EXPECT_EQ(CDeviceSelection::DeviceFromEnvironment().kind, Kind::Replay);
    EXPECT_EQ(CDeviceSelection::DeviceFromEnvironment().replayFile, "/var/tmp/field.trace");
    // KindFromEnvironment accepts the replay form too and reports only its kind.
    EXPECT_EQ(CDeviceSelection::KindFromEnvironment(), Kind::Replay);
}

TEST(CDeviceSelection, AReplayWithoutAUsableTraceIsAClearError) {
    TestPaths::ScopedTempDir folder;
    std::ofstream(folder.Path() / "notes.txt") << "not a trace\n";
    // Opening the stream and dropping it at once leaves an existing file with no bytes.
    std::ofstream(folder.Path() / "empty.trace");
    struct Case {
        std::filesystem::path file;
        std::string says;
    };
    const Case cases[] = {
        {folder.Path() / "missing.trace", "cannot open the trace"},
        {folder.Path() / "notes.txt", "is not a trace"},
        {folder.Path() / "empty.trace", "is empty"},
        {folder.Path(), "is a folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        CDeviceSelection::Options options;
        options.kind = CDeviceSelection::Kind::Replay;
        options.replayFile = c.file;
        try {
            CDeviceSelection::Create(options);
            FAIL() << "accepted";
        } catch (const std::runtime_error& error) {
            const std::string text = error.what();
            EXPECT_NE(text.find(c.says), std::string::npos) << text;
            EXPECT_NE(text.find(c.file.string()), std::string::npos) << text;
        }
    }
}

TEST(CDeviceSelection, SimulatorStateFolderDefaults) {
    {
        // An absolute XDG_STATE_HOME is used as it is, with hxd118-sim appended.
        ScopedEnv state("XDG_STATE_HOME", "/var/tmp/state");
        EXPECT_EQ(CDeviceSelection::DefaultSimStateDir(), "/var/tmp/state/hxd118-sim");
    }
    ScopedEnv home("HOME", "/home/tech");
    // When XDG_STATE_HOME is unset or relative, the folder comes from HOME/.local/state instead. A
    // relative value is ignored, not joined to anything.
    for (const char* state : {static_cast<const char*>(nullptr), "relative/state"}) {
        ScopedEnv env("XDG_STATE_HOME", state);
        EXPECT_EQ(CDeviceSelection::DefaultSimStateDir(), "/home/tech/.local/state/hxd118-sim");
    }
}

TEST(CDeviceSelection, SimulatorOnBothTransports) {
    TestPaths::ScopedTempDir folder;
    CDeviceSelection::Options options;
    options.kind = CDeviceSelection::Kind::Sim;
    options.simState = folder.Path() / "state";
    options.simHostAdapter = 1;
    options.simTarget = 4;
    auto transports = CDeviceSelection::Create(options);
    ASSERT_TRUE(transports.simulator);
    // Create makes the state folder itself; it did not exist before.
    EXPECT_TRUE(std::filesystem::is_directory(folder.Path() / "state"));
    EXPECT_TRUE(transports.arrivals->Available());

    transports.stillImage->SetWantedNameProvider(WantedNames);
    ASSERT_TRUE(transports.stillImage->Open());
    // The still-image side reports the whole wanted name it was offered.
    EXPECT_EQ(transports.stillImage->DeviceName(), "STI\\NORVEL HXD-118 USB");
    transports.stillImage->Close();

    transports.aspi->SetWantedNameProvider(
        [](int index) { return index == 0 ? std::string("ASPI\\NORVEL") : std::string(); });
    ASSERT_TRUE(transports.aspi->Open());
    // The ASPI side reports the name without its "ASPI\" prefix.
    EXPECT_EQ(transports.aspi->DeviceName(), "NORVEL");
}

TEST(CDeviceSelection, UnusableSimulatorConfigurationIsAClearError) {
    TestPaths::ScopedTempDir folder;
    // A simulator configuration that is not valid JSON makes Create throw std::runtime_error.
    std::ofstream(folder.Path() / "bad.json") << "{ not json";
    CDeviceSelection::Options options;
    options.kind = CDeviceSelection::Kind::Sim;
    options.simState = folder.Path() / "state";
    options.simConfig = folder.Path() / "bad.json";
    EXPECT_THROW(CDeviceSelection::Create(options), std::runtime_error);
}

TEST(CDeviceSelection, RealDevicesOpenNothingOnThisMachine) {
    for (auto kind : {CDeviceSelection::Kind::Sti, CDeviceSelection::Kind::Aspi}) {
        SCOPED_TRACE(CDeviceSelection::KindName(kind));
        CDeviceSelection::Options options;
        options.kind = kind;
        auto transports = CDeviceSelection::Create(options);
        EXPECT_FALSE(transports.simulator);
        // Even for real devices all three transport objects exist; only the simulator stays empty.
        ASSERT_TRUE(transports.stillImage && transports.aspi && transports.arrivals);
        transports.stillImage->SetWantedNameProvider(WantedNames);
        transports.aspi->SetWantedNameProvider(WantedNames);
        EXPECT_FALSE(transports.stillImage->Open());
        EXPECT_FALSE(transports.aspi->Open());
    }
}

}  // namespace
