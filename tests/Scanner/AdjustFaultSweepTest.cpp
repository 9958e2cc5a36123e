#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Scanner/adjust/CAdjustDataWriter.h"
#include "Scanner/adjust/CDokotaiAdjustment.h"
#include "Scanner/adjust/CRegistrationAdjustment.h"
#include "ScannerFixture.h"
#include "SimUnitPopulation.h"
#include "device/CCmdError.h"
#include "sim/CSimEngine.h"

namespace scanner_test {
namespace {

// Makes each command of a procedure's run fail once in turn: a first run records the
// commands, then every later run gets a fault on one of them. No run may end in success,
// none may leave a partial Dokotai file, and the next run on the same scanner must succeed.
class AdjustFaultSweep : public ScannerOnSimulator {
protected:
    using Procedure = std::function<void(CScannerCorvid&)>;
    static constexpr CAdjustDataWriter::Waits kNoWaits{std::chrono::milliseconds(0),
                                                       std::chrono::milliseconds(0)};
    // Faults spread evenly over the run; every command when the run is shorter.
    static constexpr std::size_t kMostFaults = 24;

    nlohmann::json Config(const nlohmann::json& faults = nlohmann::json::array()) const {
        nlohmann::json config = UnitConfig(7);
        config["operator"] = {{{"at", 0}, {"action", "paperOnTray"}}};
        config["resetDelayMs"] = 5;
        config["faults"] = faults;
        return config;
    }

    void Prepare() {
        Scanner().Acquisition().SetTempFolder(folder_.Path());
        Scanner().SetResolution(300);
        Scanner().samplesPerPixel = 1;
        Scanner().imageComposition = 2;
        Scanner().dataOrder = 16;
    }

    // "28/8C", "FF/50" or "12": how a fault names the command of a log entry.
    static std::string Key(const std::vector<Byte>& cdb) {
        char text[8];
        if (cdb[0] == 0x28 || cdb[0] == 0x2A || cdb[0] == 0xFF) {
            std::snprintf(text, sizeof text, "%02X/%02X", cdb[0], cdb[2]);
        } else {
            std::snprintf(text, sizeof text, "%02X", cdb[0]);
        }
        return text;
    }

    // Commands whose failure a procedure rides out by design: the page information read at
    // a page's end, the paper-eject polls, the ready check before a flash write and the
    // reporting paper moves, which are tried again or ignored.
    static bool Tolerated(const std::string& key) {
        return key == "28/80" || key == "28/A1" || key == "00" || key == "31";
    }

    // A scanner in its boot program after a failed flash write comes back with a reset.
    void BackToFirmware() {
        if (sim_->Engine().Revision().rfind("B", 0) == 0) {
            Scanner().Reselect();
            Scanner().Close();
            bool open = false;
            for (int attempt = 0; attempt < 40 && !open; ++attempt) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                try {
                    open = Scanner().Open(0u);
                } catch (const CCmdError&) {
                    // Back on the bus but not answering yet.
                }
            }
            ASSERT_TRUE(open);
        }
    }

    void Sweep(const Procedure& procedure) {
        StartFresh(Config().dump());
        Prepare();
        const std::size_t before = sim_->CommandLog().size();
        procedure(Scanner());
        const std::vector<SimLogEntry> log = sim_->CommandLog();
        ASSERT_GT(log.size(), before);
        const std::size_t commands = log.size() - before;
        const std::size_t stride = std::max<std::size_t>(1, commands / kMostFaults);
        for (std::size_t i = before; i < log.size(); i += stride) {
            const std::string key = Key(log[i].cdb);
            if (Tolerated(key)) {
                continue;
            }
            int use = 0;
            for (std::size_t j = 0; j <= i; ++j) {
                use += Key(log[j].cdb) == key ? 1 : 0;
            }
            SCOPED_TRACE("command " + std::to_string(i - before) + " (" + key + ", use " +
                         std::to_string(use) + ")");
            StartFresh(
                Config(
                    {{{"kind", "sense"}, {"command", key}, {"use", use}, {"sense", {4, "44", 0}}}})
                    .dump());
            Prepare();
            bool failed = false;
            try {
                procedure(Scanner());
            } catch (const CCmdError&) {
                failed = true;
            }
            EXPECT_TRUE(failed) << "the run reported success over a failed command";
            if (std::filesystem::exists(folder_.Path() / "Dokotai.dat")) {
                EXPECT_GT(std::filesystem::file_size(folder_.Path() / "Dokotai.dat"), 12u);
            }
            BackToFirmware();
            Prepare();
            EXPECT_NO_THROW(procedure(Scanner())) << "the next run did not succeed";
            std::filesystem::remove(folder_.Path() / "Dokotai.dat");
            std::filesystem::remove(folder_.Path() / "DokotaiRaw.dat");
        }
    }
};

TEST_F(AdjustFaultSweep, LedAndAnapro) {
    Sweep([](CScannerCorvid& s) {
        s.AdjustLeds();
        s.AdjustAnapro();
    });
}

TEST_F(AdjustFaultSweep, PreviewRegistration) {
    Sweep([](CScannerCorvid& s) { CRegistrationAdjustment(s).PreviewRegistration(); });
}

TEST_F(AdjustFaultSweep, AdjustmentDataWrite) {
    Sweep([this](CScannerCorvid& s) {
        const auto file = folder_.Path() / "adjust.dat";
        std::FILE* out = std::fopen(file.c_str(), "wb");
        for (int i = 0; i < 70000; ++i) {
            std::fputc(i * 13 & 0xFF, out);
        }
        std::fclose(out);
        CAdjustDataWriter(s, kNoWaits).Write(file);
    });
}

TEST_F(AdjustFaultSweep, Dokotai) {
    Sweep([](CScannerCorvid& s) { CDokotaiAdjustment(s, kNoWaits).Run(); });
}

}  // namespace
}  // namespace scanner_test
