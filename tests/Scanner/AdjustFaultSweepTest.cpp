// Makes each command of an adjustment's run fail once in turn. A clean run on a fresh unit
// counts the commands; then, for each k, a fresh unit fails the run's k-th command. No run
// may end in success (except over the few commands the procedure rides out by design), none
// may leave a partial file, and the next run on the same scanner must succeed.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Scanner/CAddressData.h"
#include "Scanner/adjust/CAdjustDataWriter.h"
#include "Scanner/adjust/CDokotaiAdjustment.h"
#include "Scanner/adjust/CRegistrationAdjustment.h"
#include "Scanner/adjust/CRegistrationData.h"
#include "Scanner/adjust/CScaleRateAdjustment.h"
#include "ScannerFixture.h"
#include "SimUnitPopulation.h"
#include "base/CMemoryProfileStore.h"
#include "device/CCmdError.h"
#include "sim/CSimEngine.h"

namespace scanner_test {
namespace {

using Procedure = std::function<void(CScannerCorvid&, const std::filesystem::path& folder)>;

constexpr CAdjustDataWriter::Waits kSweepNoWaits{std::chrono::milliseconds(0),
                                            std::chrono::milliseconds(0)};

// Each run's commands repeat one pattern of about seven (set-up, windows, adjustment data,
// scan, image data, sensor type) dozens of times, and every iteration here costs a fresh unit
// and two runs, so the sweep takes every stride-th command: strides share no factor with
// that pattern, so the sampled commands go round every kind of command in every phase of the
// run. The sanitizer builds run several times slower and takes longer strides.
// HXD118_FULL_FAULT_SWEEP=1 fails every single command instead (minutes per procedure).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(NDEBUG)
constexpr bool kSlowBuild = true;
#else
constexpr bool kSlowBuild = false;
#endif

bool FullSweepAsked() {
    const char* value = std::getenv("HXD118_FULL_FAULT_SWEEP");
    return value != nullptr && std::string(value) == "1";
}

struct SweepCase {
    const char* name;
    Procedure run;
    // Commands the procedure rides out by design; a run whose fault hit one may succeed.
    std::set<std::string> riddenOut;
    int stride;      // optimised build
    int slowStride;  // sanitizer build
    // Files the procedure may write into the temporary folder; each must be whole.
    std::vector<std::string> files;
    // What a successful run leaves (values written, flash read back), and how far a run
    // after a failure may differ from the clean run: the unit's noise, not a lost value.
    std::function<std::vector<double>(CScannerCorvid&, const std::filesystem::path& folder)>
        outcome;
    double tolerance;
    double relativeTolerance = 0.0;  // of the clean value, when that allows more
};

std::ostream& operator<<(std::ostream& out, const SweepCase& c) {
    return out << c.name;
}

// "28/8C", "FF/50" or "12": how a fault names the command of a log entry.
std::string Key(const std::vector<Byte>& cdb) {
    char text[8];
    if (cdb[0] == 0x28 || cdb[0] == 0x2A || cdb[0] == 0xFF) {
        std::snprintf(text, sizeof text, "%02X/%02X", cdb[0], cdb[2]);
    } else {
        std::snprintf(text, sizeof text, "%02X", cdb[0]);
    }
    return text;
}

std::uint32_t Le32(const std::vector<char>& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = value << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

std::vector<char> Contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A Dokotai file is whole when its header counts the entries that follow it, twelve of them.
void ExpectWholeDokotaiFile(const std::filesystem::path& file) {
    const std::vector<char> bytes = Contents(file);
    ASSERT_GE(bytes.size(), 12u) << file;
    EXPECT_EQ(Le32(bytes, 8), 12u) << file;
    std::size_t at = 12;
    std::uint32_t entries = 0;
    while (at + 34 <= bytes.size()) {
        at += 34 + Le32(bytes, at + 20);
        ++entries;
    }
    EXPECT_EQ(at, bytes.size()) << file;
    EXPECT_EQ(entries, 12u) << file;
}

// A bitmap is whole when its header's file size is the size on disk.
void ExpectWholeBitmap(const std::filesystem::path& file) {
    const std::vector<char> bytes = Contents(file);
    ASSERT_GE(bytes.size(), 54u) << file;
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(Le32(bytes, 2), bytes.size()) << file;
}

class AdjustFaultSweep : public ScannerOnSimulator,
                         public ::testing::WithParamInterface<SweepCase> {
protected:
    nlohmann::json Config(const nlohmann::json& faults = nlohmann::json::array()) const {
        nlohmann::json config = UnitConfig(7);
        // A backing well below the sheet's white, so that every procedure's clean run
        // succeeds on this unit: the sweep is about failures, not about the chart's contrast.
        config["imaging"]["chart"]["backingWhite"] = 0.60;
        config["operator"] = {{{"at", 0}, {"action", "paperOnTray"}}};
        config["resetDelayMs"] = 5;
        config["faults"] = faults;
        return config;
    }

    std::filesystem::path Temp() const { return folder_.Path() / "temp"; }

    void Prepare() {
        std::filesystem::create_directories(Temp());
        // The debug files are written too, so that a failure must not leave one half-written.
        profile_.SetInt("Scanner", "DebugRegistAdjust", 1);
        profile_.SetInt("Scanner", "DebugScaleAdjust", 1);
        // The smallest reference strips the Dokotai collection allows.
        profile_.SetInt("Scanner", "AdjustScanLine", 8);
        Scanner().Acquisition().SetProfileStore(&profile_);
        Scanner().Acquisition().SetTempFolder(Temp());
        Scanner().SetResolution(300);
        Scanner().samplesPerPixel = 1;
        Scanner().imageComposition = 2;
        Scanner().dataOrder = 16;
    }

    // A scanner in its boot program after a flash write comes back with a reset, as the
    // window that ran the write does.
    void BackToFirmware() {
        if (sim_->Engine().Revision().rfind("B", 0) == 0) {
            Scanner().Reselect();
            Scanner().Close();
            bool open = false;
            for (int attempt = 0; attempt < 40 && !open; ++attempt) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                try {
                    open = Scanner().Open(0u);
                } catch (const CCmdError&) {
                    // Back on the bus but not answering yet.
                }
            }
            ASSERT_TRUE(open);
        }
    }

    void ExpectOnlyWholeFiles() {
        for (const auto& entry : std::filesystem::directory_iterator(Temp())) {
            const std::string name = entry.path().filename().string();
            const auto& expected = GetParam().files;
            EXPECT_NE(std::find(expected.begin(), expected.end(), name), expected.end())
                << "an unexpected file was left: " << name;
            if (name.rfind("Dokotai", 0) == 0) {
                ExpectWholeDokotaiFile(entry.path());
            } else if (entry.path().extension() == ".bmp") {
                ExpectWholeBitmap(entry.path());
            }
        }
    }

    std::string RunProcedure() {
        try {
            GetParam().run(Scanner(), folder_.Path());
        } catch (const CCmdError& error) {
            return error.Text().empty() ? "(command error)" : error.Text();
        }
        return "";
    }

    // A successful run must leave what the clean run left.
    void ExpectCleanOutcome(const std::vector<double>& clean) {
        const std::vector<double> now = GetParam().outcome(Scanner(), folder_.Path());
        ASSERT_EQ(now.size(), clean.size());
        for (std::size_t i = 0; i < now.size(); ++i) {
            const double tolerance =
                std::max(GetParam().tolerance, GetParam().relativeTolerance * std::abs(clean[i]));
            EXPECT_NEAR(now[i], clean[i], tolerance) << "outcome value " << i;
        }
    }

    CMemoryProfileStore profile_;
};

TEST_P(AdjustFaultSweep, EveryFailedCommandEndsTheRunWithAnErrorAndTheNextRunSucceeds) {
    const SweepCase& sweep = GetParam();
    StartFresh(Config().dump());
    Prepare();
    const std::size_t before = sim_->CommandLog().size();
    ASSERT_EQ(RunProcedure(), "") << "the clean run failed";
    const std::vector<SimLogEntry> log = sim_->CommandLog();
    const std::vector<double> clean = sweep.outcome(Scanner(), folder_.Path());
    ASSERT_GT(log.size(), before);

    const bool full = FullSweepAsked();
    const std::size_t stride =
        full ? 1 : static_cast<std::size_t>(kSlowBuild ? sweep.slowStride : sweep.stride);
    // Each sweep starts at another command of the stride, so that different procedures'
    // sweeps do not all skip the same position in a repeated read.
    const std::size_t first = before + std::string(sweep.name).size() % stride;
    for (std::size_t i = first; i < log.size(); i += stride) {
        const std::string key = Key(log[i].cdb);
        int use = 0;
        for (std::size_t j = 0; j <= i; ++j) {
            use += Key(log[j].cdb) == key ? 1 : 0;
        }
        SCOPED_TRACE("command " + std::to_string(i - before) + " of " +
                     std::to_string(log.size() - before) + " (" + key + ", use " +
                     std::to_string(use) + ")");
        std::filesystem::remove_all(Temp());
        StartFresh(
            Config({{{"kind", "sense"}, {"command", key}, {"use", use}, {"sense", {4, "44", 0}}}})
                .dump());
        Prepare();
        const std::string error = RunProcedure();
        if (sweep.riddenOut.count(key) == 0) {
            EXPECT_NE(error, "") << "the run reported success over a failed command";
        } else if (error.empty()) {
            ExpectCleanOutcome(clean);
        }
        ExpectOnlyWholeFiles();
        BackToFirmware();
        Prepare();
        EXPECT_EQ(RunProcedure(), "") << "the next run did not succeed";
        ExpectCleanOutcome(clean);
        if (HasFailure()) {
            return;  // one broken step is enough to read; the rest would repeat it
        }
    }
}

// The adjustment data file the write sweep sends: larger than one flash region's piece.
void WriteAdjustData(CScannerCorvid& s, const std::filesystem::path& folder) {
    const auto file = folder / "adjust.dat";
    if (!std::filesystem::exists(file)) {
        std::ofstream out(file, std::ios::binary);
        for (int i = 0; i < 70000; ++i) {
            out.put(static_cast<char>(i * 13 & 0xFF));
        }
    }
    CAdjustDataWriter(s, kSweepNoWaits).Write(file);
}

std::vector<double> AdjustedLeds(CScannerCorvid& s, const std::filesystem::path&) {
    std::vector<double> values;
    for (const tagLEDSET& side : s.adjustedLeds) {
        values.insert(values.end(), {static_cast<double>(side.Red), static_cast<double>(side.Green),
                                     static_cast<double>(side.Blue)});
    }
    return values;
}

std::vector<double> AdjustedRegisters(CScannerCorvid& s, const std::filesystem::path&) {
    const auto* gains = s.gains[tagSETTING::kAdjustedGroup];
    const auto* offsets = s.offsets[tagSETTING::kAdjustedGroup];
    return {double(gains[0]), double(gains[1]), double(offsets[0]), double(offsets[1])};
}

std::vector<double> RegistrationValue(CScannerCorvid& s, const std::filesystem::path&) {
    return {double(s.ReadRegistrationValue())};
}

std::vector<double> SingleRegistration(CScannerCorvid& s, const std::filesystem::path&) {
    const CRegistrationData::Single v = CRegistrationData(s).ReadSingle();
    return {double(v.position.off), double(v.position.onNegated), double(v.fbOffset)};
}

std::vector<double> ThreeRegistrations(CScannerCorvid& s, const std::filesystem::path&) {
    const CRegistrationData::Three v = CRegistrationData(s).ReadThree();
    std::vector<double> values;
    for (const auto& p : {v.left, v.centre, v.right}) {
        values.insert(values.end(), {double(p.off), double(p.onNegated)});
    }
    values.push_back(v.fbOffset);
    return values;
}

std::vector<double> StoredScaleRate(CScannerCorvid& s, const std::filesystem::path&) {
    return {double(s.ReadScaleRate())};
}

// 1 when the adjustment flash area holds the file, byte for byte.
std::vector<double> FlashHolds(CScannerCorvid& s, const std::filesystem::path& file) {
    const std::vector<char> bytes = Contents(file);
    CAddressData area(CAdjustDataWriter::kAreaStart, nullptr, bytes.size());
    s.ReadFlash(area);
    return {std::equal(bytes.begin(), bytes.end(), area.Data(),
                       [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; })
                ? 1.0
                : 0.0};
}

const std::vector<std::string> kRegistrationFiles = {
    "DebugAdjust.bmp",           "DebugAdjustBack.bmp",      "DebugAdjustL.txt",
    "DebugAdjustR.txt",          "DebugAdjustLeft.bmp",      "DebugAdjustLeftBack.bmp",
    "DebugAdjustLeftL.txt",      "DebugAdjustLeftR.txt",     "DebugAdjustCenter.bmp",
    "DebugAdjustCenterBack.bmp", "DebugAdjustCenterL.txt",   "DebugAdjustCenterR.txt",
    "DebugAdjustRight.bmp",      "DebugAdjustRightBack.bmp", "DebugAdjustRightL.txt",
    "DebugAdjustRightR.txt"};

INSTANTIATE_TEST_SUITE_P(
    Procedures, AdjustFaultSweep,
    ::testing::Values(
        // The channel loop ends after its last read wherever the noise of that read left it, so
        // two good runs may differ by a few percent.
        SweepCase{"Leds",
                  [](CScannerCorvid& s, const auto&) { s.AdjustLeds(); },
                  {},
                  8,
                  40,
                  {},
                  AdjustedLeds,
                  4.0,
                  0.15},
        SweepCase{"Anapro",
                  [](CScannerCorvid& s, const auto&) { s.AdjustAnapro(); },
                  {},
                  1,
                  2,
                  {},
                  AdjustedRegisters,
                  3.0},
        // The page information read at a page's end and the paper-eject polls are tried
        // again or passed over.
        SweepCase{"PreviewRegistration",
                  [](CScannerCorvid& s, const auto&) {
                      CRegistrationAdjustment(s).PreviewRegistration();
                  },
                  {"28/80", "28/A1"},
                  3,
                  32,
                  {"PreViewFront.bmp"},
                  RegistrationValue,
                  1.0},
        SweepCase{"RegistrationOnePosition",
                  [](CScannerCorvid& s, const auto&) { CRegistrationAdjustment(s).Run(true, 1); },
                  {"28/80", "28/A1"},
                  4,
                  32,
                  kRegistrationFiles,
                  SingleRegistration,
                  2.0},
        SweepCase{"RegistrationThreePositions",
                  [](CScannerCorvid& s, const auto&) {
                      CRegistrationAdjustment(s).RegistrationAdjustment();
                  },
                  {"28/80", "28/A1"},
                  12,
                  64,
                  kRegistrationFiles,
                  ThreeRegistrations,
                  2.0},
        SweepCase{"ScaleRate",
                  [](CScannerCorvid& s, const auto&) { CScaleRateAdjustment(s, nullptr).Run(); },
                  {"28/80", "28/A1"},
                  4,
                  32,
                  {"DebugScaleAdjustFront.bmp", "DebugScaleAdjustBack.bmp",
                   "DebugScaleAdjustRight.txt", "DebugScaleAdjustLeft.txt"},
                  StoredScaleRate,
                  66.0},
        // The ready check after the switch to the boot program is allowed to fail.
        SweepCase{"AdjustmentDataWrite",
                  WriteAdjustData,
                  {"00"},
                  2,
                  6,
                  {},
                  [](CScannerCorvid& s, const std::filesystem::path& folder) {
                      return FlashHolds(s, folder / "adjust.dat");
                  },
                  0.0},
        // A failed feed is tried again, a failed eject passed over, and the ready check of
        // the flash write may fail.
        SweepCase{"Dokotai",
                  [](CScannerCorvid& s, const auto&) { CDokotaiAdjustment(s, kSweepNoWaits).Run(); },
                  {"31", "00"},
                  16,
                  120,
                  {"Dokotai.dat", "DokotaiRaw.dat"},
                  [](CScannerCorvid& s, const std::filesystem::path& folder) {
                      return FlashHolds(s, folder / "temp" / "Dokotai.dat");
                  },
                  0.0}),
    [](const ::testing::TestParamInfo<SweepCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace scanner_test
